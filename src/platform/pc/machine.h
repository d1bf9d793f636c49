// The emulated PC that the rest of docview is written for: the 1 MiB address space with text
// memory and the BIOS data area, the register record and interrupt calls, the I/O ports that
// the screen code touches, the BIOS keystroke queue and a clock that tests drive.
//
// Only src/platform/ knows that this runs on POSIX. Everything else calls interrupts with
// registers and reads and writes memory by segment and offset, as it would on a real PC.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

enum class AdapterKind : uint8_t { vga, vga_mono, ega, ega_mono, mcga, mcga_mono, cga, mda };

// Parses a DOCVIEW_ADAPTER value ("vga", "ega-mono", ...); false when the name is unknown.
bool parse_adapter_name(const std::string& name, AdapterKind& kind);

struct RegisterRecord {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;

  uint8_t al() const { return uint8_t(ax); }
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
  bool carry() const { return (flags & 1) != 0; }
  void set_carry(bool on) { flags = uint16_t(on ? (flags | 1) : (flags & ~1)); }
};

// ---- Address space ---------------------------------------------------------------------

constexpr uint32_t address_space_bytes = 0x100000;
extern std::array<uint8_t, address_space_bytes> address_space;  // aligned to 16 KiB

constexpr uint32_t linear_address(uint16_t segment, uint16_t offset) {
  return ((uint32_t(segment) << 4) + offset) & (address_space_bytes - 1);
}
// A far pointer as DOS hands it out: segment in the high word, offset in the low word.
constexpr uint32_t far_pointer(uint16_t segment, uint16_t offset) {
  return (uint32_t(segment) << 16) | offset;
}
constexpr uint32_t far_to_linear(uint32_t far) { return linear_address(uint16_t(far >> 16), uint16_t(far)); }

// Not inline, and so never seen through by the compiler: with expanded memory mapped, two
// windows of the address space can be the same memory, which C++ does not know of.
uint8_t peek_byte(uint32_t linear);
void poke_byte(uint32_t linear, uint8_t value);
uint16_t peek_word(uint32_t linear);
void poke_word(uint32_t linear, uint16_t value);
uint8_t* memory_at(uint32_t linear);  // the caller keeps within the address space

constexpr uint16_t colour_text_segment = 0xB800;
constexpr uint16_t mono_text_segment = 0xB000;
constexpr int max_text_rows = 100;
constexpr int text_columns = 80;

// BIOS data area bytes (segment 0040h).
constexpr uint32_t bda_equipment = linear_address(0x40, 0x10);     // word
constexpr uint32_t bda_video_mode = linear_address(0x40, 0x49);    // byte
constexpr uint32_t bda_columns = linear_address(0x40, 0x4A);       // word
constexpr uint32_t bda_cursor_pos = linear_address(0x40, 0x50);    // 8 words, page 0 first: low col, high row
constexpr uint32_t bda_cursor_shape = linear_address(0x40, 0x60);  // word: low end line, high start line
constexpr uint32_t bda_active_page = linear_address(0x40, 0x62);   // byte
constexpr uint32_t bda_crtc_port = linear_address(0x40, 0x63);     // word: 3D4h or 3B4h
constexpr uint32_t bda_mode_control = linear_address(0x40, 0x65);  // byte: last value for 3D8h
constexpr uint32_t bda_rows_minus_one = linear_address(0x40, 0x84);  // byte

// ---- The machine -----------------------------------------------------------------------

struct BiosKeystroke {
  uint8_t ascii = 0;
  uint8_t scan = 0;
};

struct MachineState {
  AdapterKind adapter = AdapterKind::vga;
  int text_rows = 25;                // rows the display shows (the terminal's height)
  bool blink_enabled = true;         // attribute bit 7 blinks (false: bright backgrounds)
  bool keeps_rows_byte = true;       // false: the BIOS leaves 0040:0084 at 0, as old BIOSes do
  uint32_t status_port_reads = 0;    // reads of 3DAh so far; drives the retrace cycle
  uint32_t snow_safe_waits = 0;      // times the retrace protocol ended in a retrace
  int interrupts_off = 0;            // nesting of disable_interrupts
  bool interrupts_left_off = false;  // an access enabled interrupts it had not disabled, or the reverse
  std::deque<BiosKeystroke> keys;    // the BIOS keystroke queue
  uint64_t clock_ms = 0;             // the emulated clock
  bool break_pending = false;        // Ctrl-Break seen, acted on at the next key read or output
  uint32_t idle_calls = 0;           // int 28h calls so far
  bool resized = false;              // the display's rows changed; the viewer lays itself out anew

  // Host hooks. The terminal installs its own; tests install theirs. Unset hooks do the
  // headless default described beside each.
  std::function<void()> on_idle;           // int 28h; default: nothing
  std::function<void()> on_poll;           // before the keyboard queue is looked at; default: nothing
  std::function<void()> on_starved;        // a key is awaited and none can come; default: ends with 255
  std::function<void(uint32_t)> on_pause;  // a wait of n ms; default: the clock advances only
  std::function<void(int)> on_exit;        // the program ends with this code; default: std::exit
  std::function<void()> on_beep;           // bell written to the console; default: nothing
  std::function<void()> on_break;          // Ctrl-Break acted on; default: on_exit(255)
  std::function<void()> on_child_start;    // a child program gets the real terminal; default: nothing
  std::function<void()> on_child_end;      // the child has ended; default: nothing
  // A text file that the program wrote was closed whole (its host path): a host that shows
  // files to the user another way (the web page's downloads) takes it from here.
  std::function<void(const std::string&)> on_file_written;
  // Set by a host that cannot run programs at all (a web page): told of each program asked
  // for, which then fails to load with DOS error 2, as a program that is not there does.
  std::function<void(std::string_view)> on_program_refused;
  // The program's own: called at the idle call and at every look at the keyboard while
  // `resized` is set, so that what is on screen can follow the new size at once.
  std::function<void()> on_resized;
  // The program's own: a click (or a tap) at text cell (x, y), 1-based, that a host reports; the
  // program acts on it by queueing the keys the reader would type. True when it did.
  std::function<bool(int x, int y)> on_click;
};
extern MachineState machine;

// Puts the whole machine back to power-on with the given adapter and display height: memory
// cleared, BIOS data area and text memory set up for the adapter's start mode (mode 7 on the
// monochrome adapters, mode 3 otherwise), keyboard queue empty, clock at 0, hooks cleared.
void reset_machine(AdapterKind adapter = AdapterKind::vga, int text_rows = 25);

// The display height changed (terminal resize): the rows byte follows; text memory stays.
void set_text_rows(int rows);

// BIOS and DOS services by interrupt number: 10h video, 11h equipment, 16h keyboard, 17h
// printer, 1Ah clock, 21h DOS, 28h idle, 67h EMS. An unknown function leaves the registers
// as they were, as a real BIOS does.
void CallInterrupt(uint8_t number, RegisterRecord& regs);
void CallDos(RegisterRecord& regs);

// Interrupt handlers that other parts of the platform install (DOS, EMS, printer): plain
// functions, so that the table of 256 lies on one page.
using InterruptHandler = void (*)(RegisterRecord&);
void set_interrupt_handler(uint8_t number, InterruptHandler handler);

// Work that other parts of the platform do at the idle call (int 28h, before the host's on_idle)
// and at the program's end (before on_exit): the printer looks after its jobs at both. Wiring, not
// state: reset_machine keeps them; a service added twice runs once.
using MachineService = void (*)();
void add_idle_service(MachineService service);
void add_end_service(MachineService service);

// Work that other parts of the platform do when the process is killed by a signal: the host's
// fatal-signal handler runs them, in the order added, before it puts the terminal back and lets
// the signal end the process. None of the program's own exit handling can run then, so each
// service does only async-signal-safe calls (kill, waitpid, unlink, close, tcsetpgrp) on plain
// data it prepared beforehand. sig is the signal that ends the process (a child is sent SIGHUP
// for a hang-up). At most fatal_signal_service_max; a service added twice runs once.
using FatalSignalService = void (*)(int sig);
constexpr int fatal_signal_service_max = 8;
void add_fatal_signal_service(FatalSignalService service);
// Async-signal-safe.
void run_fatal_signal_services(int sig);

// The one way the program ends: the end services, then on_exit with the code, then std::exit.
// DOS's end of process (int 21h 4Ch) and EndProgram, after its exit handlers, both end here.
[[noreturn]] void end_machine(int code);

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

void disable_interrupts();
void enable_interrupts();

// The BIOS keystroke queue.
void push_key(uint8_t ascii, uint8_t scan);
void push_text(const std::string& text);  // plain characters, scan code 0
void push_extended(uint8_t scan);         // an extended key: ascii 0
bool key_available();                     // polls the host (on_poll), then looks at the queue
BiosKeystroke take_key();                 // the caller made sure one is available

// Video state as the BIOS keeps it.
uint8_t current_video_mode();
uint32_t text_memory_linear();   // B800:0000, or B000:0000 in mode 7
bool adapter_is_mono_display();  // MDA and the mono variants
bool adapter_has_ega_bios();     // EGA, MCGA, VGA
