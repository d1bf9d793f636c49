// For tests of the units that draw: a fresh PC with the screen toolkit, key input, prompts and
// viewer state all back at their start, then started as the program starts them. Header-only,
// so that only tests that link those units include it.
#pragma once

#include "dialogs/keys.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/pc_test.h"
#include "view/view.h"

inline void start_screen_units(AdapterKind adapter = AdapterKind::vga, int rows = 25) {
  reset_pc(adapter, rows);
  reset_video();
  reset_windows();
  reset_input();
  reset_prompts();
  reset_viewer();
  reset_line_kind();
  InitVideo();
  InitWindows();
  InitInput();
}
