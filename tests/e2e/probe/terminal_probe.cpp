// The terminal probe: a small program on the emulated PC that shows the terminal layer at work
// without the viewer. It draws every code page 437 glyph and every attribute byte, logs each
// BIOS keystroke it reads (to the file named by PROBE_LOG, one "A:61/1E" or "X:48" a line), and
// acts on a few control keys:
//   Ctrl-Q  end (exit code 0)            Ctrl-X  run a child program, then "Press any key ..."
//   Ctrl-B  blink on or off (int 10h)    Ctrl-R  cursor shown at column 5 of row 24, or hidden
//   Ctrl-T  a 300 ms pause               Ctrl-W  long work polling the keyboard until Esc
//   Ctrl-K  a crash (abort)
// It starts like docview: same settings, same terminal checks, same hooks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "platform/terminal/terminal.h"

namespace {

struct ProbeState {
  bool cursor_shown = false;
  std::string last_key = "none";
  std::string log_path;
};
ProbeState probe;

void put(int x, int y, uint8_t attr, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const uint32_t a = text_memory_linear() + uint32_t((y - 1) * 160 + (x - 1 + int(i)) * 2);
    poke_byte(a, uint8_t(s[i]));
    poke_byte(a + 1, attr);
  }
}

void set_cursor_shape(uint16_t shape) {
  RegisterRecord r;
  r.ax = 0x0100;
  r.cx = shape;
  CallInterrupt(0x10, r);
}

void place_cursor(int x, int y) {
  RegisterRecord r;
  r.ax = 0x0200;
  r.dx = uint16_t(((y - 1) << 8) | (x - 1));
  CallInterrupt(0x10, r);
}

void draw() {
  const int rows = console_screen_rows();
  console.window_bottom = rows;
  console.ConsoleAttr = 0x07;
  ClearWindow();
  char buf[96];
  std::snprintf(buf, sizeof buf, "terminal probe  rows=%d  blink=%s", rows,
                machine.blink_enabled ? "on" : "off");
  put(1, 1, 0x70, std::string(buf) + std::string(80 - std::string(buf).size(), ' '));
  for (int r = 0; r < 4; ++r) {
    std::string s;
    for (int c = 0; c < 64; ++c) s += char(r * 64 + c);
    put(1, 2 + r, 0x07, s);
  }
  for (int hi = 0; hi < 16 && 7 + hi < rows - 1; ++hi) {
    for (int lo = 0; lo < 16; ++lo) {
      std::snprintf(buf, sizeof buf, "%02X", hi * 16 + lo);
      put(1 + lo * 5, 7 + hi, uint8_t(hi * 16 + lo), buf);
    }
  }
  put(1, rows - 1, 0x07, "Last key: " + probe.last_key + "   ");
  std::snprintf(buf, sizeof buf, "Last row %d", rows);
  put(1, rows, 0x1F, buf);
  if (probe.cursor_shown) {
    set_cursor_shape(0x0607);
    place_cursor(5, rows - 1);
  } else {
    set_cursor_shape(0x2000);
  }
}

std::string key_text(const BiosKeystroke& k) {
  char buf[16];
  if (k.ascii == 0)
    std::snprintf(buf, sizeof buf, "X:%02X", k.scan);
  else
    std::snprintf(buf, sizeof buf, "A:%02X/%02X", k.ascii, k.scan);
  return buf;
}

void log_key(const std::string& k) {
  probe.last_key = k;
  put(1, console_screen_rows() - 1, 0x07, "Last key: " + k + "   ");
  if (probe.log_path.empty()) return;
  if (FILE* f = std::fopen(probe.log_path.c_str(), "a")) {
    std::fprintf(f, "%s\n", k.c_str());
    std::fclose(f);
  }
}

// Waits for a key as GetKey does: the idle call, then the keyboard check (which acts on a
// Ctrl-Break), then the BIOS read.
BiosKeystroke wait_key() {
  for (;;) {
    if (machine.resized) {
      machine.resized = false;
      draw();
    }
    RegisterRecord idle;
    CallInterrupt(0x28, idle);
    if (KeyWaiting()) break;
  }
  RegisterRecord r;
  r.ax = 0x0000;
  CallInterrupt(0x16, r);
  return {r.al(), r.ah()};
}

void run_child() {
  console.ConsoleAttr = 0x07;
  ClearWindow();
  ConsoleOut("Executing sh\r\n");
  RunChild("/bin/sh", "-c \"echo child-output-line; echo second-child-line\"");
  const int rows = console_screen_rows();
  const std::string prompt = "Press any key to return to text viewer";
  put(41 - int(prompt.size()) / 2, rows - 1, 0x0F, prompt);
  set_cursor_shape(0x2000);
  log_key(key_text(wait_key()));
  draw();
}

void long_work() {
  const int rows = console_screen_rows();
  for (int i = 1;; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Working %d   ", i / 1000);
    put(40, rows - 1, 0x07, buf);
    if (KeyWaiting()) {
      RegisterRecord r;
      r.ax = 0x0000;
      CallInterrupt(0x16, r);
      if (r.al() == 27) break;
    }
  }
  put(40, rows - 1, 0x07, "Work stopped     ");
}

}  // namespace

int main(int argc, char** argv) {
  std::string message;
  if (!start_pc_on_terminal(std::vector<std::string>(argv + 1, argv + argc), message)) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  if (const char* p = std::getenv("PROBE_LOG")) probe.log_path = p;
  draw();
  for (;;) {
    const BiosKeystroke k = wait_key();
    log_key(key_text(k));
    switch (k.ascii) {
      case 0x11: EndProgram(0);
      case 0x18: run_child(); break;
      case 0x02: {
        RegisterRecord r;
        r.ax = 0x1003;
        r.bx = machine.blink_enabled ? 0 : 1;
        CallInterrupt(0x10, r);
        draw();
        break;
      }
      case 0x12:
        probe.cursor_shown = !probe.cursor_shown;
        draw();
        break;
      case 0x14:
        Pause(300);
        put(40, console_screen_rows() - 1, 0x07, "Paused   ");
        break;
      case 0x17: long_work(); break;
      case 0x0B: std::abort();
      default: break;
    }
  }
}
