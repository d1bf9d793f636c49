// Whole-row comparisons for the screen writer. The loops have a fixed count and run to the end
// without a branch, so that the compiler turns them into vector code; stopping at the first
// difference would not pay for rows of 80 cells.
#include "platform/terminal/cell_rows.h"

bool cells_match(const uint32_t* shown, const uint8_t* memory) {
  // Rows that differ mostly differ at once (another line of text): the first cells decide those.
  if (shown[0] != uint32_t(memory[0] | memory[1] << 8) || shown[1] != uint32_t(memory[2] | memory[3] << 8))
    return false;
  uint32_t differs = 0;
  for (int x = 0; x < row_cells; ++x) differs |= shown[x] ^ uint32_t(memory[2 * x] | memory[2 * x + 1] << 8);
  return differs == 0;
}
