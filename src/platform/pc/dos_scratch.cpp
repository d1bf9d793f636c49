// The program's scratch file (the swap file) as the host keeps it: its host path prepared while
// the program runs, so that the file is removed on the ends the program's own exit handling does
// not see, a fatal signal among them (where only async-signal-safe calls may remove it).
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/pc/dos.h"
#include "platform/pc/dos_host.h"

void set_scratch_file(std::string_view name) {
  dos.scratch_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (name.empty()) return;
  std::string host;
  if (map_file_name(name, host) != dos_error::none) return;
  // Absolute: the host's current directory may move before the end.
  host = lexically_absolute(host);
  if (host.size() >= sizeof dos.scratch_host_path) return;
  std::memcpy(dos.scratch_host_path, host.c_str(), host.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  dos.scratch_set = 1;
}

void remove_scratch_file_on_fatal_signal(int) {
  if (dos.scratch_set) unlink(dos.scratch_host_path);
}

void remove_scratch_file_at_end() {
  if (!dos.scratch_set) return;
  dos.scratch_set = 0;
  unlink(dos.scratch_host_path);
}
