// The entry code of docview: takes the terminal over, starts the units in their order (the
// platform, the screen toolkit, key input, the swap unit), loads the embedded document and
// hands over to the viewer. The program ends through EndProgram on every path.
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/keys.h"
#include "doc/document.h"
#include "launch/launcher.h"
#include "launch/swap.h"
#include "platform/pc/dos.h"
#include "platform/terminal/terminal.h"
#include "screen/video.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  std::string message;
  if (!start_pc_on_terminal(std::vector<std::string>(argv + 1, argv + argc), message)) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  // The screen toolkit and key input.
  InitVideo();
  InitWindows();
  InitInput();

  // The swap unit puts its exit handler in front of the one it finds; then the launcher's
  // three routine hooks are filled with its routines and UseEms is set.
  init_swap_unit();
  install_launch_hooks();

  load_document();
  ViewerMain();
  EndProgram(0);
}
