// DOS services on POSIX: text files with DOS result codes, the environment, path search,
// full file names, find-first, dates, heap blocks inside the program's memory block, program
// parameters, directories and drives, and the end of the program.
//
// Paths: a name that starts with a drive letter and a colon names a mounted drive and is mapped
// onto its host directory; every other name is a host path used as it stands. Look-ups made in
// DOS's name (SearchPath, FindFirstFile) ignore case, preferring an exact match.
#pragma once

#include <cstdint>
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
constexpr uint16_t invalid_drive = 15;
constexpr uint16_t no_more_files = 18;
// Run-time file results beyond DOS's own codes.
constexpr uint16_t disk_read_error = 100;
constexpr uint16_t disk_write_error = 101;
constexpr uint16_t file_not_open = 103;
}  // namespace dos_error

struct DriveMount {
  std::string host_dir;      // empty: no such drive
  bool fixed = true;         // media descriptor F8h; false: a removable disk (F0h)
  std::string current_dir;   // DOS form below the root, without leading "\" ("SUB\DIR"), "" = root
  int64_t free_bytes_cap = -1;  // tests: pretend only this much space is free (-1: the host's)
};

struct DosState {
  uint16_t DosErrorCode = 0;   // result of the last DOS call made through these services
  uint16_t FileResult = 0;     // result of the last text-file operation
  std::vector<std::string> parameters;  // ParamStr(1) ... ParamStr(ParamCount)
  std::vector<DriveMount> drives = std::vector<DriveMount>(26);  // A: .. Z:
  int current_drive = -1;      // 0 = A: ...; -1: the host's own file system is current
  // Heap blocks inside the program's memory block, as linear addresses.
  uint32_t heap_org = 0, heap_end = 0;
  struct Block {
    uint32_t start;
    uint32_t size;
  };
  std::vector<Block> blocks;   // in use, sorted by start
  // The program's exit handler chain: EndProgram calls ExitProc until it is left null; each
  // handler puts back the one it found before it runs.
  void (*ExitProc)() = nullptr;
  // Tests: a fixed "today" instead of the host's clock (0 = use the host clock).
  uint16_t today_year = 0, today_month = 0, today_day = 0;
};
extern DosState dos;

// Sets the DOS side up for a run: drives (C: on DOCVIEW_DRIVE_C, or a private per-user
// directory created with mode 0700), the program's memory block with its arena header and PSP,
// the heap, and the parameters. Installs the int 21h handler. Tests call it after reset_machine.
void init_dos(const std::vector<std::string>& parameters);

// ---- Environment and names ------------------------------------------------------------

std::string GetEnvValue(std::string_view name);  // name upper-cased, at most 31 characters
std::string SearchPath(std::string_view name, std::string_view list);
std::string ExpandFileName(std::string_view name);  // absolute host path, case kept
std::string host_path(std::string_view dos_name);   // a drive path mapped onto its mount

struct SearchRec {
  uint8_t Attr = 0;
  uint32_t Time = 0;   // packed DOS date and time
  uint32_t Size = 0;
  std::string Name;
};
// DosErrorCode 0 when an entry matches (wildcards * and ? allowed in the last part).
void FindFirstFile(std::string_view pattern, uint8_t attributes, SearchRec& rec);

struct DateTime {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
};
void TodayDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& day_of_week);
void UnpackDateTime(uint32_t packed, DateTime& dt);
uint32_t PackDateTime(const DateTime& dt);

// ---- Memory ---------------------------------------------------------------------------

// A far pointer (segment << 16 | offset) to size bytes of the heap; running out ends the program.
uint32_t AllocBlock(uint32_t size);
void FreeBlock(uint32_t block, uint32_t size);
uint32_t heap_top_linear();  // the first byte above the blocks in use

// ---- Parameters, directories, end -----------------------------------------------------

int ParamCount();
std::string ParamStr(int n);
std::string GetCurrentDir();          // DOS form ("C:\SUB") on a mounted drive, else the host path
void ChangeDir(std::string_view dir); // sets FileResult and DosErrorCode
[[noreturn]] void EndProgram(uint8_t code);

// ---- Text files -----------------------------------------------------------------------

struct TextFile {
  int fd = -1;
  std::string name;
  enum class Mode : uint8_t { closed, reading, writing } mode = Mode::closed;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(128);
  size_t buffer_used = 0;   // writing: bytes waiting; reading: bytes held
  size_t buffer_pos = 0;    // reading: next byte
  bool at_end = false;      // reading: the host file is exhausted
};

void AssignFile(TextFile& f, std::string_view name);
void ResetText(TextFile& f);                // open for reading
void RewriteText(TextFile& f);              // create, emptying an existing file
void SetTextBuffer(TextFile& f, size_t bytes);
std::string ReadTextLine(TextFile& f, size_t max_chars = 255);  // CR LF or LF; the rest skipped
bool TextAtEnd(TextFile& f);
void WriteText(TextFile& f, std::string_view text);
void WriteLineEnd(TextFile& f);             // carriage return and line feed
void CloseText(TextFile& f);
void EraseFile(TextFile& f);                // the file must be closed
