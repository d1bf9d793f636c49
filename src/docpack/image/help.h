// The help text that docpack writes into each viewer beside the document: which file it is
// (the HELP.DOC of docpack's own installation or build tree by default, another one with
// --help-file FILE, none with --no-help-file), read and checked against the help area; and the
// help area itself, encoded, decoded and found in a viewer file by its marker.
//
// Kept apart from the document's areas so that any output docpack makes (a viewer, or a page
// that carries the help beside the document) chooses and reads the help the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the command line asked for.
struct HelpChoice {
  std::string file;   // --help-file FILE; empty: the default
  bool none = false;  // --no-help-file
};

// The help text chosen, ready to write. `path` is empty when there is none.
struct HelpText {
  std::string path;
  std::vector<uint8_t> bytes;
};

// The HELP.DOC that docpack carries by default: share/HELP.DOC beside docpack in the build tree,
// else the installation's data directory relative to docpack's own directory; empty when
// neither exists.
std::string default_help_path();

// Resolves the choice and reads the file; the text must fit the help area. With --no-help-file,
// or no default file, `help` comes back empty. False with a one-line problem naming the file.
bool load_help_text(const HelpChoice& choice, HelpText& help, std::string& problem);

// The help area's bytes for a text that fits it (length word, text, zero fill).
std::vector<uint8_t> encode_help_area(const std::vector<uint8_t>& text);
// The text in a help area's bytes; false when its length word runs past the area.
bool decode_help_area(const std::vector<uint8_t>& area, std::vector<uint8_t>& text, std::string& problem);

// Where the help area starts in a viewer file: its marker exactly once. `found` is false, with
// no problem, when the file has no help area at all.
bool find_help_area(const std::vector<uint8_t>& image, const std::string& name, bool& found, size_t& at,
                    std::string& problem);

// One line for --check and --extract: "help: FILE, N of 8,190 bytes" or "help: none".
std::string help_report(const HelpText& help);
