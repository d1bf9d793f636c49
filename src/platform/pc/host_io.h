// Output that goes to the host's standard output rather than onto the emulated screen: the few
// messages the program prints before it ends without a screen of its own. While the terminal
// is taken over, such text is held and printed once the terminal is back as it was found.
#pragma once

#include <string>
#include <string_view>

struct HostIoState {
  bool holding = false;  // the terminal shows the emulated screen: text waits
  std::string held;      // text written while holding, in the order written
};
extern HostIoState host_io;
void reset_host_io();

// Writes the text to standard output as it stands and flushes it, or holds it for later.
void write_standard_output(std::string_view text);
// From now on text is held (the terminal layer calls this when it takes the terminal over).
void hold_standard_output();
// Prints what was held and stops holding (the terminal layer calls this once it is restored).
void release_standard_output();
