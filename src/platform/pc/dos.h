// DOS services on POSIX: text files with DOS result codes, the environment, path search,
// full file names, find-first, dates, heap blocks inside the program's memory block, program
// parameters, directories and drives, and the end of the program.
//
// Paths: a name that starts with a drive letter and a colon names a mounted drive and is mapped
// onto its host directory; every other name is a host path used as it stands. Look-ups made in
// DOS's name (SearchPath, FindFirstFile, programs to run, files opened through int 21h) ignore
// case, preferring an exact match; files that the reader names are created as typed.
//
// Drives: C: is a fixed disk on DOCVIEW_DRIVE_C or on a private per-user directory (mode 0700,
// made when first used); tests mount more through dos.drives. The current drive is the mount
// that holds the host's current directory, or C: when none does, so that "the current drive's
// root" always names a drive; moving between drives never moves the host's current directory.
#pragma once

#include <limits.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// DOS error codes that callers compare against.
namespace dos_error {
constexpr uint16_t none = 0;
constexpr uint16_t invalid_function = 1;
constexpr uint16_t file_not_found = 2;
constexpr uint16_t path_not_found = 3;
constexpr uint16_t too_many_open_files = 4;
constexpr uint16_t access_denied = 5;
constexpr uint16_t invalid_handle = 6;
constexpr uint16_t arena_destroyed = 7;
constexpr uint16_t insufficient_memory = 8;
constexpr uint16_t invalid_block = 9;
constexpr uint16_t bad_format = 11;
constexpr uint16_t invalid_access = 12;
constexpr uint16_t invalid_data = 13;
constexpr uint16_t invalid_drive = 15;
constexpr uint16_t no_more_files = 18;
constexpr uint16_t write_fault = 29;
constexpr uint16_t read_fault = 30;
// Run-time file results beyond DOS's own codes.
constexpr uint16_t disk_read_error = 100;
constexpr uint16_t disk_write_error = 101;
constexpr uint16_t file_not_open = 103;
}  // namespace dos_error

// Attribute bits of a directory entry (int 21h 43h, find-first). An entry that is neither a
// file nor a directory on the host (a FIFO, a device, a socket) shows the device bit, as DOS's
// own devices do; such an entry is never a file to write into.
namespace dos_attr {
constexpr uint8_t read_only = 0x01, hidden = 0x02, system = 0x04, directory = 0x10, archive = 0x20,
                  device = 0x40;
}  // namespace dos_attr

struct DriveMount {
  std::string host_dir;           // empty: no such drive
  bool fixed = true;              // media descriptor F8h; false: a removable disk (F0h)
  std::string current_dir;        // DOS form below the root, without leading "\" ("SUB\DIR"), "" = root
  bool create_when_used = false;  // the private default C: directory, made (mode 0700) on first use
};

// A test's order that an int 21h function fails: the matching call after `after_calls` matching
// calls that still succeed reports `error` (carry set, AX = error; 36h answers AX = FFFFh and
// 1Bh / 2901h AL = FFh, as those functions report failure). Each fault fires once.
struct DosFault {
  uint8_t function = 0;  // AH
  int subfunction = -1;  // AL as well, or -1: any
  uint16_t error = dos_error::access_denied;
  int after_calls = 0;
};

// A DOS file handle: a host file descriptor, or a character device that swallows what is
// written and gives nothing to read (the standard handles, "EMMXXXX0").
struct DosHandle {
  enum class Kind : uint8_t { closed, file, device } kind = Kind::closed;
  int fd = -1;
};
constexpr int dos_handle_count = 20;

// Interrupt vectors that the program owns while it runs and that ExchangeVectors swaps with the
// saved originals around a child: divide error, NMI, Ctrl-Break, Ctrl-C, critical error, the
// floating-point emulator's 34h..3Fh and the coprocessor's 75h.
constexpr uint8_t exchanged_vectors[] = {0x00, 0x02, 0x1B, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};
constexpr size_t exchanged_vector_count = sizeof exchanged_vectors;

struct DosState {
  uint16_t DosErrorCode = 0;            // result of the last DOS call made through these services
  uint16_t FileResult = 0;              // result of the last text-file operation
  std::vector<std::string> parameters;  // param_str(1) ... param_str(param_count)
  // Where this program's installation keeps its data files (see program_data_dir); asked of the
  // host when first wanted.
  std::optional<std::string> program_data_dir;
  std::vector<DriveMount> drives = std::vector<DriveMount>(26);  // A: .. Z:
  int current_drive = 2;                                         // 0 = A: ...; see "Drives" above
  // Heap blocks inside the program's memory block, as linear addresses.
  uint32_t heap_org = 0, heap_end = 0;
  struct Block {
    uint32_t start;
    uint32_t size;
  };
  std::vector<Block> blocks;  // in use, sorted by start
  // The program's exit handler chain: EndProgram calls exit_proc until it is left null; each
  // handler puts back the one it found before it runs.
  void (*exit_proc)() = nullptr;
  // int 21h file handles, 0..4 the standard devices.
  std::vector<DosHandle> handles = std::vector<DosHandle>(dos_handle_count);
  // The originals of exchanged_vectors while the program's own are in the vector table (and the
  // program's while a child runs), as far pointers.
  uint32_t saved_vectors[exchanged_vector_count] = {};
  // The scratch file (set_scratch_file) as an absolute host path, for the fatal-signal handler:
  // the flag is set only once the path is whole.
  char scratch_host_path[PATH_MAX] = {};
  volatile sig_atomic_t scratch_set = 0;
};
extern DosState dos;

// What tests order of the DOS side and what they count: faults, limits, a fixed date. The
// services read it only where a fault or limit applies; init_dos puts it back to nothing.
struct DosTesting {
  std::vector<DosFault> faults;
  int64_t read_limit_bytes = -1;              // 3Fh: bytes still delivered before reads come up short
  int64_t write_limit_bytes = -1;             // 40h: bytes still written before writes come up short
  int64_t text_read_fault_after_bytes = -1;   // text files: a read error after this many more bytes
  int64_t text_write_fault_after_bytes = -1;  // text files: a write error after this many more bytes
  // Per drive (0 = A:): pretend only this much space is free (-1: the host's).
  std::vector<int64_t> free_bytes_cap = std::vector<int64_t>(26, -1);
  // A fixed "today" instead of the host's clock (0 = use the host clock).
  uint16_t today_year = 0, today_month = 0, today_day = 0;
  // Paragraphs a child program needs above the program's block (0: any amount will do).
  uint32_t child_memory_need_paragraphs = 0;
  uint32_t children_run = 0;      // child programs started so far
  uint32_t directories_read = 0;  // directory listings read by the look-ups that ignore case
};
extern DosTesting dos_testing;

// Sets the DOS side up for a run: drives (C: on DOCVIEW_DRIVE_C, or a private per-user
// directory created with mode 0700), the program's memory block with its arena header and PSP,
// the heap, the parameters, the handle table and the program's interrupt vectors. Installs the
// int 21h handler, the EMS manager (int 67h, DOCVIEW_EMS_PAGES) and LPT1 (int 17h, the channel
// opened on DOCVIEW_PRINTER). Tests call it after reset_machine.
void init_dos(const std::vector<std::string>& parameters);

// ---- Environment and names ------------------------------------------------------------

std::string GetEnvValue(std::string_view name);  // name upper-cased, at most 31 characters
// The name itself, then the name in each directory of the list (pieces separated by ":" or ";",
// a piece "X:" or "X:\DIR" being a drive path); the first that is a regular file, its last
// part spelt as on disk; empty when none is.
std::string SearchPath(std::string_view name, std::string_view list);
// An absolute host path, case kept, "." and ".." resolved (drive paths mapped first).
std::string ExpandFileName(std::string_view name);
// A drive path mapped onto its mount, each existing part matched ignoring case (an exact match
// preferred), "." and ".." resolved without leaving the drive's root; a relative drive path
// ("C:SUB") starts at the drive's current directory. Every other name comes back unchanged.
// Empty when the drive is not mounted.
std::string host_path(std::string_view dos_name);

struct SearchRec {
  uint8_t attr = 0;
  uint32_t time = 0;  // packed DOS date and time
  uint32_t size = 0;
  std::string name;
};
// DosErrorCode 0 when an entry matches (wildcards * and ? allowed in the last part), 2 when a
// name without wildcards is not there, 18 when no entry matches a pattern, 3 when the directory
// is missing. Directories match only when attribute 10h is asked for. The name comes back as
// spelt on disk and whole, since a host name may be longer than DOS's twelve characters.
void FindFirstFile(std::string_view pattern, uint8_t attributes, SearchRec& rec);

struct DateTime {
  uint16_t year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0;
};
void TodayDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& day_of_week);
void UnpackDateTime(uint32_t packed, DateTime& dt);
uint32_t pack_date_time(const DateTime& dt);

// ---- Memory ---------------------------------------------------------------------------

// A far pointer (segment << 16 | offset) to size bytes of the heap; running out ends the program.
uint32_t AllocBlock(uint32_t size);
void FreeBlock(uint32_t block, uint32_t size);
uint32_t heap_top_linear();  // the first byte above the blocks in use

// ---- Parameters, directories, end -----------------------------------------------------

int param_count();
std::string param_str(int n);
// The data directory of the installation that this program belongs to: on the host, the
// installed data directory relative to the directory of the running executable, so that an
// installation moved as a whole still finds its files. Worked out at the first call after
// init_dos; tests may set dos.program_data_dir.
std::string program_data_dir();
std::string installation_data_dir();  // the host's answer, as init_dos takes it
// The current drive's current directory in DOS form ("C:\SUB"). The current drive is the mount
// that holds the host's current directory when one does, else C:. Relative host names are
// always taken from the host's current directory.
std::string get_current_dir();
// "X:" makes drive X current; "X:\DIR" or "X:DIR" also sets that drive's current directory,
// without moving the host's; any other name changes the host's current directory. Sets
// FileResult and DosErrorCode.
void change_dir(std::string_view dir);
[[noreturn]] void EndProgram(uint8_t code);
// The program's scratch file (its swap file) while it exists, or none for an empty name. The
// program removes it itself on every end it sees; the host removes it when the program ends
// without having done so: killed by a signal, or ended by DOS's end of process past its own exit
// handling. The name is mapped as a file name is for creating it.
void set_scratch_file(std::string_view name);

// ---- Text files -----------------------------------------------------------------------

struct TextFile {
  int fd = -1;
  std::string name;
  enum class Mode : uint8_t { closed, reading, writing } mode = Mode::closed;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(128);
  size_t buffer_used = 0;  // writing: bytes waiting; reading: bytes held
  size_t buffer_pos = 0;   // reading: next byte
  bool at_end = false;     // reading: the host file is exhausted
};

void assign_file(TextFile& f, std::string_view name);
void reset_text(TextFile& f);    // open for reading
void rewrite_text(TextFile& f);  // create, emptying an existing file
void set_text_buffer(TextFile& f, size_t bytes);
std::string read_text_line(TextFile& f, size_t max_chars = 255);  // CR LF or LF; the rest skipped
bool text_at_end(TextFile& f);
void write_text(TextFile& f, std::string_view text);
void write_line_end(TextFile& f);  // carriage return and line feed
void close_text(TextFile& f);
void erase_file(TextFile& f);  // the file must be closed
// The attributes of the file that f is assigned to, read from its directory entry alone (links
// followed, as an open follows them): no read permission is needed, and nothing is opened, so
// that a FIFO or a device never holds the caller up. FileResult 0 and attr when the name is
// there, else the DOS error (2 file not found, 3 path not found, 5 access denied).
void text_file_attributes(const TextFile& f, uint8_t& attr);

// ---- Child programs -------------------------------------------------------------------

// What a DOS load-and-execute request carries whole. A command tail holds at most 126
// characters: a count byte, the characters and a carriage return fill its 128 bytes. A program
// that builds the request in a buffer of its own below its memory image (the swap kernel) keeps
// the program path in 64 bytes: at most 63 characters and a NUL. A longer text is refused, never
// cut: cut, it names another program or passes other arguments.
constexpr size_t command_tail_max_chars = 126;
constexpr size_t loader_path_max_chars = 63;

// Runs the program with the command tail, as DOS's load and execute does. The program's path
// reaches the host whole, whatever its length; a tail over command_tail_max_chars is refused
// (13 invalid data) and nothing runs. DosErrorCode 0 when the child was started and has ended,
// else 2 not found, 3 path not found, 5 access denied, 8 too little memory, 11 bad format.
void RunChild(std::string_view program, std::string_view tail);
// Swaps the program's interrupt vectors with the saved ones (call before and after a child).
void ExchangeVectors();
