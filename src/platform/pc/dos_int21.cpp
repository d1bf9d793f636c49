// DOS's int 21h as the program calls it by register: current drive, drive allocation
// information, file-name parsing into an FCB, free disk space, file handles (create, open,
// close, read, write, delete, seek, attributes, duplicate), resizing the memory block, load and
// execute, and the end of the program; with the faults that tests order.
//
// Buffers and names are read from and written to the emulated address space. Errors set carry
// and AX; a function that is not known leaves the registers as they were.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/pc/child.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_host.h"
#include "platform/pc/ems.h"
#include "platform/pc/function_numbers.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_layout.h"

namespace {

constexpr size_t asciiz_max = 128;
constexpr uint8_t media_fixed = 0xF8;
constexpr uint8_t media_removable = 0xF0;
constexpr int open_modes[] = {O_RDONLY, O_WRONLY, O_RDWR};      // 3Dh access codes 0..2
constexpr int seek_origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};  // 42h methods 0..2

// A name for a DOS call: false when no NUL ends it within asciiz_max bytes, as a name that long
// is no path DOS takes; cut, it would name another file.
bool read_asciiz(uint16_t segment, uint16_t offset, std::string& s) {
  s.clear();
  for (size_t i = 0; i < asciiz_max; ++i) {
    const uint8_t c = peek_byte(linear_address(segment, uint16_t(offset + i)));
    if (c == 0) return true;
    s += char(c);
  }
  return false;
}

void fail(RegisterRecord& r, uint16_t code) {
  r.ax = code;
  r.set_carry(true);
}

void succeed(RegisterRecord& r) { r.set_carry(false); }

// A test's fault for this call, if one is due: it is used up.
bool take_fault(const RegisterRecord& r, uint16_t& error) {
  for (auto it = dos_testing.faults.begin(); it != dos_testing.faults.end(); ++it) {
    if (it->function != r.ah() || (it->subfunction >= 0 && it->subfunction != r.al())) continue;
    if (it->after_calls > 0) {
      --it->after_calls;
      return false;
    }
    error = it->error;
    dos_testing.faults.erase(it);
    return true;
  }
  return false;
}

// A device name in any directory, with or without an extension, as DOS matches devices.
bool names_device(const std::string& name, const char* device) {
  const size_t cut = name.find_last_of("\\/:");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  const size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  return ascii_iequal(base, device);
}

int new_handle(DosHandle entry) {
  for (int h = 0; h < dos_handle_count; ++h) {
    if (dos.handles[size_t(h)].kind == DosHandle::Kind::closed) {
      dos.handles[size_t(h)] = entry;
      return h;
    }
  }
  return -1;
}

DosHandle* handle_entry(uint16_t h) {
  if (h >= dos.handles.size() || dos.handles[h].kind == DosHandle::Kind::closed) return nullptr;
  return &dos.handles[h];
}

// Hands the host fd out as a DOS handle; on no free handle the fd is closed.
void give_handle(RegisterRecord& r, int fd) {
  const int h = new_handle(DosHandle{DosHandle::Kind::file, fd});
  if (h < 0) {
    close(fd);
    fail(r, dos_error::too_many_open_files);
    return;
  }
  r.ax = uint16_t(h);
  succeed(r);
}

// Splits a host path into its directory and last part.
void split_host(const std::string& host, std::string& dir, std::string& base) {
  const size_t cut = host.find_last_of('/');
  if (cut == std::string::npos) {
    dir = ".";
    base = host;
  } else {
    dir = cut == 0 ? "/" : host.substr(0, cut);
    base = host.substr(cut + 1);
  }
}

// Hidden or system files hold what must stay private (the swap file holds the program's
// memory image): made with mode 0600, never through an existing name or link, and only in a
// directory that no one but the user can write to, so no one else can swap the file or read it.
int create_private(const std::string& host, uint16_t& error) {
  std::string dir, base;
  split_host(host, dir, base);
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    error = dos_error_from_errno(errno, true);
    return -1;
  }
  struct stat st;
  if (fstat(dir_fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    close(dir_fd);
    error = dos_error::access_denied;
    return -1;
  }
  const int fd = openat(dir_fd, base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int err = errno;
  close(dir_fd);
  if (fd < 0) error = dos_error_from_errno(err, true);
  return fd;
}

void create_file(RegisterRecord& r) {
  std::string name, host;
  if (!read_asciiz(r.ds, r.dx, name) || map_file_name(name, host) != dos_error::none)
    return fail(r, dos_error::path_not_found);
  if (r.cx & (dos_attr::hidden | dos_attr::system)) {
    uint16_t error = 0;
    const int fd = create_private(host, error);
    if (fd < 0) return fail(r, error);
    return give_handle(r, fd);
  }
  const int fd =
      open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, (r.cx & dos_attr::read_only) ? 0444 : 0666);
  if (fd < 0) return fail(r, dos_error_from_errno(errno, true));
  give_handle(r, fd);
}

void open_file(RegisterRecord& r) {
  std::string name;
  if (!read_asciiz(r.ds, r.dx, name)) return fail(r, dos_error::path_not_found);
  if (names_device(name, "EMMXXXX0")) {
    if (!ems_present()) return fail(r, dos_error::file_not_found);
    const int h = new_handle(DosHandle{DosHandle::Kind::device, -1});
    if (h < 0) return fail(r, dos_error::too_many_open_files);
    r.ax = uint16_t(h);
    return succeed(r);
  }
  std::string host;
  if (map_file_name(name, host) != dos_error::none) return fail(r, dos_error::path_not_found);
  host = lookup_dos_name(name);
  if ((r.al() & 7) > 2) return fail(r, dos_error::invalid_access);
  const int fd = open(host.c_str(), open_modes[r.al() & 7] | O_CLOEXEC);
  if (fd < 0) return fail(r, errno == ENOENT ? not_found_code(host) : dos_error_from_errno(errno));
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return fail(r, dos_error::access_denied);
  }
  give_handle(r, fd);
}

void close_file(RegisterRecord& r) {
  DosHandle* e = handle_entry(r.bx);
  if (!e) return fail(r, dos_error::invalid_handle);
  const bool ok = e->kind != DosHandle::Kind::file || close(e->fd) == 0;
  *e = DosHandle{};
  if (!ok) return fail(r, dos_error::access_denied);
  succeed(r);
}

// Copies between a host fd and the address space at DS:DX, at most `limit` bytes (-1: all).
void transfer(RegisterRecord& r, bool writing) {
  DosHandle* e = handle_entry(r.bx);
  if (!e) return fail(r, dos_error::invalid_handle);
  int64_t& limit = writing ? dos_testing.write_limit_bytes : dos_testing.read_limit_bytes;
  size_t want = r.cx;
  if (limit >= 0) want = size_t(std::min<int64_t>(int64_t(want), limit));
  if (e->kind == DosHandle::Kind::device) {
    r.ax = writing ? uint16_t(want) : 0;
    return succeed(r);
  }
  if (writing && r.cx == 0) {
    // A write of no bytes sets the file's end at its pointer.
    const off_t at = lseek(e->fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(e->fd, at) != 0) return fail(r, dos_error::access_denied);
    r.ax = 0;
    return succeed(r);
  }
  std::vector<uint8_t> buf(want);
  const uint32_t base = linear_address(r.ds, r.dx);
  if (writing) {
    for (size_t i = 0; i < want; ++i) buf[i] = peek_byte(base + uint32_t(i));
  }
  size_t done = 0;
  while (done < want) {
    const ssize_t n =
        writing ? write(e->fd, buf.data() + done, want - done) : read(e->fd, buf.data() + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A full disk is a short write, not an error, as DOS reports it.
      if (writing && errno == ENOSPC) break;
      if (done > 0) break;
      return fail(r, errno == EBADF
                         ? dos_error::access_denied
                         : (errno == EIO ? (writing ? dos_error::write_fault : dos_error::read_fault)
                                         : dos_error_from_errno(errno)));
    }
    if (n == 0) break;
    done += size_t(n);
  }
  if (!writing) {
    for (size_t i = 0; i < done; ++i) poke_byte(base + uint32_t(i), buf[i]);
  }
  if (limit >= 0) limit -= int64_t(done);
  r.ax = uint16_t(done);
  succeed(r);
}

void delete_file(RegisterRecord& r) {
  std::string name, host;
  if (!read_asciiz(r.ds, r.dx, name) || map_dos_path(name, host) != dos_error::none)
    return fail(r, dos_error::path_not_found);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0)
    return fail(r, errno == ENOENT ? not_found_code(host) : dos_error_from_errno(errno));
  if (S_ISDIR(st.st_mode)) return fail(r, dos_error::access_denied);
  // unlink removes a link itself, never what it points at.
  if (unlink(host.c_str()) != 0) return fail(r, dos_error_from_errno(errno));
  succeed(r);
}

void seek_file(RegisterRecord& r) {
  DosHandle* e = handle_entry(r.bx);
  if (!e) return fail(r, dos_error::invalid_handle);
  if (r.al() > 2) return fail(r, dos_error::invalid_function);
  if (e->kind == DosHandle::Kind::device) {
    r.ax = r.dx = 0;
    return succeed(r);
  }
  const int32_t distance = int32_t((uint32_t(r.cx) << 16) | r.dx);
  const off_t at =
      lseek(e->fd, r.al() == 0 ? off_t(uint32_t(distance)) : off_t(distance), seek_origins[r.al()]);
  if (at < 0) return fail(r, dos_error::invalid_function);
  r.dx = uint16_t(uint32_t(at) >> 16);
  r.ax = uint16_t(at);
  succeed(r);
}

void file_attributes(RegisterRecord& r) {
  std::string name, host;
  if (!read_asciiz(r.ds, r.dx, name) || map_dos_path(name, host) != dos_error::none)
    return fail(r, dos_error::path_not_found);
  if (r.al() > 1) return fail(r, dos_error::invalid_function);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0)
    return fail(r, errno == ENOENT ? not_found_code(host) : dos_error_from_errno(errno));
  if (r.al() == 0) {
    r.cx = dos_attributes_of(st);
    return succeed(r);
  }
  // Only read-only has a host form; hidden and system are not emulated. Links are left alone.
  if (S_ISREG(st.st_mode)) {
    const mode_t mode = (r.cx & dos_attr::read_only) ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                                                     : (st.st_mode | S_IWUSR);
    if (mode != st.st_mode && chmod(host.c_str(), mode & 07777) != 0)
      return fail(r, dos_error_from_errno(errno));
  }
  succeed(r);
}

void duplicate_handle(RegisterRecord& r) {
  DosHandle* e = handle_entry(r.bx);
  if (!e) return fail(r, dos_error::invalid_handle);
  if (e->kind == DosHandle::Kind::device) {
    const int h = new_handle(*e);
    if (h < 0) return fail(r, dos_error::too_many_open_files);
    r.ax = uint16_t(h);
    return succeed(r);
  }
  const int fd = fcntl(e->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(r, dos_error_from_errno(errno));
  give_handle(r, fd);
}

// 4Ah on the block whose PSP is at ES: the arena header is the paragraph below.
void resize_block(RegisterRecord& r) {
  const uint32_t header = linear_address(uint16_t(r.es - 1), 0);
  const uint8_t kind = peek_byte(header);
  if (kind != 'M' && kind != 'Z') return fail(r, dos_error::arena_destroyed);
  if (r.es >= memory_top_segment) return fail(r, dos_error::invalid_block);
  const uint32_t largest = memory_top_segment - r.es;
  if (r.bx > largest) {
    r.bx = uint16_t(largest);
    return fail(r, dos_error::insufficient_memory);
  }
  poke_byte(header, 'Z');
  poke_word(header + 3, r.bx);
  // What is given away becomes a free block with its own arena header.
  const uint32_t end = uint32_t(r.es) + r.bx;
  if (end + 1 < memory_top_segment) {
    const uint32_t free_header = linear_address(uint16_t(end), 0);
    poke_byte(header, 'M');
    poke_byte(free_header, 'Z');
    poke_word(free_header + 1, 0);
    poke_word(free_header + 3, uint16_t(memory_top_segment - end - 1));
  }
  succeed(r);
}

void load_and_execute_call(RegisterRecord& r) {
  if (r.al() != 0x00) return fail(r, dos_error::invalid_function);
  std::string program;
  if (!read_asciiz(r.ds, r.dx, program)) return fail(r, dos_error::path_not_found);
  const uint32_t block = linear_address(r.es, r.bx);
  const uint32_t tail_at = far_to_linear(far_pointer(peek_word(block + 4), peek_word(block + 2)));
  const uint8_t count = uint8_t(std::min<size_t>(peek_byte(tail_at), command_tail_max_chars));
  std::string tail;
  for (uint8_t i = 0; i < count; ++i) {
    const uint8_t c = peek_byte(tail_at + 1 + i);
    if (c == 0x0D) break;
    tail += char(c);
  }
  const uint16_t result = load_and_execute(program, tail);
  if (result != dos_error::none) return fail(r, result);
  r.ax = 0;
  succeed(r);
}

// 2901h and its relatives: a file name at DS:SI into the FCB at ES:DI.
bool fcb_separator(char c) { return c == ':' || c == '.' || c == ';' || c == ',' || c == '=' || c == '+'; }
bool fcb_blank(char c) { return c == ' ' || c == '\t'; }
bool fcb_terminator(uint8_t c) {
  return c <= 0x20 || c == '.' || c == '"' || c == '/' || c == '\\' || c == '[' || c == ']' || c == ':' ||
         c == '|' || c == '<' || c == '>' || c == '+' || c == '=' || c == ';' || c == ',' || c == 0x7F;
}

void parse_file_name(RegisterRecord& r) {
  const uint8_t options = r.al();
  uint16_t si = r.si;
  auto at = [&](uint16_t off) { return peek_byte(linear_address(r.ds, off)); };
  const uint32_t fcb = linear_address(r.es, r.di);
  if (options & 0x01) {
    while (fcb_blank(char(at(si)))) ++si;
    if (fcb_separator(char(at(si)))) ++si;
    while (fcb_blank(char(at(si)))) ++si;
  }
  uint8_t result = 0;
  const uint8_t c0 = at(si);
  const char letter = char((c0 >= 'a' && c0 <= 'z') ? c0 - 32 : c0);
  if (letter >= 'A' && letter <= 'Z' && at(uint16_t(si + 1)) == ':') {
    const int drive = letter - 'A';
    poke_byte(fcb, uint8_t(drive + 1));
    if (!drive_mounted(drive)) result = 0xFF;
    si = uint16_t(si + 2);
  } else if (!(options & 0x02)) {
    poke_byte(fcb, 0);
  }
  bool wild = false;
  // Fills `width` bytes at `to` from the name at si: upper case, "*" fills with "?".
  auto field = [&](uint32_t to, int width, bool keep_if_absent) {
    if (fcb_terminator(at(si)) && keep_if_absent) return;
    int n = 0;
    bool star = false;
    while (!fcb_terminator(at(si))) {
      const uint8_t c = at(si);
      if (c == '*') star = true;
      if (n < width) {
        uint8_t v = star ? '?' : ((c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c);
        poke_byte(to + uint32_t(n++), v);
      }
      ++si;
    }
    for (; n < width; ++n) poke_byte(to + uint32_t(n), star ? '?' : ' ');
  };
  field(fcb + 1, 8, options & 0x04);
  if (at(si) == '.') {
    ++si;
    field(fcb + 9, 3, false);
  } else if (!(options & 0x08)) {
    for (int i = 0; i < 3; ++i) poke_byte(fcb + 9 + uint32_t(i), ' ');
  }
  for (int i = 1; i < 12; ++i) {
    if (peek_byte(fcb + uint32_t(i)) == '?') wild = true;
  }
  r.si = si;
  r.set_al(result == 0xFF ? 0xFF : (wild ? 0x01 : 0x00));
}

void dos_interrupt(RegisterRecord& r) {
  uint16_t fault = 0;
  if (r.ah() != dos_function::end_program && take_fault(r, fault)) {
    switch (r.ah()) {
      case dos_function::disk_free_space: r.ax = 0xFFFF; break;
      case dos_function::drive_data:
      case dos_function::parse_file_name: r.set_al(0xFF); break;
      default: fail(r, fault); break;
    }
    return;
  }
  switch (r.ah()) {
    case dos_function::current_drive: r.set_al(uint8_t(dos.current_drive)); break;
    case dos_function::drive_data: {
      DiskSpace space;
      const int drive = dos.current_drive;
      if (!drive_space(drive, space)) {
        r.set_al(0xFF);
        break;
      }
      const uint32_t media = linear_address(dos_data_segment, uint16_t(media_bytes_offset + drive));
      poke_byte(media, dos.drives[size_t(drive)].fixed ? media_fixed : media_removable);
      r.set_al(uint8_t(space.sectors_per_cluster));
      r.cx = space.bytes_per_sector;
      r.dx = space.total_clusters;
      r.ds = dos_data_segment;
      r.bx = uint16_t(media_bytes_offset + drive);
      break;
    }
    case dos_function::parse_file_name: parse_file_name(r); break;
    case dos_function::disk_free_space: {
      DiskSpace space;
      const int drive = r.dl() == 0 ? dos.current_drive : r.dl() - 1;
      if (!drive_space(drive, space)) {
        r.ax = 0xFFFF;
        break;
      }
      r.ax = space.sectors_per_cluster;
      r.bx = space.free_clusters;
      r.cx = space.bytes_per_sector;
      r.dx = space.total_clusters;
      break;
    }
    case dos_function::create_file: create_file(r); break;
    case dos_function::open_file: open_file(r); break;
    case dos_function::close_file: close_file(r); break;
    case dos_function::read_file: transfer(r, false); break;
    case dos_function::write_file: transfer(r, true); break;
    case dos_function::delete_file: delete_file(r); break;
    case dos_function::seek_file: seek_file(r); break;
    case dos_function::file_attributes: file_attributes(r); break;
    case dos_function::duplicate_handle: duplicate_handle(r); break;
    case dos_function::resize_block: resize_block(r); break;
    case dos_function::load_and_execute: load_and_execute_call(r); break;
    case dos_function::end_program: end_machine(r.al()); break;
    default: break;
  }
}

}  // namespace

void close_dos_handles() {
  for (DosHandle& h : dos.handles) {
    if (h.kind == DosHandle::Kind::file && h.fd >= 0) close(h.fd);
    h = DosHandle{};
  }
}

int host_fd_of_handle(uint16_t handle) {
  const DosHandle* e = handle_entry(handle);
  return e && e->kind == DosHandle::Kind::file ? e->fd : -1;
}

void install_dos_interrupt() {
  // The standard handles are devices that swallow output: the screen belongs to the console.
  for (int h = 0; h < 5; ++h) dos.handles[size_t(h)] = DosHandle{DosHandle::Kind::device, -1};
  set_interrupt_handler(dos_interrupt_number, dos_interrupt);
}
