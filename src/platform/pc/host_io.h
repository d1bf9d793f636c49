// Output that goes to the host's standard output (or error) rather than onto the emulated
// screen: the few messages the program prints before it ends without a screen of its own, or
// says why it ends. While the terminal
// is taken over, such text is held and printed once the terminal is back as it was found. And
// the program's own pages that a run need not keep in memory.
#pragma once

#include <string>
#include <string_view>

struct HostIoState {
  bool holding = false;    // the terminal shows the emulated screen: text waits
  std::string held;        // text written while holding, in the order written
  std::string held_error;  // the same for standard error, printed after it
};
extern HostIoState host_io;
void reset_host_io();

// Writes the text to standard output as it stands and flushes it, or holds it for later.
void write_standard_output(std::string_view text);
// The same for standard error: a message on why the program ends, seen once the terminal is
// back as it was found.
void write_standard_error(std::string_view text);
// From now on text is held (the terminal layer calls this when it takes the terminal over).
void hold_standard_output();
// Prints what was held and stops holding (the terminal layer calls this once it is restored).
void release_standard_output();

// Lets go of the pages wholly inside an object of the program's initialised data that are in
// memory: the kernel maps a file's pages around a fault 64 KiB at a time, so the loader's and
// the run time's first touches of the data beside a large object bring much of it in. The pages
// come back from the file as they are read. Only for data not written before the call (a page
// written later becomes the program's own copy).
void keep_own_data_out_of_memory(const volatile void* object, size_t bytes);
// The same for the tables that unwind the stack when an exception is thrown: the viewer throws
// none, and they would come in with the read-only data beside them. A throw reads them back.
void keep_unwind_tables_out_of_memory();

// The directory the running program's file is in, with its trailing '/'; empty where the host
// cannot tell.
std::string program_directory();
