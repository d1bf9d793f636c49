// Output that goes to the host's standard output rather than onto the emulated screen: the few
// messages the program prints before it ends without a screen of its own.
#pragma once

#include <string_view>

// Writes the text to standard output as it stands and flushes it.
void write_standard_output(std::string_view text);
