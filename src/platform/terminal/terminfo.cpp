// Setting terminfo up for the terminal on standard output. Kept apart: <term.h> defines
// capability names (lines, columns, ...) as macros that clash with ordinary identifiers, so it
// comes after every other header here.
#include "platform/terminal/screen_writer.h"

#include <unistd.h>

#include <string>

#include <curses.h>
#include <term.h>

namespace {

std::string* padding_sink = nullptr;
int put_padded(int c) {
  padding_sink->push_back(char(c));
  return c;
}

}  // namespace

std::string terminfo_padded(const std::string& s) {
  if (s.find("$<") == std::string::npos) return s;
  if (cur_term != nullptr) {
    // tputs decides, by the description's flow control and the line speed, whether padding
    // becomes pad characters or nothing; either way the "$<..>" itself never goes out.
    std::string out;
    padding_sink = &out;
    tputs(s.c_str(), 1, put_padded);
    padding_sink = nullptr;
    return out;
  }
  // No terminal set up (tests of strings alone): the padding is dropped as on a terminal with
  // flow control.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t close = s.compare(i, 2, "$<") == 0 ? s.find('>', i) : std::string::npos;
    if (close != std::string::npos) {
      i = close;
      continue;
    }
    out += s[i];
  }
  return out;
}

bool setup_terminfo() { return setup_terminfo_named(nullptr); }

bool setup_terminfo_named(const char* name) {
  // A description set up before is let go: setupterm does not free the one it replaces.
  if (cur_term != nullptr) del_curterm(cur_term);
  int err = 0;
  return setupterm(name, STDOUT_FILENO, &err) == OK;
}
