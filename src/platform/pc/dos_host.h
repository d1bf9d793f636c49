// Inside the DOS emulation: how DOS names meet host paths and host errors. Shared by the file,
// name, drive, interrupt and child-program parts of src/platform; nothing outside the platform
// includes it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/dos.h"

// DOS's own data: media descriptor bytes that 1Bh points at (one per drive), and the handlers
// that the vector table holds for DOS before the program installs its own.
constexpr uint16_t dos_data_segment = 0x0070;
constexpr uint16_t media_bytes_offset = 0x0000;   // 26 bytes, drive A: first
constexpr uint16_t dos_handlers_offset = 0x0100;  // 4 bytes per vector number
// Where the program's own interrupt handlers lie (its code, above the swap unit).
constexpr uint16_t program_handlers_segment = 0x1100;

// The DOS code for a failed host call (errno). `creating`: ENOENT means a missing directory.
uint16_t dos_error_from_errno(int err, bool creating = false);
// For a name that could not be opened with ENOENT: 2 when its directory exists, else 3.
uint16_t not_found_code(const std::string& host);

// "X:..." names a drive; the drive index (0 = A:) or -1.
int drive_of_name(std::string_view name);
// A drive path mapped onto its mount as host_path does; error 15 when the drive is not mounted
// (host stays empty). Any other name is copied unchanged.
uint16_t map_dos_path(std::string_view name, std::string& host);
// The same for a name that must name one file (create, open): DOS takes no `*` or `?` there
// and answers 3, path not found, so the host never sees such a name.
uint16_t map_file_name(std::string_view name, std::string& host);
// A look-up made in DOS's name: the mapped path, each part that does not exist as spelt matched
// ignoring case among its directory's entries. A name that does not exist comes back as far as
// it could be matched, the rest as given.
std::string lookup_dos_name(std::string_view name);
std::string match_ignoring_case(const std::string& host);

// Drives.
bool drive_mounted(int drive);
// The mount's host directory, created first when it is the private default one. Empty when the
// drive is not mounted.
std::string drive_root(int drive);
// Free bytes on the drive as DOS reports them; false when the drive is invalid.
struct DiskSpace {
  uint16_t sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, total_clusters = 0;
};
bool drive_space(int drive, DiskSpace& space);
// Sets up drive C: from DOCVIEW_DRIVE_C (or the private default) and the current drive.
void init_drives();
// The current drive follows the host's current directory when it lies inside a mount.
void derive_current_drive();

// Names.
bool ascii_iequal(std::string_view a, std::string_view b);
std::string ascii_upper(std::string_view s);
// Host path helpers.
std::string host_cwd();
std::string lexically_absolute(const std::string& path);  // "." and ".." resolved, no links followed
bool is_directory(const std::string& host);
bool is_regular_file(const std::string& host);  // links followed
// The DOS attributes of a host entry: directory, archive (a file) or device, and read-only when
// its owner may not write it.
uint8_t dos_attributes_of(const struct stat& st);

// The DOS handle table.
void close_dos_handles();
int host_fd_of_handle(uint16_t handle);  // -1: not a file handle
void install_dos_interrupt();

// Ends that the program's own exit handling does not see (dos_scratch.cpp, child.cpp): the
// scratch file removed at the end and on a fatal signal, the running child stopped on one.
void remove_scratch_file_at_end();
void remove_scratch_file_on_fatal_signal(int sig);
void end_child_on_fatal_signal(int sig);
