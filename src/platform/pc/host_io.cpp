// Standard output of the host process, held while the terminal shows the emulated screen.
#include "platform/pc/host_io.h"

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>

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

namespace {

struct FileOffsetQuery {
  uintptr_t address;
  off_t offset = -1;
};

// The main program comes first; its loaded segment holding the address gives the file offset.
int find_in_main_program(dl_phdr_info* info, size_t, void* data) {
  FileOffsetQuery& q = *static_cast<FileOffsetQuery*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (q.address >= start && q.address < start + ph.p_filesz) {
      q.offset = off_t(q.address - start + ph.p_offset);
      break;
    }
  }
  return 1;  // the main program only
}

}  // namespace

bool read_own_data_from_file(const void* object, size_t offset, void* to, size_t count) {
  FileOffsetQuery q{reinterpret_cast<uintptr_t>(object) + offset};
  dl_iterate_phdr(find_in_main_program, &q);
  if (q.offset < 0) return false;
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, static_cast<char*>(to) + done, count - done, q.offset + off_t(done));
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  return done == count;
}
