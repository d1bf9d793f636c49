// For tests of the units that draw: a fresh PC with everything back at its start (reset_pc),
// then the screen toolkit and key input started as the program starts them. Header-only, so
// that only tests that link those units include it.
#pragma once

#include "dialogs/key_input.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/pc_test.h"

inline void start_screen_units(AdapterKind adapter = AdapterKind::vga, int rows = 25) {
  reset_pc(adapter, rows);
  InitVideo();
  InitWindows();
  InitInput();
}
