// The input forms, the settings that every importer shares, and the reading of any form into a
// document through the one source reader.
#include "docpack/import/import.h"

#include <algorithm>

#include "doc/document.h"

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool input_form_named(std::string_view name, InputForm& form) {
  const std::string n = lower(name);
  if (n == "source" || n == "dvs")
    form = InputForm::source;
  else if (n == "markdown" || n == "md")
    form = InputForm::markdown;
  else if (n == "text" || n == "txt" || n == "plain")
    form = InputForm::text;
  else if (n == "man")
    form = InputForm::man;
  else
    return false;
  return true;
}

InputForm input_form_for_path(std::string_view path) {
  const std::string p = lower(path);
  for (std::string_view ext : {".md", ".markdown", ".mdown", ".mkd"})
    if (ends_with(p, ext)) return InputForm::markdown;
  for (std::string_view ext : {".txt", ".text"})
    if (ends_with(p, ext)) return InputForm::text;
  return InputForm::source;
}

const char* input_form_name(InputForm form) {
  switch (form) {
    case InputForm::markdown: return "Markdown";
    case InputForm::text: return "plain text";
    case InputForm::man: return "a manual page";
    default: return "document source";
  }
}

// A document line comes from one source line, or from a picture row and its map row, of at
// most 255 characters. Spelt the costliest way ({xHH} for every cell, a map key of 4 bytes of
// UTF-8 for each) the two take 2,297 bytes; 4 KiB for each of the 16,800 lines leaves room for
// comments and directives besides.
constexpr size_t max_source_bytes = size_t(max_lines) * 4096;
// A byte of DocText stands for at most 6 characters (the longest letter group) and a character
// comes from at most 4 bytes of UTF-8: 24 bytes of input for each of DocText's 64,512 bytes.
// 64 of them leave room for what an import drops: markup, raw HTML and comments, link
// definitions and image addresses in Markdown, blanks that --wrap takes out of plain text.
constexpr size_t max_import_bytes = doc_text_bytes * 64;

FileLimit input_limit(InputForm form) {
  switch (form) {
    case InputForm::markdown: return {max_import_bytes, "more than any document's Markdown can be"};
    case InputForm::text: return {max_import_bytes, "more than any document's plain text can be"};
    case InputForm::man: return {max_import_bytes, "more than any document's manual page can be"};
    default: return {max_source_bytes, "more than any document's source can be"};
  }
}

bool parse_section_levels(std::string_view text, std::vector<int>& levels) {
  levels.clear();
  auto level = [](char c) { return c >= '1' && c <= '6' ? c - '0' : 0; };
  if (text.size() == 3 && text[1] == '-' && level(text[0]) && level(text[2]) &&
      level(text[0]) <= level(text[2])) {
    for (int l = level(text[0]); l <= level(text[2]); ++l) levels.push_back(l);
    return true;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 2 == 1) {
      if (text[i] != ',') return false;
    } else if (!level(text[i])) {
      return false;
    } else {
      levels.push_back(level(text[i]));
    }
  }
  return !levels.empty() && text.size() % 2 == 1;
}

bool read_input_document(std::string_view input, const std::string& file, InputForm form,
                         const ImportOptions& options, bool strict, PackedDocument& doc, LoadReport& report) {
  report = LoadReport{};
  report.form = form;
  ImportedSource imported;
  if (form == InputForm::source) {
    imported.source.assign(input);
  } else {
    if (form == InputForm::markdown)
      import_markdown(input, file, options, imported);
    else if (form == InputForm::man)
      import_man(input, file, options, imported);
    else
      import_text(input, file, options, imported);
  }
  report.stand_ins = imported.stand_ins;
  report.warnings = imported.warnings;
  report.errors = imported.errors;
  std::vector<SourceProblem> problems, warnings;
  // A line of the made source points to the input line it came from.
  auto to_input = [&](SourceProblem p) {
    if (form != InputForm::source) {
      p.line =
          p.line > 0 && size_t(p.line) <= imported.origin.size() ? imported.origin[size_t(p.line) - 1] : 0;
      p.column = 0;
    }
    return p;
  };
  if (!imported.refused && !parse_source(imported.source, file, doc, problems, warnings))
    for (const SourceProblem& p : problems) report.errors.push_back(to_input(p));
  for (const SourceProblem& w : warnings) report.warnings.push_back(to_input(w));
  std::stable_sort(report.warnings.begin(), report.warnings.end(),
                   [](const SourceProblem& a, const SourceProblem& b) { return a.line < b.line; });
  if (strict) {
    for (SourceProblem w : report.warnings) {
      w.message += " (an error with --strict)";
      report.errors.push_back(w);
    }
    std::stable_sort(report.errors.begin(), report.errors.end(),
                     [](const SourceProblem& a, const SourceProblem& b) { return a.line < b.line; });
  }
  report.source = std::move(imported.source);
  return report.errors.empty();
}
