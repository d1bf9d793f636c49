// Text files with DOS result codes: assign, open for reading, create, the write buffer, line
// reading (CR LF or LF), the end test, writing with CR LF line ends, close, erase and the
// attributes of the file named; and the date services. FileResult holds the outcome of every
// operation.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/pc/dos.h"
#include "platform/pc/dos_host.h"
#include "platform/pc/machine.h"

namespace {

uint16_t open_error(const std::string& host, int err, bool creating) {
  if (err == ENOENT && !creating) return not_found_code(host);
  return dos_error_from_errno(err, creating);
}

// Writes the buffered bytes. A test's fault budget stands for a disk that fills up.
bool flush_buffer(TextFile& f) {
  size_t n = f.buffer_used;
  f.buffer_used = 0;
  bool ok = true;
  if (dos_testing.text_write_fault_after_bytes >= 0 &&
      int64_t(n) > dos_testing.text_write_fault_after_bytes) {
    n = size_t(dos_testing.text_write_fault_after_bytes);
    ok = false;
  }
  size_t done = 0;
  while (done < n) {
    const ssize_t w = write(f.fd, f.buffer.data() + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += size_t(w);
  }
  if (dos_testing.text_write_fault_after_bytes >= 0)
    dos_testing.text_write_fault_after_bytes -= int64_t(done);
  return ok;
}

// Refills the read buffer when it is used up; false on a read error.
bool fill_buffer(TextFile& f) {
  if (f.buffer_pos < f.buffer_used || f.at_end) return true;
  f.buffer_pos = f.buffer_used = 0;
  size_t want = f.buffer.size();
  if (dos_testing.text_read_fault_after_bytes >= 0) {
    if (dos_testing.text_read_fault_after_bytes == 0) return false;
    want = std::min<size_t>(want, size_t(dos_testing.text_read_fault_after_bytes));
  }
  for (;;) {
    const ssize_t r = read(f.fd, f.buffer.data(), want);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) f.at_end = true;
    f.buffer_used = size_t(r);
    if (dos_testing.text_read_fault_after_bytes >= 0) dos_testing.text_read_fault_after_bytes -= r;
    return true;
  }
}

void close_fd(TextFile& f) {
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
  f.mode = TextFile::Mode::closed;
  f.buffer_used = f.buffer_pos = 0;
  f.at_end = false;
}

// A file still open is closed first, its waiting bytes written, as a new open implies.
void close_quietly(TextFile& f) {
  if (f.mode == TextFile::Mode::writing && f.buffer_used > 0) flush_buffer(f);
  close_fd(f);
}

bool open_for(TextFile& f, TextFile::Mode mode) {
  if (f.mode != TextFile::Mode::closed) close_quietly(f);
  std::string host;
  if (map_file_name(f.name, host) != dos_error::none) {
    dos.FileResult = dos_error::path_not_found;
    return false;
  }
  const bool writing = mode == TextFile::Mode::writing;
  // Opened without waiting: a FIFO with nobody at its other end would hold the open for ever
  // (for writing it fails instead). Reads and writes then wait as they do on any file.
  const int flags = (writing ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int fd = host.empty() ? -1 : open(host.c_str(), flags, 0666);
  if (fd < 0) {
    dos.FileResult = host.empty() ? dos_error::path_not_found : open_error(host, errno, writing);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    dos.FileResult = dos_error::access_denied;
    return false;
  }
  f.fd = fd;
  f.mode = mode;
  f.buffer_used = f.buffer_pos = 0;
  f.at_end = false;
  dos.FileResult = dos_error::none;
  return true;
}

}  // namespace

void assign_file(TextFile& f, std::string_view name) {
  if (f.mode != TextFile::Mode::closed) close_quietly(f);
  f.name = std::string(name);
  dos.FileResult = dos_error::none;
}

void reset_text(TextFile& f) { open_for(f, TextFile::Mode::reading); }

void rewrite_text(TextFile& f) { open_for(f, TextFile::Mode::writing); }

void set_text_buffer(TextFile& f, size_t bytes) {
  bool ok = true;
  if (f.mode == TextFile::Mode::writing && f.buffer_used > 0) ok = flush_buffer(f);
  // Bytes already read stay readable: the buffer only grows under them.
  const size_t keep = f.mode == TextFile::Mode::reading ? f.buffer_used - f.buffer_pos : 0;
  std::vector<uint8_t> next(std::max<size_t>({bytes, keep, 1}));
  if (keep)
    std::copy(f.buffer.begin() + long(f.buffer_pos), f.buffer.begin() + long(f.buffer_used), next.begin());
  f.buffer = std::move(next);
  f.buffer_pos = 0;
  f.buffer_used = keep;
  dos.FileResult = ok ? dos_error::none : dos_error::disk_write_error;
}

std::string read_text_line(TextFile& f, size_t max_chars) {
  std::string line;
  if (f.mode != TextFile::Mode::reading) {
    dos.FileResult = dos_error::file_not_open;
    return line;
  }
  dos.FileResult = dos_error::none;
  bool held_cr = false;  // a CR seen last, not yet known to belong to the line end
  for (;;) {
    if (!fill_buffer(f)) {
      dos.FileResult = dos_error::disk_read_error;
      break;
    }
    if (f.buffer_pos >= f.buffer_used) break;  // end of file
    const char c = char(f.buffer[f.buffer_pos++]);
    if (c == '\n') {
      held_cr = false;
      break;
    }
    if (held_cr && line.size() < max_chars) line += '\r';
    held_cr = c == '\r';
    if (!held_cr && line.size() < max_chars) line += c;
  }
  // A CR at the very end of the file ends the last line as a CR LF would.
  return line;
}

bool text_at_end(TextFile& f) {
  if (f.mode != TextFile::Mode::reading) {
    dos.FileResult = dos_error::file_not_open;
    return true;
  }
  if (!fill_buffer(f)) {
    dos.FileResult = dos_error::disk_read_error;
    return true;
  }
  dos.FileResult = dos_error::none;
  return f.buffer_pos >= f.buffer_used;
}

void write_text(TextFile& f, std::string_view text) {
  if (f.mode != TextFile::Mode::writing) {
    dos.FileResult = dos_error::file_not_open;
    return;
  }
  bool ok = true;
  for (char c : text) {
    f.buffer[f.buffer_used++] = uint8_t(c);
    if (f.buffer_used == f.buffer.size() && !flush_buffer(f)) ok = false;
  }
  dos.FileResult = ok ? dos_error::none : dos_error::disk_write_error;
}

void write_line_end(TextFile& f) { write_text(f, "\r\n"); }

void close_text(TextFile& f) {
  if (f.mode == TextFile::Mode::closed) {
    dos.FileResult = dos_error::file_not_open;
    return;
  }
  bool ok = true;
  const bool writing = f.mode == TextFile::Mode::writing;
  if (writing && f.buffer_used > 0) ok = flush_buffer(f);
  if (close(f.fd) != 0 && writing) ok = false;
  f.fd = -1;
  close_fd(f);
  dos.FileResult = ok ? dos_error::none : dos_error::disk_write_error;
  if (ok && writing && machine.on_file_written) {
    std::string host;
    if (map_dos_path(f.name, host) == dos_error::none && !host.empty()) machine.on_file_written(host);
  }
}

void erase_file(TextFile& f) {
  if (f.mode != TextFile::Mode::closed) {
    dos.FileResult = dos_error::access_denied;
    return;
  }
  std::string host;
  if (map_dos_path(f.name, host) != dos_error::none || host.empty()) {
    dos.FileResult = dos_error::path_not_found;
    return;
  }
  struct stat st;
  if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    dos.FileResult = dos_error::access_denied;
    return;
  }
  if (unlink(host.c_str()) != 0) {
    dos.FileResult = open_error(host, errno, false);
    return;
  }
  dos.FileResult = dos_error::none;
}

void text_file_attributes(const TextFile& f, uint8_t& attr) {
  attr = 0;
  std::string host;
  if (map_file_name(f.name, host) != dos_error::none || host.empty()) {
    dos.FileResult = dos_error::path_not_found;
    return;
  }
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    dos.FileResult = open_error(host, errno, false);
    return;
  }
  attr = dos_attributes_of(st);
  dos.FileResult = dos_error::none;
}

// ---- Dates ----------------------------------------------------------------------------

void TodayDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& day_of_week) {
  struct tm t = {};
  if (dos_testing.today_year != 0) {
    t.tm_year = dos_testing.today_year - 1900;
    t.tm_mon = dos_testing.today_month - 1;
    t.tm_mday = dos_testing.today_day;
    t.tm_hour = 12;
    timegm(&t);  // fills in the day of the week
  } else {
    const time_t now = time(nullptr);
    localtime_r(&now, &t);
  }
  year = uint16_t(t.tm_year + 1900);
  month = uint16_t(t.tm_mon + 1);
  day = uint16_t(t.tm_mday);
  day_of_week = uint16_t(t.tm_wday);
}

// Packed as DOS keeps it: the date in the high word (year - 1980, month, day), the time in the
// low word (hour, minute, seconds / 2).
void UnpackDateTime(uint32_t packed, DateTime& dt) {
  const uint16_t date = uint16_t(packed >> 16), tod = uint16_t(packed);
  dt.year = uint16_t(1980 + (date >> 9));
  dt.month = uint16_t((date >> 5) & 0x0F);
  dt.day = uint16_t(date & 0x1F);
  dt.hour = uint16_t(tod >> 11);
  dt.min = uint16_t((tod >> 5) & 0x3F);
  dt.sec = uint16_t((tod & 0x1F) * 2);
}

uint32_t pack_date_time(const DateTime& dt) {
  const uint32_t date =
      (uint32_t((dt.year - 1980) & 0x7F) << 9) | ((dt.month & 0x0Fu) << 5) | (dt.day & 0x1Fu);
  const uint32_t tod = ((dt.hour & 0x1Fu) << 11) | ((dt.min & 0x3Fu) << 5) | ((dt.sec / 2u) & 0x1Fu);
  return (date << 16) | tod;
}
