// Whole-row comparisons between what the terminal shows (one 32-bit value a cell, above
// 0xFFFF for a cell not known) and text memory (character and attribute bytes), over the 80
// cells of an emulated row. Every frame runs them over every row once or twice, so they
// are kept apart and built for speed.
#pragma once

#include <cstdint>

constexpr int row_cells = 80;

// Whether the row's shown cells are the memory cells (a cell not known matches none).
bool cells_match(const uint32_t* shown, const uint8_t* memory);
