// Setting terminfo up for the terminal on standard output. Kept apart: <term.h> defines
// capability names (lines, columns, ...) as macros that clash with ordinary identifiers, so it
// comes after every other header here.
#include "platform/terminal/screen_writer.h"

#include <unistd.h>

#include <curses.h>
#include <term.h>

bool setup_terminfo() {
  int err = 0;
  return setupterm(nullptr, STDOUT_FILENO, &err) == OK;
}
