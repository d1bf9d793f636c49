// Standard output of the host process, held while the terminal shows the emulated screen.
#include "platform/pc/host_io.h"

#include <cstdio>

HostIoState host_io;

void reset_host_io() { host_io = HostIoState{}; }

void write_standard_output(std::string_view text) {
  if (host_io.holding) {
    host_io.held.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void hold_standard_output() { host_io.holding = true; }

void release_standard_output() {
  host_io.holding = false;
  if (host_io.held.empty()) return;
  std::fwrite(host_io.held.data(), 1, host_io.held.size(), stdout);
  std::fflush(stdout);
  host_io.held.clear();
}
