// The entry code of docview: takes the terminal over, starts the units in their order (the
// platform, the screen toolkit, key input, the swap unit), loads the embedded document and
// hands over to the viewer. The program ends through EndProgram on every path.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/keys.h"
#include "doc/document.h"
#include "launch/launcher.h"
#include "launch/swap.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "screen/video.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  std::string message;
  AdapterKind adapter = AdapterKind::vga;
  if (!adapter_from_environment(adapter, message)) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  TerminalSize size;
  if (check_terminal(size, message) != TerminalStart::ok) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  reset_machine(adapter, std::min(size.rows, max_text_rows));
  if (start_terminal(message) != TerminalStart::ok) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }

  // The platform: DOS services (drives, memory block, parameters; the printer channel LPT1 is
  // opened there, raw), then the console.
  init_dos(std::vector<std::string>(argv + 1, argv + argc));
  InitConsole();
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
