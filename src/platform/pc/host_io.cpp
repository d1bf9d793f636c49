// Standard output of the host process, held while the terminal shows the emulated screen.
#include "platform/pc/host_io.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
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

void write_standard_error(std::string_view text) {
  if (host_io.holding) {
    host_io.held_error.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void hold_standard_output() { host_io.holding = true; }

void release_standard_output() {
  host_io.holding = false;
  if (!host_io.held.empty()) {
    std::fwrite(host_io.held.data(), 1, host_io.held.size(), stdout);
    std::fflush(stdout);
    host_io.held.clear();
  }
  if (!host_io.held_error.empty()) {
    std::fwrite(host_io.held_error.data(), 1, host_io.held_error.size(), stderr);
    std::fflush(stderr);
    host_io.held_error.clear();
  }
}

#if defined(__ELF__)
namespace {

// The program's own ELF header, which the linker defines at the start of its first segment:
// its program headers give the place of the program's loaded segments without a call into the
// C library (whose code every call maps in by the 64 KiB).
extern "C" const ElfW(Ehdr) __ehdr_start;

// The program's headers and the distance of its loaded segments from their link addresses.
struct LoadedProgram {
  const ElfW(Phdr) * headers = nullptr;
  int count = 0;
  uintptr_t bias = 0;
};

bool loaded_program(LoadedProgram& p) {
  const auto* base = reinterpret_cast<const char*>(&__ehdr_start);
  p.headers = reinterpret_cast<const ElfW(Phdr)*>(base + __ehdr_start.e_phoff);
  p.count = __ehdr_start.e_phnum;
  for (int i = 0; i < p.count; ++i) {
    const ElfW(Phdr)& ph = p.headers[i];
    if (ph.p_type != PT_LOAD) continue;
    // The header lies at the start of the first loaded segment (file offset 0).
    if (ph.p_offset != 0) return false;
    p.bias = reinterpret_cast<uintptr_t>(base) - ph.p_vaddr;
    return true;
  }
  return false;
}

}  // namespace

void keep_own_data_out_of_memory(const volatile void* object, size_t bytes) {
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<uintptr_t>(object);
  const uintptr_t start = (from + page - 1) & ~(page - 1), end = (from + bytes) & ~(page - 1);
  if (end <= start) return;
  void* pages = reinterpret_cast<void*>(start);
  // The pages already in (the loader's and the run time's first touches of the data beside
  // them) are let go. Not written yet, they come back from the file if read. (Other advice
  // first would split the mapping in three for nothing: the kernel maps file pages around a
  // read fault whatever the advice.)
  madvise(pages, end - start, MADV_DONTNEED);
}

void keep_unwind_tables_out_of_memory() {
  LoadedProgram p;
  if (!loaded_program(p)) return;
  const ElfW(Phdr)* frame_header = nullptr;
  for (int i = 0; i < p.count; ++i)
    if (p.headers[i].p_type == PT_GNU_EH_FRAME) frame_header = &p.headers[i];
  if (frame_header == nullptr) return;
  for (int i = 0; i < p.count; ++i) {
    const ElfW(Phdr)& ph = p.headers[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & (PF_W | PF_X)) != 0) continue;
    if (frame_header->p_vaddr < ph.p_vaddr || frame_header->p_vaddr >= ph.p_vaddr + ph.p_memsz) continue;
    // The linker puts the frame header, the frames and the exception tables last in the
    // read-only segment, after the read-only data.
    const uintptr_t start = p.bias + frame_header->p_vaddr, end = p.bias + ph.p_vaddr + ph.p_memsz;
    keep_own_data_out_of_memory(reinterpret_cast<const void*>(start), end - start);
    return;
  }
}
#else
// No ELF program file (a web page's build): nothing to set aside.
void keep_own_data_out_of_memory(const volatile void*, size_t) {}
void keep_unwind_tables_out_of_memory() {}
#endif

std::string program_directory() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  std::string dir(self);
  dir.resize(dir.find_last_of('/') + 1);
  return dir;
}
