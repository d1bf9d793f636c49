// A click on the screen (the terminal's mouse, a tap on the web page), acted on as the reader's
// own keys would act: on an entry of the open section menu it moves the bar there and chooses
// it; on a tag line of the page it runs that tag, from the key loop or while the reader chooses
// among the tags. The keys are queued, so that the command runs as if typed; a click anywhere
// else does nothing.
#include "dialogs/key_input.h"
#include "launch/tags.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "viewer/display/display.h"
#include "viewer/viewer.h"

bool click_at(int x, int y) {
  // Keys still queued change the screen before the click's keys would come: the cell clicked
  // may show something else by then.
  if (!machine.keys.empty()) return false;
  if (x < 1 || x > text_columns || y < 1 || y > viewer.ScreenRows) return false;
  if (const int entry = menu_entry_at(x, y); entry != 0) {
    for (int i = viewer.MenuSelection; i < entry; ++i) push_extended(pc_scan::down);
    for (int i = viewer.MenuSelection; i > entry; --i) push_extended(pc_scan::up);
    push_key(key_enter, pc_scan::enter);
    return true;
  }
  // The text rows: 2 .. ScreenRows - 1.
  if (y < 2 || y >= viewer.ScreenRows) return false;
  if (!viewer.key_loop_waits && tags.highlighted == 0) return false;
  return queue_keys_for_tag(uint16_t(viewer.TopLine + y - 1));
}
