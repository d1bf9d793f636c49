// Standard output of the host process.
#include "platform/host_io.h"

#include <cstdio>

void write_standard_output(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
