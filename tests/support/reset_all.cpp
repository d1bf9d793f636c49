// The one reset of the tests: each subsystem's own reset, bottom up.
#include "reset_all.h"

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "launch/launcher.h"
#include "launch/swap.h"
#include "launch/tags.h"
#include "output/send.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/host_io.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "search/find.h"
#include "viewer/display/display.h"

void reset_all(AdapterKind adapter, int rows) {
  // The machine first: memory cleared and the BIOS set up, which the rest write into.
  reset_machine(adapter, rows);
  init_dos({});  // also expanded memory, the printer, the drives and the DOS testing records
  init_console();
  reset_host_io();
  reset_document();
  reset_line_kind();
  reset_video();
  reset_windows();
  reset_viewer();
  reset_input();
  reset_prompts();
  reset_search();
  reset_output();
  reset_launch();
  reset_swap();
  reset_tags();
}
