// The emulated PC: address space, video BIOS per adapter, equipment list, keyboard BIOS,
// idle call, clock, the CGA status and mode-control ports, and the interrupt dispatch that
// the DOS, EMS and printer emulations plug into.
#include "platform/pc/machine.h"
#include "platform/pc/function_numbers.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Aligned so that expanded memory can map its 16 KiB windows over the page frame.
alignas(16384) std::array<uint8_t, address_space_bytes> address_space{};
MachineState machine;

namespace {

// Handlers of services implemented in other files of the platform (DOS, EMS, printer).
// Wiring, not state: reset_machine keeps them.
std::array<InterruptHandler, 256> installed_handlers;
std::vector<MachineService> idle_services;
std::vector<MachineService> end_services;

void add_service(std::vector<MachineService>& services, MachineService service) {
  if (std::find(services.begin(), services.end(), service) == services.end()) services.push_back(service);
}

// Read by the fatal-signal handler: a fixed table, each entry written before the count that
// makes it visible.
FatalSignalService fatal_signal_services[fatal_signal_service_max] = {};
volatile sig_atomic_t fatal_signal_service_count = 0;

// Whether the address space may hold anything but zeros: false until the first reset.
bool address_space_used = false;

struct AdapterName {
  const char* name;
  AdapterKind kind;
};
constexpr AdapterName adapter_names[] = {
    {"vga", AdapterKind::vga},   {"vga-mono", AdapterKind::vga_mono},
    {"ega", AdapterKind::ega},   {"ega-mono", AdapterKind::ega_mono},
    {"mcga", AdapterKind::mcga}, {"mcga-mono", AdapterKind::mcga_mono},
    {"cga", AdapterKind::cga},   {"mda", AdapterKind::mda},
};

bool is_vga() { return machine.adapter == AdapterKind::vga || machine.adapter == AdapterKind::vga_mono; }
bool is_ega() { return machine.adapter == AdapterKind::ega || machine.adapter == AdapterKind::ega_mono; }
bool is_mcga() { return machine.adapter == AdapterKind::mcga || machine.adapter == AdapterKind::mcga_mono; }

// Adapters whose display can only show the monochrome text mode.
bool mode7_only() {
  return machine.adapter == AdapterKind::mda || machine.adapter == AdapterKind::ega_mono ||
         machine.adapter == AdapterKind::vga_mono;
}

uint8_t display_combination_code() {
  switch (machine.adapter) {
    case AdapterKind::vga: return 0x08;
    case AdapterKind::vga_mono: return 0x07;
    case AdapterKind::mcga: return 0x0C;
    case AdapterKind::mcga_mono: return 0x0B;
    default: return 0x00;
  }
}

uint8_t rows_byte() { return machine.keeps_rows_byte ? uint8_t(machine.text_rows - 1) : 0; }

void clear_text_memory(uint32_t base) {
  // One blank in light grey, then the cells written so far copied after themselves.
  uint8_t* const cells = &address_space[base];
  constexpr size_t bytes = size_t(2 * max_text_rows * text_columns);
  cells[0] = ' ';
  cells[1] = 0x07;
  for (size_t done = 2; done < bytes;) {
    const size_t n = std::min(done, bytes - done);
    std::memcpy(cells + done, cells, n);
    done += n;
  }
}

void set_video_mode(uint8_t requested) {
  const bool keep_memory = (requested & 0x80) != 0;
  uint8_t mode = requested & 0x7F;
  if (mode7_only()) {
    if (mode <= 3 || mode == 7) mode = 7;
  } else if (mode == 7) {
    mode = 3;  // a colour adapter has no monochrome text mode
  }
  poke_byte(bda_video_mode, mode);
  poke_word(bda_columns, (mode == 0 || mode == 1) ? 40 : 80);
  for (int page = 0; page < 8; ++page) poke_word(bda_cursor_pos + 2 * page, 0);
  poke_word(bda_cursor_shape, mode == 7 ? 0x0B0C : 0x0607);
  poke_byte(bda_active_page, 0);
  poke_word(bda_crtc_port, mode == 7 ? 0x3B4 : 0x3D4);
  poke_byte(bda_mode_control, mode == 2 ? 0x2D : 0x29);
  poke_byte(bda_rows_minus_one, rows_byte());
  machine.blink_enabled = true;
  if (!keep_memory) clear_text_memory(text_memory_linear());
}

void video_bios(RegisterRecord& r) {
  switch (r.ah()) {
    case 0x00: set_video_mode(r.al()); break;
    case 0x01: poke_word(bda_cursor_shape, r.cx); break;
    case 0x02: {
      const uint8_t page = r.bh() & 7;
      poke_word(bda_cursor_pos + 2 * page, uint16_t((r.dh() << 8) | r.dl()));
      break;
    }
    case 0x03: {
      const uint8_t page = r.bh() & 7;
      r.dx = peek_word(bda_cursor_pos + 2 * page);
      r.cx = peek_word(bda_cursor_shape);
      break;
    }
    case 0x0F:
      r.set_al(peek_byte(bda_video_mode));
      r.set_ah(uint8_t(peek_word(bda_columns)));
      r.set_bh(peek_byte(bda_active_page));
      break;
    case 0x10:
      if (r.al() == 0x03 && adapter_has_ega_bios()) {
        if (r.bl() == 0) machine.blink_enabled = false;
        if (r.bl() == 1) machine.blink_enabled = true;
      }
      break;
    case 0x11:
      // Character generator: the emulated display keeps the terminal's rows whatever font
      // is loaded, so loading one changes nothing that can be seen.
      break;
    case 0x12:
      if (r.bl() == 0x10 && (is_ega() || is_vga())) {
        r.set_bh(current_video_mode() == 7 ? 1 : 0);
        r.set_bl(3);  // 256 KiB
        r.cx = current_video_mode() == 7 ? 0x000B : 0x0009;
      } else if (r.bl() == 0x32 && (is_vga() || is_mcga())) {
        r.set_al(0x12);
      }
      break;
    case 0x1A:
      if (r.al() == 0x00 && (is_vga() || is_mcga())) {
        r.set_al(0x1A);
        r.set_bl(display_combination_code());
        r.set_bh(0);
      }
      break;
    case 0x1C:
      if (is_vga() && r.al() == 0x00) {
        r.set_al(0x1C);
        r.bx = 4;
      }
      break;
    default: break;
  }
}

void keyboard_bios(RegisterRecord& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10: {
      while (!key_available()) {
        if (machine.on_starved) {
          machine.on_starved();
        } else {
          std::fputs("docview: keyboard input ended\n", stderr);
          if (machine.on_exit)
            machine.on_exit(255);
          else
            std::exit(255);
        }
      }
      const BiosKeystroke k = take_key();
      r.ax = uint16_t((k.scan << 8) | k.ascii);
      break;
    }
    case 0x01:
    case 0x11:
      if (key_available()) {
        const BiosKeystroke& k = machine.keys.front();
        r.ax = uint16_t((k.scan << 8) | k.ascii);
        r.flags = uint16_t(r.flags & ~0x40);
      } else {
        r.flags = uint16_t(r.flags | 0x40);  // zero flag: no key
      }
      break;
    case 0x02: r.set_al(0); break;
    default: break;
  }
}

void clock_bios(RegisterRecord& r) {
  if (r.ah() != 0x00) return;
  // 18.2 ticks a second since midnight of the emulated clock's day.
  const uint64_t ticks = (machine.clock_ms % 86'400'000ULL) * 1193180ULL / 65536ULL / 1000ULL;
  r.cx = uint16_t(ticks >> 16);
  r.dx = uint16_t(ticks);
  r.set_al(0);
}

uint8_t status_port() {
  // A retrace cycle by read count: a short horizontal retrace every 16 reads and a vertical
  // retrace every 320, so that any loop that waits for one ends.
  const uint32_t n = machine.status_port_reads++;
  const bool horizontal = (n % 16) >= 12;
  const bool vertical = (n / 16) % 20 == 19;
  return uint8_t((horizontal || vertical ? 0x01 : 0x00) | (vertical ? 0x08 : 0x00));
}

}  // namespace

bool parse_adapter_name(const std::string& name, AdapterKind& kind) {
  for (const AdapterName& a : adapter_names) {
    if (name == a.name) {
      kind = a.kind;
      return true;
    }
  }
  return false;
}

uint8_t peek_byte(uint32_t linear) { return address_space[linear & (address_space_bytes - 1)]; }
void poke_byte(uint32_t linear, uint8_t value) { address_space[linear & (address_space_bytes - 1)] = value; }
uint16_t peek_word(uint32_t linear) { return uint16_t(peek_byte(linear) | (peek_byte(linear + 1) << 8)); }
void poke_word(uint32_t linear, uint16_t value) {
  poke_byte(linear, uint8_t(value));
  poke_byte(linear + 1, uint8_t(value >> 8));
}
uint8_t* memory_at(uint32_t linear) { return address_space.data() + (linear & (address_space_bytes - 1)); }

void reset_machine(AdapterKind adapter, int text_rows) {
  // The address space starts zeroed, as static storage; clearing it again at the program's own
  // start would only fault in a mebibyte of pages that the program never uses.
  if (address_space_used) address_space.fill(0);
  address_space_used = true;
  machine = MachineState{};
  machine.adapter = adapter;
  machine.text_rows = text_rows < 1 ? 1 : (text_rows > max_text_rows ? max_text_rows : text_rows);
  const bool mono = adapter == AdapterKind::mda;
  // Equipment word: bits 4-5 give the initial video mode (11b monochrome, 10b 80-column colour).
  poke_word(
      bda_equipment,
      uint16_t(0x0021 |
               (mono || adapter == AdapterKind::ega_mono || adapter == AdapterKind::vga_mono ? 0x30 : 0x20)));
  set_video_mode(mode7_only() ? 7 : 3);
}

void set_text_rows(int rows) {
  machine.text_rows = rows < 1 ? 1 : (rows > max_text_rows ? max_text_rows : rows);
  poke_byte(bda_rows_minus_one, rows_byte());
}

void set_interrupt_handler(uint8_t number, InterruptHandler handler) { installed_handlers[number] = handler; }

void add_idle_service(MachineService service) { add_service(idle_services, service); }
void add_end_service(MachineService service) { add_service(end_services, service); }

void add_fatal_signal_service(FatalSignalService service) {
  const int n = fatal_signal_service_count;
  for (int i = 0; i < n; ++i)
    if (fatal_signal_services[i] == service) return;
  if (n == fatal_signal_service_max) std::abort();  // a fixed table: more services need a larger one
  fatal_signal_services[n] = service;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fatal_signal_service_count = n + 1;
}

void run_fatal_signal_services(int sig) {
  const int n = fatal_signal_service_count;
  for (int i = 0; i < n; ++i) fatal_signal_services[i](sig);
}

void end_machine(int code) {
  for (MachineService service : end_services) service();
  if (machine.on_exit) machine.on_exit(code);
  std::exit(code);
}

void CallInterrupt(uint8_t number, RegisterRecord& regs) {
  if (installed_handlers[number]) {
    installed_handlers[number](regs);
    return;
  }
  switch (number) {
    case 0x10: video_bios(regs); break;
    case 0x11: regs.ax = peek_word(bda_equipment); break;
    case 0x16: keyboard_bios(regs); break;
    case 0x1A: clock_bios(regs); break;
    case 0x28:
      for (MachineService service : idle_services) service();
      ++machine.idle_calls;
      if (machine.on_idle) {
        machine.on_idle();
      } else if (machine.keys.empty() && machine.on_starved) {
        machine.on_starved();  // headless: no key can arrive while the program idles
      }
      if (machine.resized && machine.on_resized) machine.on_resized();
      break;
    default: break;
  }
}

void CallDos(RegisterRecord& regs) { CallInterrupt(dos_interrupt_number, regs); }

uint8_t port_in(uint16_t port) {
  if (port == 0x3DA && machine.adapter != AdapterKind::mda) return status_port();
  if (port == 0x3BA && machine.adapter == AdapterKind::mda) return status_port();
  return 0xFF;
}

void port_out(uint16_t port, uint8_t value) {
  if (port == 0x3D8 && machine.adapter == AdapterKind::cga) {
    poke_byte(bda_mode_control, value);
    machine.blink_enabled = (value & 0x20) != 0;
  }
}

void disable_interrupts() { ++machine.interrupts_off; }
void enable_interrupts() {
  if (machine.interrupts_off == 0) {
    machine.interrupts_left_off = true;  // unbalanced: recorded for the tests
    return;
  }
  --machine.interrupts_off;
}

void push_key(uint8_t ascii, uint8_t scan) { machine.keys.push_back({ascii, scan}); }
void push_text(const std::string& text) {
  for (char c : text) push_key(uint8_t(c), 0);
}
void push_extended(uint8_t scan) { push_key(0, scan); }

bool key_available() {
  if (machine.keys.empty() && machine.on_poll) machine.on_poll();
  if (machine.resized && machine.on_resized) machine.on_resized();
  return !machine.keys.empty();
}

BiosKeystroke take_key() {
  const BiosKeystroke k = machine.keys.front();
  machine.keys.pop_front();
  return k;
}

uint8_t current_video_mode() { return peek_byte(bda_video_mode); }
uint32_t text_memory_linear() {
  return linear_address(current_video_mode() == 7 ? mono_text_segment : colour_text_segment, 0);
}
bool adapter_is_mono_display() {
  return machine.adapter == AdapterKind::mda || machine.adapter == AdapterKind::ega_mono ||
         machine.adapter == AdapterKind::vga_mono || machine.adapter == AdapterKind::mcga_mono;
}
bool adapter_has_ega_bios() { return is_ega() || is_vga() || is_mcga(); }
