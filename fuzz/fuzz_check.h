// What the fuzz targets claim of every input: a claim that fails names itself and ends the run,
// leaving the input as a crash artifact.
#pragma once

#include <cstdio>

#define FUZZ_CHECK(claim)                                                             \
  do {                                                                                \
    if (!(claim)) {                                                                   \
      std::fprintf(stderr, "%s:%d: does not hold: %s\n", __FILE__, __LINE__, #claim); \
      __builtin_trap();                                                               \
    }                                                                                 \
  } while (0)
