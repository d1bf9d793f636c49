// Plain text into a document: every line as it stands, with whatever the source format would
// read as markup made literal, tabs kept and a form feed alone on its line a page break; or,
// with `wrap`, each paragraph re-flowed to the screen, headings in capitals and option tags kept
// apart. Lines that match the `sections` pattern start sections; in a manual page as man shows
// it, so does every heading at the left edge.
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

std::u32string_view without_indent(const std::u32string& l) {
  size_t a = 0;
  while (a < l.size() && is_blank_char(l[a])) ++a;
  return std::u32string_view(l).substr(a);
}

bool lower_ascii(char32_t c) { return c >= 'a' && c <= 'z'; }
bool upper_ascii(char32_t c) { return c >= 'A' && c <= 'Z'; }

// A heading in capitals, as manual pages and many plain text files have them: "DESCRIPTION",
// "SEE ALSO", "3. TERMS AND CONDITIONS".
bool capital_heading(const std::u32string& l) {
  std::u32string_view t = without_indent(l);
  while (!t.empty() && is_blank_char(t.back())) t.remove_suffix(1);
  if (t.empty() || t.size() > 60) return false;
  size_t letters = 0;
  for (char32_t c : t) {
    if (lower_ascii(c)) return false;
    if (upper_ascii(c)) ++letters;
  }
  return letters >= 2 && (upper_ascii(t[0]) || (t[0] >= '0' && t[0] <= '9'));
}

// A line that starts with an option's tag: "-a, --all", "--width=N", "-x   text".
bool option_tag(const std::u32string& l) {
  const std::u32string_view t = without_indent(l);
  if (t.size() < 2 || t[0] != '-') return false;
  const char32_t c = t[1] == '-' && t.size() > 2 ? t[2] : t[1];
  return lower_ascii(c) || upper_ascii(c) || (c >= '0' && c <= '9') || c == '?' || c == '#' || c == '@';
}

// An option's tag alone on its line, its text under it: no run of blanks before more words.
bool lone_option_tag(const std::u32string& l) {
  const std::u32string_view t = without_indent(l);
  if (!option_tag(l) || t.size() > 50) return false;
  for (size_t i = 1; i < t.size(); ++i)
    if (is_blank_char(t[i]) && is_blank_char(t[i - 1]) && i + 1 < t.size() && !is_blank_char(t[i + 1]))
      return false;
  return true;
}

// Whether --wrap keeps line k apart from line k - 1 of a paragraph: a heading in capitals, and
// an option's tag, stand on their own; a tag's text under it starts afresh.
bool breaks_before(const std::vector<std::u32string>& lines, size_t k) {
  const std::u32string& l = lines[k];
  const std::u32string& before = lines[k - 1];
  return capital_heading(l) || option_tag(l) || capital_heading(before) ||
         (lone_option_tag(before) && indent_of(l) > indent_of(before));
}

// The words of a line, blank-separated.
std::vector<std::u32string_view> words_of(const std::u32string& l) {
  std::vector<std::u32string_view> out;
  for (size_t at = 0; at < l.size();) {
    while (at < l.size() && is_blank_char(l[at])) ++at;
    size_t end = at;
    while (end < l.size() && !is_blank_char(l[end])) ++end;
    if (end > at) out.push_back(std::u32string_view(l).substr(at, end - at));
    at = end;
  }
  return out;
}

// A manual page's header ("LS(1)  User Commands  LS(1)") and footer ("GNU coreutils 9.1
// September 2022  LS(1)"): the lines that start, and end, with the page's name. Blanked, and
// the name returned; empty when the text has no such header.
std::u32string man_header(std::vector<std::u32string>& lines) {
  size_t first = 0, last = lines.size();
  while (first < lines.size() && blank_line(lines[first])) ++first;
  while (last > first + 1 && blank_line(lines[last - 1])) --last;
  if (first >= lines.size()) return {};
  const std::vector<std::u32string_view> head = words_of(lines[first]);
  if (head.size() < 2 || head.front() != head.back() || head.front().find('(') == std::u32string_view::npos)
    return {};
  const std::u32string name(head.front());
  lines[first].clear();
  if (last > first + 1) {
    const std::vector<std::u32string_view> foot = words_of(lines[last - 1]);
    if (!foot.empty() && foot.back() == name) lines[last - 1].clear();
  }
  return name;
}

void import_lines(std::string_view input, const std::string& file, const ImportOptions& options,
                  ImportedSource& result, bool man) {
  ImportWriter w(file, result);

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
  DocumentSettings settings;
  settings.title = Setting{base_name(file), 0};
  if (man) {
    const std::u32string name = man_header(lines);
    if (!name.empty()) {
      std::string utf8;
      for (char32_t c : name) append_utf8(utf8, c);
      settings.title = Setting{utf8, 1};
    }
  }
  apply_settings(w, settings, options, 0);

  // Only a line that fits a document line is matched: the pattern's matcher recurses along the
  // text it reads, and a line of a hundred thousand characters would end docpack there.
  // In a manual page, a heading is a line at the left edge.
  auto starts_section = [&](size_t i) {
    if (blank_line(lines[i]) || lines[i].size() > max_decoded_chars) return false;
    if (man && !is_blank_char(lines[i][0])) return true;
    return pattern && std::regex_search(raw_lines[i], *pattern);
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

  // A manual page's blank lines around its header and footer show nothing.
  size_t text_end = lines.size();
  while (man && text_end > 0 && blank_line(lines[text_end - 1])) --text_end;
  for (size_t i = 0; i < lines.size();) {
    const int line_no = int(i) + 1;
    const std::u32string& l = lines[i];
    if (man && blank_line(l) && (i >= text_end || (w.section_count() == 0 && w.last_is_blank()))) {
      ++i;
      continue;
    }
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
    // A paragraph: the lines up to a blank line (or a section's line, a heading, an option's
    // tag), re-flowed with the first line's indent and the second's for the rest. A word
    // hyphenated at a line's end is joined again ("speci-" "fied").
    size_t end = i + 1;
    while (end < lines.size() && !blank_line(lines[end]) && !starts_section(end) &&
           !breaks_before(lines, end))
      ++end;
    size_t first_indent = indent_of(l);
    size_t rest_indent = end > i + 1 ? indent_of(lines[i + 1]) : first_indent;
    // An option's tag with its text after a gap, the text's later lines under that text (as
    // manual pages set "-l     use a long listing format"): the tag and gap stay as they are.
    Cells lead;
    size_t text_from = 0;  // of the first line
    if (option_tag(l) && !lone_option_tag(l)) {
      const size_t gap = l.find(U"  ", l.size() - without_indent(l).size());
      const size_t after = gap == std::u32string::npos ? gap : l.find_first_not_of(U" \t", gap);
      if (after != std::u32string::npos && l.find('\t') == std::u32string::npos &&
          (end == i + 1 || rest_indent == after)) {
        w.add_text(lead, std::u32string_view(l).substr(0, after), 0, line_no, 1);
        text_from = after;
        first_indent = rest_indent = after;
      }
    }
    Cells words;
    for (size_t k = i; k < end; ++k) {
      const std::u32string_view text =
          k == i && text_from ? std::u32string_view(lines[k]).substr(text_from) : without_indent(lines[k]);
      const bool hyphenated = words.size() >= 2 && words.back().byte == '-' &&
                              lower_ascii(words[words.size() - 2].byte) && !text.empty() &&
                              lower_ascii(text[0]);
      if (hyphenated)
        words.pop_back();
      else if (!words.empty())
        words.push_back({' ', 0});
      w.add_text(words, text, 0, int(k) + 1, int(lines[k].size() - text.size()) + 1);
    }
    const size_t width = size_t(w.width);
    auto room = [&](size_t indent) { return width > indent + 10 ? width - indent : 10; };
    const size_t indent = std::min<size_t>(std::max(first_indent, rest_indent), max_decoded_chars - 2);
    const std::vector<Cells> wrapped =
        wrap_cells(words, room(first_indent), room(rest_indent), max_decoded_chars - 1 - indent);
    for (size_t k = 0; k < wrapped.size(); ++k) {
      Cells out = k == 0 && !lead.empty() ? lead : Cells(k == 0 ? first_indent : rest_indent, Cell{' ', 0});
      out.insert(out.end(), wrapped[k].begin(), wrapped[k].end());
      w.text(out, line_no);
    }
    i = end;
  }
  add_info_from_text(w, options, first_paragraph, first_paragraph_line);
  w.finish();
}

}  // namespace

void import_text(std::string_view input, const std::string& file, const ImportOptions& options,
                 ImportedSource& result) {
  import_lines(input, file, options, result, false);
}

void import_man(std::string_view input, const std::string& file, const ImportOptions& options,
                ImportedSource& result) {
  import_lines(input, file, options, result, true);
}
