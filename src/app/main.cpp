// The entry code of docview: takes the terminal over, then starts the units in their order and
// hands over to the viewer (run_viewer). The program ends through EndProgram on every path.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"
#include "run_viewer.h"

int main(int argc, char** argv) {
  std::string message;
  if (!start_pc_on_terminal(std::vector<std::string>(argv + 1, argv + argc), message)) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  run_viewer();
}
