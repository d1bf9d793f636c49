// The swap unit: the choice of the swap file's place and name, reserving and releasing the
// medium, the exit handler that releases a medium left reserved, and the kernel that moves the
// memory image out and back around a child run.
//
// Everything the kernel touches from the shrink until the image is back lies in its resident
// data below SwapStart; the unit's state (in `swap`) counts as part of the image and is only
// read before the save.
#include "launch/swap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pc/dos.h"
#include "platform/pc/function_numbers.h"
#include "platform/pc/host_io.h"

SwapState swap;

void reset_swap() { swap = SwapState{}; }

namespace {

constexpr uint8_t media_fixed_disk = 0xF8;
constexpr uint16_t no_ems_handle = 0xFFFF;
constexpr uint8_t any_attribute = 0x3F;
constexpr std::string_view ems_device = "EMMXXXX0";
constexpr size_t max_swap_path = 80;  // NUL included

constexpr char upper_letter(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

constexpr uint32_t res(uint16_t offset) { return linear_address(swap_unit_segment, offset); }

uint16_t res_word(uint16_t offset) { return peek_word(res(offset)); }
uint32_t res_dword(uint16_t offset) {
  return uint32_t(peek_word(res(offset))) | (uint32_t(peek_word(res(offset + 2))) << 16);
}
void set_res_word(uint16_t offset, uint16_t v) { poke_word(res(offset), v); }
void set_res_dword(uint16_t offset, uint32_t v) {
  poke_word(res(offset), uint16_t(v));
  poke_word(res(offset + 2), uint16_t(v >> 16));
}
void set_res_far(uint16_t offset, uint16_t segment, uint16_t off) {
  set_res_word(offset, off);
  set_res_word(offset + 2, segment);
}

// Puts a name, NUL-terminated, where the unit's DOS calls read it. A name that does not fit is
// never cut (cut, it would name another file): the buffer is left empty, which every DOS call
// refuses, and the answer is false.
bool put_dos_name(std::string_view name) {
  const size_t n = name.size() < max_swap_path ? name.size() : 0;
  for (size_t i = 0; i < n; ++i) poke_byte(res(uint16_t(resident::dos_name + i)), uint8_t(name[i]));
  poke_byte(res(uint16_t(resident::dos_name + n)), 0);
  return n == name.size();
}

// DOS call on the name in the resident name buffer (DS:DX).
RegisterRecord dos_on_name(uint8_t function, uint8_t al = 0, uint16_t cx = 0) {
  RegisterRecord r;
  r.set_ah(function);
  r.set_al(al);
  r.cx = cx;
  r.ds = swap_unit_segment;
  r.dx = resident::dos_name;
  CallDos(r);
  return r;
}

RegisterRecord ems_call(uint8_t function, uint16_t dx = 0, uint16_t bx = 0, uint8_t al = 0) {
  RegisterRecord r;
  r.set_ah(function);
  r.set_al(al);
  r.bx = bx;
  r.dx = dx;
  CallInterrupt(ems_interrupt_number, r);
  return r;
}

// Why the program ends when a swap cannot be undone, by exit code; on standard error once the
// terminal is back.
struct AbandonMessage {
  uint8_t code;
  std::string_view text;
};
constexpr AbandonMessage abandon_messages[] = {
    {exit_grow_failed,
     "docview: the viewer could not take its memory back after the program it ran, and cannot "
     "continue.\n"},
    {exit_file_read_back_failed,
     "docview: the viewer's memory image in its swap file was damaged while the program ran (it "
     "could not be read back whole); the viewer cannot continue, and the swap file is removed.\n"},
    {exit_ems_map_back_failed,
     "docview: the viewer's memory image in expanded memory could not be mapped back after the "
     "program ran, and the viewer cannot continue.\n"},
};

// The swap cannot be undone: the program ends at once, past its own exit handling, since
// nothing of its memory image can be trusted. The host removes the swap file (it holds nothing
// of use now), as it does for every end that leaves the program's scratch file behind.
[[noreturn]] void abandon(uint8_t code) {
  for (const AbandonMessage& m : abandon_messages)
    if (m.code == code) write_standard_error(m.text);
  RegisterRecord r;
  r.set_ah(dos_function::end_program);
  r.set_al(code);
  CallDos(r);
  std::abort();  // DOS does not come back from the end of the program
}

void use_private_stack() {
  disable_interrupts();
  set_res_word(resident::stack_ss, swap_unit_segment);
  set_res_word(resident::stack_sp, resident::private_stack_top);
  enable_interrupts();
}

void use_caller_stack() {
  disable_interrupts();
  set_res_word(resident::stack_ss, res_word(resident::caller_ss));
  set_res_word(resident::stack_sp, res_word(resident::caller_sp));
  enable_interrupts();
}

// Piece k of the image, addressed with SwapStart's offset in a segment that advances by the
// piece size so that no piece wraps within its segment.
uint16_t piece_segment(uint32_t k, uint32_t piece_bytes) {
  return uint16_t(swap_start_segment + k * (piece_bytes >> 4));
}
constexpr uint16_t swap_start_offset = uint16_t(SwapStart - (uint32_t(swap_start_segment) << 4));

uint16_t kernel_return(uint16_t result) {
  set_res_word(resident::result, result);
  use_caller_stack();
  return result;
}

bool save_to_ems() {
  const uint16_t handle = res_word(resident::ems_handle);
  const uint16_t frame = res_word(resident::ems_frame);
  ems_call(ems_function::save_map, handle);
  for (uint32_t k = 0; res_dword(resident::remaining) > 0; ++k) {
    if (ems_call(ems_function::map_page, handle, uint16_t(k), 0).ah() != 0) {
      // Leaving the saved map behind would keep the manager from releasing the handle.
      ems_call(ems_function::restore_map, handle);
      return false;
    }
    const uint32_t remaining = res_dword(resident::remaining);
    const uint32_t n = std::min(ems_piece_bytes, remaining);
    std::memmove(memory_at(linear_address(frame, 0)),
                 memory_at(linear_address(piece_segment(k, ems_piece_bytes), swap_start_offset)), n);
    set_res_dword(resident::remaining, remaining - n);
  }
  ems_call(ems_function::restore_map, handle);
  poke_byte(res(resident::SwapMedium), 1);
  return true;
}

bool save_to_file() {
  const uint16_t handle = res_word(resident::swap_handle);
  RegisterRecord r;
  r.set_ah(dos_function::seek_file);
  r.set_al(0);  // from the start
  r.bx = handle;
  CallDos(r);
  if (r.carry()) return false;
  for (uint32_t k = 0; res_dword(resident::remaining) > 0; ++k) {
    const uint32_t remaining = res_dword(resident::remaining);
    const uint16_t n = uint16_t(std::min(file_piece_bytes, remaining));
    r = RegisterRecord{};
    r.set_ah(dos_function::write_file);
    r.bx = handle;
    r.cx = n;
    r.ds = piece_segment(k, file_piece_bytes);
    r.dx = swap_start_offset;
    CallDos(r);
    if (r.carry() || r.ax != n) return false;
    set_res_dword(resident::remaining, remaining - n);
  }
  // Closing a duplicate makes DOS commit the file while the handle stays open.
  r = RegisterRecord{};
  r.set_ah(dos_function::duplicate_handle);
  r.bx = handle;
  CallDos(r);
  if (!r.carry()) {
    const uint16_t duplicate = r.ax;
    r = RegisterRecord{};
    r.set_ah(dos_function::close_file);
    r.bx = duplicate;
    CallDos(r);
  }
  poke_byte(res(resident::SwapMedium), 0);
  return true;
}

void read_back_from_file() {
  const uint16_t handle = res_word(resident::swap_handle);
  RegisterRecord r;
  r.set_ah(dos_function::seek_file);
  r.set_al(0);  // from the start
  r.bx = handle;
  CallDos(r);
  if (r.carry()) abandon(exit_file_read_back_failed);
  for (uint32_t k = 0; res_dword(resident::remaining) > 0; ++k) {
    const uint32_t remaining = res_dword(resident::remaining);
    const uint16_t n = uint16_t(std::min(file_piece_bytes, remaining));
    r = RegisterRecord{};
    r.set_ah(dos_function::read_file);
    r.bx = handle;
    r.cx = n;
    r.ds = piece_segment(k, file_piece_bytes);
    r.dx = swap_start_offset;
    CallDos(r);
    if (r.carry() || r.ax != n) abandon(exit_file_read_back_failed);
    set_res_dword(resident::remaining, remaining - n);
  }
}

void read_back_from_ems() {
  const uint16_t handle = res_word(resident::ems_handle);
  const uint16_t frame = res_word(resident::ems_frame);
  ems_call(ems_function::save_map, handle);
  for (uint32_t k = 0; res_dword(resident::remaining) > 0; ++k) {
    if (ems_call(ems_function::map_page, handle, uint16_t(k), 0).ah() != 0) abandon(exit_ems_map_back_failed);
    const uint32_t remaining = res_dword(resident::remaining);
    const uint32_t n = std::min(ems_piece_bytes, remaining);
    std::memmove(memory_at(linear_address(piece_segment(k, ems_piece_bytes), swap_start_offset)),
                 memory_at(linear_address(frame, 0)), n);
    set_res_dword(resident::remaining, remaining - n);
  }
  ems_call(ems_function::restore_map, handle);
}

// The loader's request in the resident buffers: program path, command tail, the two file
// control blocks parsed from the tail, and the parameter block.
void prepare_loader_request() {
  const uint16_t psp = res_word(resident::psp);
  const uint32_t program = far_to_linear(res_dword(resident::program_ptr));
  const uint32_t arguments = far_to_linear(res_dword(resident::arguments_ptr));

  // Both fit their buffers: the kernel refused a longer one before the save.
  const uint8_t path_length = peek_byte(program);
  for (uint8_t i = 0; i < path_length; ++i)
    poke_byte(res(uint16_t(resident::program_path + i)), peek_byte(program + 1 + i));
  poke_byte(res(uint16_t(resident::program_path + path_length)), 0);

  const uint8_t tail_length = peek_byte(arguments);
  poke_byte(res(resident::command_tail), tail_length);
  for (uint8_t i = 0; i < tail_length; ++i)
    poke_byte(res(uint16_t(resident::command_tail + 1 + i)), peek_byte(arguments + 1 + i));
  poke_byte(res(uint16_t(resident::command_tail + 1 + tail_length)), 0x0D);

  RegisterRecord r;
  r.set_ah(dos_function::parse_file_name);
  r.set_al(1);  // leading separators skipped
  r.ds = swap_unit_segment;
  r.si = resident::command_tail + 1;
  r.es = swap_unit_segment;
  r.di = resident::fcb1;
  CallDos(r);
  const uint16_t after_first = r.si;
  r = RegisterRecord{};
  r.set_ah(dos_function::parse_file_name);
  r.set_al(1);  // leading separators skipped
  r.ds = swap_unit_segment;
  r.si = after_first;
  r.es = swap_unit_segment;
  r.di = resident::fcb2;
  CallDos(r);

  set_res_word(resident::param_block, peek_word(linear_address(psp, 0x2C)));
  set_res_far(resident::param_block + 2, swap_unit_segment, resident::command_tail);
  set_res_far(resident::param_block + 6, swap_unit_segment, resident::fcb1);
  set_res_far(resident::param_block + 10, swap_unit_segment, resident::fcb2);
}

}  // namespace

// ---- Service helpers ------------------------------------------------------------------

bool EmsPresent() {
  RegisterRecord r;
  r.set_ah(dos_function::open_file);
  r.set_al(2);  // read and write
  r.ds = swap_unit_segment;
  r.dx = resident::ems_device_name;
  CallDos(r);
  if (r.carry()) return false;
  const uint16_t handle = r.ax;
  r = RegisterRecord{};
  r.set_ah(dos_function::close_file);
  r.bx = handle;
  CallDos(r);
  return true;
}

uint16_t EmsPageFrame() {
  const RegisterRecord r = ems_call(ems_function::page_frame);
  return r.ah() == 0 ? r.bx : 0;
}

uint16_t EmsAllocate(uint16_t pages) {
  const RegisterRecord r = ems_call(ems_function::allocate_pages, 0, pages);
  return r.ah() == 0 ? r.dx : no_ems_handle;
}

void EmsRelease(uint16_t handle) { ems_call(ems_function::release_pages, handle); }

char CurrentDriveLetter() {
  RegisterRecord r;
  r.set_ah(dos_function::current_drive);
  CallDos(r);
  return char('A' + r.al());
}

int32_t DiskFreeBytes(uint8_t drive) {
  RegisterRecord r;
  r.set_ah(dos_function::disk_free_space);
  r.set_dl(drive);
  CallDos(r);
  if (r.ax == 0xFFFF) return -1;
  const int64_t bytes = int64_t(r.ax) * r.cx * r.bx;
  return int32_t(std::min<int64_t>(bytes, INT32_MAX));
}

bool CreateSwapFile() {
  if (!put_dos_name(swap.prepared_path)) return false;
  const RegisterRecord r = dos_on_name(dos_function::create_file, 0, swap_file_attributes);
  if (r.carry()) return false;
  swap.SwapHandle = r.ax;
  set_scratch_file(swap.prepared_path);
  return true;
}

void DeleteSwapFile() {
  RegisterRecord r;
  r.set_ah(dos_function::close_file);
  r.bx = swap.SwapHandle;
  CallDos(r);
  put_dos_name(swap.prepared_path);
  dos_on_name(dos_function::file_attributes, 1, 0);  // set: none
  dos_on_name(dos_function::delete_file);
  set_scratch_file("");
}

bool IsFixedDisk() {
  RegisterRecord r;
  r.set_ah(dos_function::drive_data);
  CallDos(r);
  // On failure DS:BX points at nothing.
  return r.al() != 0xFF && peek_byte(linear_address(r.ds, r.bx)) == media_fixed_disk;
}

bool IsStaleSwapFile(uint32_t packed_date_time) {
  uint16_t year, month, day, day_of_week;
  TodayDate(year, month, day, day_of_week);
  DateTime file;
  UnpackDateTime(packed_date_time, file);
  // Day and month numbers only: a file from the last days of the previous month is fresh.
  const unsigned today_day = day, today_month = month;
  return today_day - 1 > unsigned(file.day) || today_month - 1 > unsigned(file.month);
}

// ---- Swap path ------------------------------------------------------------------------

void ChooseSwapPath() {
  std::string work;
  if (!IsFixedDisk()) {
    const std::string kept = get_current_dir();
    change_dir("C:");
    if (dos.DosErrorCode == 0) {
      work = get_current_dir();
      if (!IsFixedDisk()) work.clear();
      change_dir(kept);
    }
  }
  if (work.empty()) work = get_current_dir();
  const std::string swap_dir = work.substr(0, 3);

  std::string& name = swap.SwapFileName;
  for (;;) {
    SearchRec rec;
    FindFirstFile(swap_dir + name, any_attribute, rec);
    if (dos.DosErrorCode != 0) break;
    bool erased = false;
    if (IsStaleSwapFile(rec.time)) {
      erased = put_dos_name(swap_dir + name) && !dos_on_name(dos_function::delete_file).carry();
    }
    // A stale file that cannot be erased is passed over like a fresh one, or the look-up
    // would find it again for ever.
    if (!erased && name[swap_file_digit_index] < '9') ++name[swap_file_digit_index];
    if (name[swap_file_digit_index] == '9') break;
  }
  swap.SwapPath = swap_dir + name;
}

// ---- Medium ---------------------------------------------------------------------------

bool PrepareSwap(uint32_t heap_top, std::string_view path) {
  if (swap.EmsInUse || swap.DiskInUse) return false;
  swap.SwapSize = int32_t(far_to_linear(heap_top)) - int32_t(SwapStart);
  if (swap.SwapSize <= 0) return false;

  if (swap.UseEms && EmsPresent()) {
    const uint16_t pages = uint16_t((swap.SwapSize + ems_piece_bytes - 1) / ems_piece_bytes);
    swap.EmsHandle = EmsAllocate(pages);
    if (swap.EmsHandle != no_ems_handle) {
      swap.EmsInUse = true;
      swap.EmsFrame = EmsPageFrame();
      if (swap.EmsFrame != 0) return true;
      EmsRelease(swap.EmsHandle);
      swap.EmsInUse = false;
    }
  }

  // A path the DOS name buffer cannot hold whole is no place for the swap file.
  if (path.empty() || path.size() >= max_swap_path) return false;
  swap.prepared_path = std::string(path);
  char letter;
  if (swap.prepared_path.find(':') == 1)
    letter = upper_letter(swap.prepared_path[0]);
  else
    letter = CurrentDriveLetter();
  if (DiskFreeBytes(uint8_t(letter - 64)) > swap.SwapSize && CreateSwapFile()) {
    swap.DiskInUse = true;
    return true;
  }
  swap.DiskInUse = false;
  return false;
}

void ReleaseSwap() {
  if (swap.EmsInUse) {
    EmsRelease(swap.EmsHandle);
    swap.EmsInUse = false;
  } else if (swap.DiskInUse) {
    DeleteSwapFile();
    swap.DiskInUse = false;
  }
}

void SwapExitHook() {
  dos.exit_proc = swap.saved_exit_proc;
  ReleaseSwap();
}

void init_swap_unit() {
  for (uint16_t i = 0; i < resident::end; ++i) poke_byte(res(i), 0);
  for (size_t i = 0; i < ems_device.size(); ++i)
    poke_byte(res(uint16_t(resident::ems_device_name + i)), uint8_t(ems_device[i]));
  set_res_word(resident::result, 1);
  swap.saved_exit_proc = dos.exit_proc;
  dos.exit_proc = SwapExitHook;
}

// ---- The kernel -----------------------------------------------------------------------

uint16_t SwapAndRun(uint32_t program, uint32_t arguments) {
  // The caller's stack is where a far call into the kernel left it: the program's own stack,
  // which is part of the image.
  set_res_word(resident::result, 1);
  set_res_word(resident::caller_ss, res_word(resident::stack_ss));
  set_res_word(resident::caller_sp, res_word(resident::stack_sp));
  set_res_dword(resident::program_ptr, program);
  set_res_dword(resident::arguments_ptr, arguments);
  set_res_dword(resident::swap_size, uint32_t(swap.SwapSize));
  set_res_word(resident::ems_handle, swap.EmsHandle);
  set_res_word(resident::ems_frame, swap.EmsFrame);
  set_res_word(resident::swap_handle, swap.SwapHandle);
  set_res_word(resident::psp, psp_segment);
  set_res_dword(resident::remaining, uint32_t(swap.SwapSize));

  // A path or a tail that the loader's buffers cannot hold whole is refused before anything
  // moves: cut, the path would name another program and the tail pass other arguments.
  if (peek_byte(far_to_linear(program)) > loader_path_max_chars)
    return kernel_return(dos_error::path_not_found);
  if (peek_byte(far_to_linear(arguments)) > command_tail_max_chars)
    return kernel_return(dos_error::invalid_data);

  bool saved = false;
  if (swap.EmsInUse)
    saved = save_to_ems();
  else if (swap.DiskInUse)
    saved = save_to_file();
  if (!saved) return kernel_return(1);

  // From here on only the resident data is used: the image may be overwritten by the child.
  const uint16_t psp = res_word(resident::psp);
  set_res_word(resident::block_paragraphs, peek_word(linear_address(uint16_t(psp - 1), 3)));
  use_private_stack();

  RegisterRecord r;
  r.set_ah(dos_function::resize_block);
  r.es = psp;
  r.bx = uint16_t(((SwapStart + 15) >> 4) - psp);
  CallDos(r);
  if (r.carry()) return kernel_return(1);

  prepare_loader_request();
  r = RegisterRecord{};
  r.set_ah(dos_function::load_and_execute);
  r.set_al(0);  // load and run
  r.ds = swap_unit_segment;
  r.dx = resident::program_path;
  r.es = swap_unit_segment;
  r.bx = resident::param_block;
  CallDos(r);
  set_res_word(resident::result, r.carry() ? r.ax : 0);

  use_private_stack();  // the loader keeps no stack of ours
  r = RegisterRecord{};
  r.set_ah(dos_function::resize_block);
  r.es = psp;
  r.bx = res_word(resident::block_paragraphs);
  CallDos(r);
  if (r.carry()) abandon(exit_grow_failed);

  set_res_dword(resident::remaining, res_dword(resident::swap_size));
  if (peek_byte(res(resident::SwapMedium)) == 0)
    read_back_from_file();
  else
    read_back_from_ems();
  return kernel_return(res_word(resident::result));
}
