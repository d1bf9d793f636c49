// A program's start on the real terminal: the settings read and checked, the terminal checked,
// the machine reset to the terminal's height (a monochrome display on a terminal without
// colours), the terminal taken over, then the DOS side and the console.
// docview and the terminal probe both start this way.

#include "platform/terminal/terminal.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/ems.h"
#include "platform/terminal/links.h"

bool start_pc_on_terminal(const std::vector<std::string>& parameters, std::string& message) {
  AdapterKind adapter = AdapterKind::vga;
  if (!adapter_from_environment(adapter, message)) return false;
  // Every setting is checked before the terminal is taken; init_dos reads this one again.
  if (uint16_t ems_pages = 0; !ems_pages_setting(ems_pages, message)) return false;
  if (!palette_setting_valid(message)) return false;
  if (!links_setting_valid(message)) return false;
  if (!mouse_setting_valid(message)) return false;
  TerminalSize size;
  if (check_terminal(size, message) != TerminalStart::ok) return false;
  // A terminal without colours (vt100 and its kin) is a monochrome display, so that the
  // program chooses its monochrome looks, unless an adapter is asked for.
  const char* asked = std::getenv("DOCVIEW_ADAPTER");
  std::optional<TerminalCaps> caps;
  if ((asked == nullptr || *asked == 0) && adapter == AdapterKind::vga && setup_terminfo()) {
    caps = load_terminal_caps();
    if (caps->colours == 0) adapter = AdapterKind::vga_mono;
  }
  reset_machine(adapter, std::min(size.rows, max_text_rows));
  if (start_terminal(message, caps ? &*caps : nullptr) != TerminalStart::ok) return false;
  // The DOS side (drives, memory block, parameters; the printer channel LPT1 opened raw),
  // then the console.
  init_dos(parameters);
  init_console();
  return true;
}
