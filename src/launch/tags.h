// Run-program tags on the page: recognising them, the reader's choice among the tag lines of
// the page, and the tag grammar that splits a tag into program name, arguments and options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TagState {
  bool SkipPause = false;    // "-P": no pause after a successful run
  bool NoSwap = false;       // "-S": run with the viewer left in memory
  uint16_t highlighted = 0;  // while the reader chooses among the page's tags: the line highlighted
};
extern TagState tags;
void reset_tags();

enum class TagStep : uint8_t { forward, backward };

// A line of the document whose decoded text begins "[X" and is a well-formed tag (a ":" after
// the option slots and a "]" from the second character after it); run lines never are.
bool IsTagLine(uint16_t line);

// The X command: offers the tag lines of the page, runs the chosen one (RunExecTag), and
// redraws the status rows and the page.
void SelectRunTag();

// Moves the highlight to the next (or previous) tag line of the page, wrapping at its bounds.
// Only called while the page holds at least two tag lines.
void StepTagSelection(uint16_t& line, TagStep direction);

// Queues the keys with which the reader runs tag line `line` of the page: from the key loop, X,
// and where the page offers a choice, Down from its first tag to this one and Enter; while the
// choice is open, Down from the highlighted tag to this one and Enter. False, and nothing
// queued, when the page shows no tag line there.
bool queue_keys_for_tag(uint16_t line);

// Splits a tag line into program name (upper case) and argument text, and sets SkipPause and
// NoSwap. A malformed tag gives an empty name and empty arguments.
void ParseExecTag(std::string_view tag_line, std::string& program, std::string& arguments);

// Whether a decoded line is a well-formed tag, and where its command text lies (0-based
// start and length); the grammar that ParseExecTag applies.
bool split_tag(std::string_view text, size_t& command_start, size_t& command_length, bool& skip_pause,
               bool& no_swap);
