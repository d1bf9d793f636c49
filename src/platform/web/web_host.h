// The web page as a host of the emulated PC: the page's presenter draws text memory and the
// cursor on a canvas, its key events arrive here as BIOS keystrokes, files that the program
// writes are offered as downloads, print jobs as a download and as text for the browser's print
// dialog. Built with Emscripten only.
//
// Every wait of the program (for a key, a pause) yields to the browser's event loop through
// Asyncify: the wait is an awaited promise in the page that a key event, a resize or the
// timeout settles, and the program's stack is unwound and rewound around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int web_min_rows = 20;
constexpr int web_idle_wait_ms = 250;  // longest wait in one idle call before looking again
constexpr int web_poll_yield_ms = 40;  // long work lets the page in this often
// Where LPT1's jobs collect in the page's file system until they are offered.
constexpr const char* web_printer_path = "/dev/shm/lpt1";

struct WebHostState {
  bool started = false;
  bool ended = false;
  uint64_t last_yield_ms = 0;              // when long work last let the page in
  std::vector<std::string> written_files;  // closed after writing; offered at the next idle
  // What the program says its screen shows (a JSON object), given to the page with each
  // presentation for its reading of the screen; the program's entry code installs it.
  std::string (*describe_screen)() = nullptr;
};
extern WebHostState web_host;

// A program's start in the page: the machine reset to the page's height, the host hooks
// installed, the DOS side (with the given parameters) and the console set up.
void start_pc_in_page(const std::vector<std::string>& parameters);

// The document's title for the page's title bar (code page 437 text).
void set_page_title(const std::string& title);

// A line for the reader in the page's notice bar, outside the PC's screen.
void show_page_notice(const std::string& text);

// UTF-8 text as a JSON string, quoted, appended to out.
void append_json_string(std::string& out, const std::string& utf8);

// The line the page's address names for the reading to begin at (#L123), or 0.
int start_line_of_page();

// Brings the page up to date with text memory and the cursor now.
void present_page();
