// docpack's document source: a UTF-8 text that a person writes, with "@" directives for the
// document's settings, sections and pictures and "{...}" markup inside lines (described for
// authors in docs/document-format.md). This unit reads a source into a PackedDocument, checking
// every limit of the two areas, and names colours both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docpack/encode/encode.h"

// Where and why a source was refused. `line` and `column` are 1-based (column in characters);
// 0 where they do not apply.
struct SourceProblem {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
};
// "file:line:column: message", leaving out what is 0.
std::string format_problem(const SourceProblem& problem);

// Reads the source text `source` (named `file_name` in messages) into `doc`. Returns false with
// `problems` holding every problem found (in source order, at most max_source_problems) when the
// source breaks the format or a limit; `doc` is then unspecified.
constexpr size_t max_source_problems = 50;
bool parse_source(std::string_view source, const std::string& file_name, PackedDocument& doc,
                  std::vector<SourceProblem>& problems);
// The same, with `warnings` holding what the viewer will refuse although the document builds
// (a run-program tag that cannot reach its program whole), in source order.
bool parse_source(std::string_view source, const std::string& file_name, PackedDocument& doc,
                  std::vector<SourceProblem>& problems, std::vector<SourceProblem>& warnings);
// The same, giving the first problem only.
bool parse_source(std::string_view source, const std::string& file_name, PackedDocument& doc,
                  SourceProblem& problem);

// Colours as a source writes them: "yellow on blue", "white" (on black), or a hex attribute
// "1E" / "0x1E". False when the text is none of these.
bool parse_colour(std::string_view text, uint8_t& attr);
// The name form of an attribute, "yellow on blue".
std::string colour_name(uint8_t attr);

// The source form of a string field (title, header, menu entry, information line): escapes for
// what a source line cannot hold as itself, and quotes when the edges are blanks.
std::string source_string(const std::string& cp437);

// What `docpack --check` prints: lines and sections against their limits, the bytes used of
// each area, and what the letter groups saved.
std::string size_report(const PackedDocument& doc, const std::string& file_name);
// A character as messages name it: "U+" and at least four hex digits ("U+00E9", "U+1F600").
std::string unicode_name(char32_t ch);
