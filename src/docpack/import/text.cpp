// Plain text into a document: every line as it stands, with whatever the source format would
// read as markup made literal, tabs kept and a form feed alone on its line a page break; or,
// with `wrap`, each paragraph re-flowed to the screen. Lines that match the `sections` pattern
// start sections.
#include <regex>

#include "doc/document.h"
#include "docpack/encode/encode.h"
#include "docpack/import/import.h"
#include "docpack/import/info.h"
#include "docpack/import/writer.h"

namespace {

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_blank_char(char32_t c) { return c == ' ' || c == '\t'; }

bool blank_line(const std::u32string& l) {
  for (char32_t c : l)
    if (!is_blank_char(c) && c != 0x0C) return false;
  return true;
}

size_t indent_of(const std::u32string& l) {
  size_t n = 0;
  for (char32_t c : l) {
    if (c == ' ')
      ++n;
    else if (c == '\t')
      n += 8 - n % 8;
    else
      break;
  }
  return n;
}

}  // namespace

void import_text(std::string_view input, const std::string& file, const ImportOptions& options,
                 ImportedSource& result) {
  ImportWriter w(file, result);
  DocumentSettings settings;
  settings.title = Setting{base_name(file), 0};
  apply_settings(w, settings, options, 0);

  std::optional<std::regex> pattern;
  if (!options.sections.empty()) {
    try {
      pattern.emplace(options.sections, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
      w.error(0, 0, "--sections \"" + options.sections + "\" is not a pattern: " + e.what());
    }
  }

  if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  std::vector<std::u32string> lines;
  std::vector<std::string> raw_lines;
  for (size_t at = 0; at < input.size();) {
    size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    std::string_view raw = input.substr(at, end - at);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    int bad = 0;  // each bad byte is told where it is shown
    lines.push_back(decode_lenient(raw, bad));
    raw_lines.emplace_back(raw);
    at = end + 1;
  }

  // Only a line that fits a document line is matched: the pattern's matcher recurses along the
  // text it reads, and a line of a hundred thousand characters would end docpack there.
  auto starts_section = [&](size_t i) {
    return pattern && !blank_line(lines[i]) && lines[i].size() <= max_decoded_chars &&
           std::regex_search(raw_lines[i], *pattern);
  };
  // The first paragraph, for the information screen (its warnings are told where it is shown).
  std::string first_paragraph;
  int first_paragraph_line = 0;
  {
    size_t i = 0;
    while (i < lines.size() && (blank_line(lines[i]) || starts_section(i))) ++i;
    const size_t warnings_before = result.warnings.size(), stand_ins_before = result.stand_ins;
    Cells words;
    for (size_t k = i;
         k < lines.size() && k < i + max_info_lines * 2 && !blank_line(lines[k]) && !starts_section(k); ++k) {
      if (!words.empty()) words.push_back({' ', 0});
      w.add_text(words, lines[k], 0, int(k) + 1, 1);
    }
    result.warnings.resize(warnings_before);
    result.stand_ins = stand_ins_before;
    first_paragraph = cells_text(words);
    first_paragraph_line = int(i) + 1;
  }

  for (size_t i = 0; i < lines.size();) {
    const int line_no = int(i) + 1;
    const std::u32string& l = lines[i];
    if (!l.empty() && blank_line(l) && l.find(0x0C) != std::u32string::npos) {
      w.page(line_no);
      ++i;
      continue;
    }
    if (starts_section(i)) {
      Cells cells;
      w.add_text(cells, l, strong_style, line_no, 1, true);
      std::string entry = cells_text(cells);
      for (char& c : entry)
        if (uint8_t(c) == tab_byte || uint8_t(c) == form_feed_byte) c = ' ';
      const size_t a = entry.find_first_not_of(' '), b = entry.find_last_not_of(' ');
      entry = a == std::string::npos ? std::string() : entry.substr(a, b - a + 1);
      if (w.section(entry, line_no)) {
        w.text(cells, line_no);
        ++i;
        continue;
      }
    }
    if (!options.wrap || blank_line(l)) {
      Cells cells;
      w.add_text(cells, l, 0, line_no, 1, true);
      w.text(cells, line_no);
      ++i;
      continue;
    }
    // A paragraph: the lines up to a blank line (or a section's line), re-flowed with the
    // first line's indent and the second's for the rest.
    size_t end = i + 1;
    while (end < lines.size() && !blank_line(lines[end]) && !starts_section(end)) ++end;
    const size_t first_indent = indent_of(l);
    const size_t rest_indent = end > i + 1 ? indent_of(lines[i + 1]) : first_indent;
    Cells words;
    for (size_t k = i; k < end; ++k) {
      if (!words.empty()) words.push_back({' ', 0});
      w.add_text(words, lines[k], 0, int(k) + 1, 1);
    }
    const size_t width = size_t(w.width);
    auto room = [&](size_t indent) { return width > indent + 10 ? width - indent : 10; };
    const size_t indent = std::min<size_t>(std::max(first_indent, rest_indent), max_decoded_chars - 2);
    const std::vector<Cells> wrapped =
        wrap_cells(words, room(first_indent), room(rest_indent), max_decoded_chars - 1 - indent);
    for (size_t k = 0; k < wrapped.size(); ++k) {
      Cells out(k == 0 ? first_indent : rest_indent, Cell{' ', 0});
      out.insert(out.end(), wrapped[k].begin(), wrapped[k].end());
      w.text(out, line_no);
    }
    i = end;
  }
  add_info_from_text(w, options, first_paragraph, first_paragraph_line);
  w.finish();
}
