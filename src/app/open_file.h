// docview FILE: the docview program shows a file named on its command line, or a document given
// on standard input, as docpack would pack it (Markdown, plain text or a document source), in
// place of the manual it carries. Only a viewer marked for it (embedded_opens_files) does this;
// every other viewer shows its own document alone.
#pragma once

#include <string>
#include <vector>

// Whether the command line or standard input may ask for a file at all: arguments, or a pipe
// or a file on standard input while standard output is a terminal. One look at standard input
// when there are no arguments, so that the start on the carried document costs nothing more.
bool file_may_be_asked(int argc);

enum class FileOpened {
  no_file,  // nothing asked for a file: the carried document, `parameters` as given
  shown,    // the file's areas are read and take the place of the carried ones
  failed,   // `message` says why, in whole lines
};

// Reads the command line of the docview program: the options for reading a file (--from,
// --section-levels, --sections, --wrap, --keep-badges), the file (or - for standard input) and
// a colour scheme after it. A file's areas come from the docpack beside the running program
// (docpack FILE --areas -o -) through a pipe into memory; nothing is written to disk. Standard
// input, once read, is put back to the terminal (/dev/tty), which the keys then come from.
// `parameters` is what the viewer gets: the colour scheme, if one was given.
FileOpened open_file_from_command_line(int argc, char** argv, std::vector<std::string>& parameters,
                                       std::string& message);
