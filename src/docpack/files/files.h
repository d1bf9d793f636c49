// docpack's files: a whole file read within a limit, a whole file written so that it appears
// whole or not at all, where a marker lies in a file's bytes, and docpack's own directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/embedded_areas.h"

// The most a file that docpack reads may hold, and the words that refuse a larger one:
// "FILE is N bytes, <longer_than> (M bytes)".
struct FileLimit {
  size_t max_bytes = 0;
  const char* longer_than = "";  // "longer than the help area"
};

// Reads a regular file of at most `limit.max_bytes`. Anything else is refused before it is
// read, with a problem that says what the path names: a FIFO, a device, a directory or a socket
// would make docpack wait for ever or read without end, so the path is looked at before it is
// opened, opened without waiting, and looked at again through the descriptor (it may have been
// replaced in between). A file that grows past the limit while it is read is refused too.
bool read_whole_file(const std::string& path, const FileLimit& limit, std::vector<uint8_t>& bytes,
                     std::string& problem);
// Reads standard input to its end, within `limit.max_bytes` (a pipe says nothing of its size:
// the limit is checked as the bytes come). Standard input that is a terminal is refused, since
// nobody types a document there for docpack.
bool read_standard_input(const FileLimit& limit, std::vector<uint8_t>& bytes, std::string& problem);
// Writes through a temporary file in the target's directory renamed into place, so that the
// target is either its old self or the whole new file. `executable`: mode 0777 less the umask,
// else 0666 less the umask. The path "-" is standard output, refused when that is a terminal. A
// character device (/dev/null) is written in place, never replaced; a directory, FIFO or socket
// is refused.
// The temporary file goes on every failure, and when docpack is ended meanwhile by SIGINT,
// SIGTERM or SIGHUP (their handlers remove it, then end docpack by the same signal).
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, bool executable,
                      std::string& problem);

// Test-only: lets a test catch docpack in the middle of a write. docpack's main sets it from the
// environment (see main.cpp); nothing else does.
struct FileWriteTesting {
  bool stop_mid_write = false;  // SIGSTOP itself once the temporary file is written, before the rename
};
FileWriteTesting& file_write_testing();
void reset_file_write_testing();

// True when both paths name one existing file: the same path, a link to it, or a hard link.
bool same_file(const std::string& a, const std::string& b);

// Every offset at which `marker` starts in `image`.
std::vector<size_t> marker_offsets(const std::vector<uint8_t>& image, const AreaMarker& marker);

// The directory of the running docpack; empty when the system does not say.
std::string own_directory();
// A part of the installation that docpack finds from its own location, never from the current
// directory: `name` beside docpack (the build tree), else in the installation's directory for
// the bare viewer relative to docpack's own (libexec/docview). The first that exists; empty when
// neither does.
std::string installed_part_path(const std::string& name);

// The directory part of a path: "." for a bare name, "/" for a name at the root.
std::string directory_of(const std::string& path);
