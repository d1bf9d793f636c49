// docpack's input forms besides its own source format: Markdown and plain text. Each is turned
// into a document source, which the one source reader then checks and codes, so that every
// form meets the same checks and limits. Warnings and errors name the input's own lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docpack/files/files.h"
#include "docpack/source/source.h"

enum class InputForm { source, markdown, text, man };

// "source", "markdown" (or "md"), "text", "man"; false for any other name. A manual page is
// formatted by man first (man.h), and its text read as plain text with its headings as sections.
bool input_form_named(std::string_view name, InputForm& form);
// By the file's extension: .md and .markdown are Markdown, .txt and .text plain text, the rest
// the source format.
InputForm input_form_for_path(std::string_view path);
const char* input_form_name(InputForm form);

// The largest input of each form that a document can come from: a larger file is refused
// before it is read (docpack_import.cpp tells how each bound follows from the areas).
FileLimit input_limit(InputForm form);

// A package as its own files name it (--info-from DIR), UTF-8; empty when none is given.
struct PackageInfo {
  std::string name, version;
  std::string file;  // the file that named it
};

// Settings given on the command line; they take the place of the same settings in a Markdown
// file's front matter. Text values are UTF-8.
struct ImportOptions {
  std::optional<std::string> title;
  std::vector<std::string> subtitles;  // the header rows above the section menu
  std::vector<std::string> info;       // the information screen
  std::optional<std::string> colour_scheme, left_margin, output_rights;
  std::vector<int> section_levels;  // Markdown: heading levels that start sections; empty: 1 and 2
  bool wrap = false;                // text: re-flow paragraphs to the screen
  bool keep_badges = false;         // Markdown: show badges and lines of image links too
  std::string sections;             // text: lines matching this pattern start sections
  PackageInfo package;              // names the information screen when nothing else fills it
};

// "1,2,3" or "1-3" (levels 1 to 6). False when the text is neither.
bool parse_section_levels(std::string_view text, std::vector<int>& levels);

// What an import made: the document source with, for each of its lines, the input line it came
// from (0 for settings of the command line), and what the import found.
struct ImportedSource {
  std::string source;
  std::vector<int> origin;
  std::vector<SourceProblem> warnings;
  std::vector<SourceProblem> errors;
  size_t stand_ins = 0;  // characters shown by a stand-in: not warnings
  size_t sections = 0;
  bool refused = false;  // the input was refused whole (see `errors`), and no source was made
};

void import_markdown(std::string_view input, const std::string& file, const ImportOptions& options,
                     ImportedSource& result);
void import_text(std::string_view input, const std::string& file, const ImportOptions& options,
                 ImportedSource& result);
// `input` is a manual page as man shows it: its header and footer lines are left out (the
// header's name, "LS(1)", is the title), and each heading at the left edge starts a section.
void import_man(std::string_view input, const std::string& file, const ImportOptions& options,
                ImportedSource& result);

// Reading an input of any form into a document: the import, then the source reader, whose
// problems are moved to the input's lines. With `strict`, warnings are errors. False when
// there is any error; `doc` is then unspecified.
struct LoadReport {
  InputForm form = InputForm::source;
  std::vector<SourceProblem> warnings;
  std::vector<SourceProblem> errors;
  size_t stand_ins = 0;
  std::string source;  // the document source that was read (the input itself for that form)
};
bool read_input_document(std::string_view input, const std::string& file, InputForm form,
                         const ImportOptions& options, bool strict, PackedDocument& doc, LoadReport& report);
