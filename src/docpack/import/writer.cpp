// Cells, wrapping, and the writing of an imported document as a document source.
#include "docpack/import/writer.h"

#include <algorithm>

#include "doc/document.h"
#include "docpack/encode/encode.h"
#include "docpack/import/chars.h"
#include "docpack/import/scripts.h"

namespace {

// The source form of one text line: "{{" for a brace, "{@}" for a leading "@", the highlights
// as markup, and a zero-width return to normal before a line that would start with a
// run-program tag or the screen-only prefix.
std::string source_line_of(const Cells& cells) {
  std::string out;
  if (cells.size() >= 2 && cells[0].byte == '[' && cells[1].byte == 'X') out = "{/1}";
  if (cells.size() >= 3 && cells[0].byte == '-' && cells[1].byte == 'C' && cells[2].byte == '-') out = "{/1}";
  uint8_t style = 0;
  for (const Cell& c : cells) {
    if (c.style != style) {
      if (style) out += "{/" + std::to_string(style) + "}";
      if (c.style) out += "{" + std::to_string(c.style) + "}";
      style = c.style;
    }
    if (c.byte == '{')
      out += "{{";
    else if (c.byte == '@' && out.empty())
      out += "{@}";
    else if (c.byte == tab_byte)
      out += "\t";
    else if (c.byte == form_feed_byte)
      out += "{ff}";
    else if (c.byte == 0xFF)
      out += "{xFF}";
    else
      append_utf8(out, cp437_unicode[c.byte]);
  }
  if (style) out += "{/" + std::to_string(style) + "}";
  return out;
}

size_t byte_width(uint8_t b) { return b == tab_byte ? 8 : 1; }

}  // namespace

size_t cells_width(const Cells& cells) {
  size_t n = 0;
  for (const Cell& c : cells) n += c.style == hard_break ? 0 : byte_width(c.byte);
  return n;
}

Cells plain_cells(std::string_view cp437, uint8_t style) {
  Cells out;
  for (char c : cp437) out.push_back({uint8_t(c), style});
  return out;
}

std::string cells_text(const Cells& cells) {
  std::string out;
  for (const Cell& c : cells)
    if (c.style != hard_break) out.push_back(char(c.byte));
  return out;
}

namespace {

// The characters of a document line taken so far: each column, and each highlight switch,
// counting the switch that would end the highlight last switched on.
struct StoredCount {
  size_t chars = 0;  // without that last switch
  uint8_t style = 0;
  void add(const Cell& c) {
    if (c.style == hard_break) return;
    if (c.style != style) chars += (style ? 1 : 0) + (c.style ? 1 : 0);
    style = c.style;
    chars += byte_width(c.byte);
  }
  size_t total() const { return chars + (style ? 1 : 0); }
};

StoredCount stored_count(const Cells& cells) {
  StoredCount n;
  for (const Cell& c : cells) n.add(c);
  return n;
}

// A word of the cells [begin, end) that is a web address: it holds "://", or starts with "www."
// after any opening brackets and quotes.
bool is_address(const Cells& cells, size_t begin, size_t end) {
  std::string word;
  for (size_t k = begin; k < end; ++k) word.push_back(char(cells[k].byte));
  const size_t lead = word.find_first_not_of("(<[\"'");
  return word.find("://") != std::string::npos ||
         (lead != std::string::npos && word.compare(lead, 4, "www.") == 0);
}

// Where an address too long for a document line may go on in the next.
constexpr std::string_view address_breaks = "/?&#";

}  // namespace

size_t stored_width(const Cells& cells) { return stored_count(cells).total(); }

std::vector<Cells> wrap_cells(const Cells& cells, size_t first_width, size_t width, size_t long_width) {
  std::vector<Cells> lines;
  Cells line;
  size_t used = 0;
  bool started = false;  // a line is open (it may still be empty after a hard break)
  auto limit = [&] { return std::max<size_t>(1, lines.empty() ? first_width : width); };
  auto long_limit = [&] { return std::max(limit(), long_width); };
  auto close = [&] {
    lines.push_back(line);
    line.clear();
    used = 0;
    started = false;
  };
  auto append = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      line.push_back(cells[k]);
      used += byte_width(cells[k].byte);
    }
    started = true;
  };
  // Whether the cells [from, to) fit the long limit after `prefix`.
  auto fits_long = [&](StoredCount prefix, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) prefix.add(cells[k]);
    return prefix.total() <= long_limit();
  };
  // An address from the line's end on, in pieces that end after a break where it must.
  auto place_address = [&](size_t from, size_t to) {
    while (from < to) {
      StoredCount n = stored_count(line);
      size_t stop = from, after_break = 0;
      for (; stop < to; ++stop) {
        StoredCount next = n;
        next.add(cells[stop]);
        if (next.total() > long_limit()) break;
        n = next;
        if (address_breaks.find(char(cells[stop].byte)) != std::string_view::npos) after_break = stop + 1;
      }
      if (stop == to) {
        append(from, to);
        return;
      }
      if (after_break > from) {
        append(from, after_break);
        from = after_break;
      } else if (!line.empty()) {
        // No break fits beside what the line holds: the next line has more room.
      } else {
        // No break at all within a whole line: cut, marked.
        const size_t piece = std::max<size_t>(stop - from, 2) - 1;
        append(from, from + piece);
        line.push_back({word_cut_mark, cells[from + piece - 1].style});
        ++used;
        from += piece;
      }
      close();
    }
  };
  size_t i = 0;
  while (i < cells.size()) {
    if (cells[i].style == hard_break) {
      close();
      started = true;
      ++i;
      continue;
    }
    if (cells[i].byte == ' ') {
      ++i;
      continue;
    }
    // The word from i, and the blank before it (taken in its own style when the word joins a line).
    const Cell blank = i > 0 && cells[i - 1].byte == ' ' ? cells[i - 1] : Cell{' ', 0};
    size_t end = i;
    size_t word = 0;
    while (end < cells.size() && cells[end].byte != ' ' && cells[end].style != hard_break)
      word += byte_width(cells[end++].byte);
    const bool address = is_address(cells, i, end);
    if (used > 0) {
      const bool fits_here = used + 1 + word <= limit();
      // An address wider than any line stays where it starts, unless a line of its own keeps it
      // whole where this one cannot.
      const bool stays = address && used < limit() && word > std::max<size_t>(1, width) &&
                         (fits_long(stored_count(line), i - 1, end) || !fits_long({}, i, end));
      if (!fits_here && !stays) close();
    }
    if (used > 0) {
      line.push_back(blank);
      ++used;
    }
    if (used + word <= limit()) {
      append(i, end);
    } else if (address) {
      place_address(i, end);
    } else {
      // A word wider than the line: pieces that fill it, each marked as going on.
      for (size_t k = i, rest = word; k < end;) {
        if (used + rest <= limit()) {
          append(k, end);
          break;
        }
        const bool marked = limit() >= 2;
        size_t m = k;
        for (size_t room = limit() - (marked ? 1 : 0);
             m < end && (m == k || used + byte_width(cells[m].byte) <= room); ++m) {
          append(m, m + 1);
          rest -= byte_width(cells[m].byte);
        }
        if (marked) {
          line.push_back({word_cut_mark, cells[m - 1].style});
          ++used;
        }
        close();
        k = m;
      }
    }
    i = end;
  }
  if (started || !line.empty()) lines.push_back(line);
  return lines;
}

TableLines layout_table(const std::vector<TableRow>& rows, const std::string& align, size_t room,
                        size_t line_max) {
  const size_t columns = align.size();
  TableLines out;
  std::vector<size_t> widths(columns, 1), longest_word(columns, 1);
  // Each highlighted run of a cell takes up to two characters of a document line beside its
  // text, whatever lines the cell wraps to.
  size_t switches = 0;
  for (const TableRow& r : rows) {
    size_t row_switches = 0;
    for (size_t c = 0; c < columns; ++c) {
      const Cells& cell = r.cells[c];
      widths[c] = std::max(widths[c], cells_width(cell));
      for (size_t k = 0, run = 0; k < cell.size(); ++k) {
        run = cell[k].byte == ' ' ? 0 : run + byte_width(cell[k].byte);
        longest_word[c] = std::max(longest_word[c], run);
        if (cell[k].style && (k == 0 || cell[k - 1].style != cell[k].style)) row_switches += 2;
      }
    }
    switches = std::max(switches, row_switches);
  }
  line_max = line_max > switches ? line_max - switches : 0;
  auto total = [&](const std::vector<size_t>& w) {
    size_t t = 3 * columns + 1;
    for (size_t wd : w) t += wd;
    return t;
  };
  // The widest columns narrowed until the table is `target` wide, none below `floor`.
  auto narrow = [&](size_t target, const std::vector<size_t>& floor) {
    while (total(widths) > target) {
      size_t widest = columns;
      for (size_t c = 0; c < columns; ++c)
        if (widths[c] > floor[c] && (widest == columns || widths[c] > widths[widest])) widest = c;
      if (widest == columns) return;
      --widths[widest];
    }
  };
  if (total(longest_word) <= room) {
    narrow(room, longest_word);
  } else {
    narrow(line_max, longest_word);
    if (total(widths) > line_max) {
      narrow(line_max, std::vector<size_t>(columns, 1));
      out.words_cut = true;
    }
  }

  auto emit = [&](Cells cells, int line) { out.lines.push_back({std::move(cells), line}); };
  auto border = [&](uint8_t left, uint8_t fill, uint8_t join, uint8_t right, int line) {
    Cells cells{{left, 0}};
    for (size_t c = 0; c < columns; ++c) {
      cells.insert(cells.end(), widths[c] + 2, Cell{fill, 0});
      cells.push_back({c + 1 < columns ? join : right, 0});
    }
    emit(cells, line);
  };
  std::vector<std::vector<std::vector<Cells>>> wrapped(rows.size());
  bool tall_rows = false;  // a row of the body takes more than one line
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < columns; ++c) {
      wrapped[r].push_back(wrap_cells(rows[r].cells[c], widths[c], widths[c], widths[c]));
      tall_rows = tall_rows || (!rows[r].header && wrapped[r].back().size() > 1);
    }
  }
  const int first_line = rows.empty() ? 0 : rows.front().line;
  border(0xDA, box_horizontal, 0xC2, 0xBF, first_line);
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t height = 1;
    for (const std::vector<Cells>& cell : wrapped[r]) height = std::max(height, cell.size());
    for (size_t h = 0; h < height; ++h) {
      Cells line{{box_vertical, 0}};
      for (size_t c = 0; c < columns; ++c) {
        const Cells text = h < wrapped[r][c].size() ? wrapped[r][c][h] : Cells{};
        const size_t pad = widths[c] - std::min(widths[c], cells_width(text));
        const size_t before = align[c] == 'r' ? pad : align[c] == 'c' ? pad / 2 : 0;
        line.push_back({' ', 0});
        line.insert(line.end(), before, Cell{' ', 0});
        line.insert(line.end(), text.begin(), text.end());
        line.insert(line.end(), pad - before, Cell{' ', 0});
        line.push_back({' ', 0});
        line.push_back({box_vertical, 0});
      }
      emit(line, rows[r].line);
    }
    if (r + 1 == rows.size()) break;
    if (rows[r].header)
      border(0xC6, 0xCD, 0xD8, 0xB5, rows[r].line);  // "╞═╪═╡"
    else if (tall_rows)
      border(0xC3, box_horizontal, 0xC5, 0xB4, rows[r].line);  // "├─┼─┤"
  }
  border(0xC0, box_horizontal, 0xC1, 0xD9, rows.empty() ? first_line : rows.back().line);
  return out;
}

std::string cut_on_word(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  if (max <= 3) return text.substr(0, max);
  std::string kept = text.substr(0, max - 3);
  const size_t blank = kept.rfind(' ');
  if (blank != std::string::npos && blank >= kept.size() / 2) kept.resize(blank);
  while (!kept.empty() &&
         (kept.back() == ' ' || kept.back() == ',' || kept.back() == ':' || kept.back() == ';'))
    kept.pop_back();
  return kept + "...";
}

std::u32string decode_lenient(std::string_view bytes, int& bad_column) {
  bad_column = 0;
  std::u32string out;
  while (!bytes.empty()) {
    const Utf8Line part = decode_utf8(bytes);
    if (!part.bad_column) {
      out += part.chars;
      break;
    }
    // decode_utf8 stops at the first malformed sequence: keep what came before it and go on
    // after its lead byte.
    const std::u32string good = part.chars;
    std::string prefix;
    for (char32_t c : good) append_utf8(prefix, c);
    out += good;
    if (!bad_column) bad_column = int(out.size()) + 1;
    out.push_back(0xFFFD);
    bytes.remove_prefix(prefix.size() + 1);
    while (!bytes.empty() && (uint8_t(bytes[0]) & 0xC0) == 0x80) bytes.remove_prefix(1);
  }
  return out;
}

void ImportWriter::warn(int line, int column, const std::string& message) {
  result->warnings.push_back({file, line, column, message});
}

void ImportWriter::error(int line, int column, const std::string& message) {
  result->errors.push_back({file, line, column, message});
}

void ImportWriter::add_text(Cells& out, std::u32string_view text, uint8_t style, int line, int column,
                            bool keep_tabs) {
  std::u32string chars(text);
  compose_marks(chars);
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == '\t') {
      out.push_back({keep_tabs ? tab_byte : uint8_t(' '), style});
      continue;
    }
    if (c == 0x0C) {
      out.push_back({form_feed_byte, style});
      continue;
    }
    const CharForm form = import_char_form(c);
    if (starts_latin_run(chars, i)) {
      i = add_latin_run(out, chars, i, style, line, column) - 1;
      continue;
    }
    if (form.fate == CharFate::unknown) {
      // A run of such characters (a word of another script, say) is one warning.
      size_t end = i + 1;
      while (end < chars.size() && import_char_form(chars[end]).fate == CharFate::unknown) ++end;
      std::string shown;
      for (size_t k = i; k < end; ++k)
        if (chars[k] >= 0x20 && chars[k] != 0xFFFD) append_utf8(shown, chars[k]);
      const std::string what = (shown.empty() ? "" : "\"" + shown + "\" ") + "(" + unicode_name(c) +
                               (end - i > 1 ? " and " + std::to_string(end - i - 1) + " more" : "") + ")";
      const std::string shown_as = end - i > 1 ? " are shown as \"?\"" : " is shown as \"?\"";
      if (c == 0xFFFD)
        warn(line, column + int(i), "a malformed UTF-8 sequence is shown as \"?\"");
      else if (c < 0x20 || c == 0x7F)
        warn(line, column + int(i), "control character " + unicode_name(c) + " is shown as \"?\"");
      else if (cp437_from_unicode(c) >= 0 && end - i == 1)
        warn(line, column + int(i),
             what + " would be read as a colour switch or a line's end in a text line, and" + shown_as);
      else
        warn(line, column + int(i),
             what + (end - i > 1 ? " have" : " has") + " no form in code page 437 and" + shown_as);
      out.insert(out.end(), end - i, Cell{'?', style});
      i = end - 1;
      continue;
    }
    if (form.fate == CharFate::stand_in) ++result->stand_ins;
    for (char b : form.bytes) out.push_back({uint8_t(b), style});
  }
}

std::string ImportWriter::plain(std::u32string_view text, int line, int column) {
  Cells cells;
  add_text(cells, text, 0, line, column);
  return cells_text(cells);
}

void ImportWriter::set_title(const std::string& cp437, int line) {
  title = cp437;
  title_line = line;
  title_set = true;
  if (title.size() > max_title_chars) {
    title = cut_on_word(title, max_title_chars);
    warn(line, 0,
         "the title is cut to " + std::to_string(max_title_chars) + " characters: \"" + title + "\"");
  }
}

namespace {

// Adds `cp437` to a list of at most `max_count` strings of `max_chars`, cutting it at a word, or
// leaves it out; either with a warning.
void add_limited(ImportWriter& w, std::vector<std::pair<std::string, int>>& list, const std::string& cp437,
                 int line, size_t max_count, size_t max_chars, const std::string& where,
                 const std::string& what) {
  if (list.size() >= max_count) {
    w.warn(line, 0,
           where + " has room for " + std::to_string(max_count) + " " + what + "s; this one is left out");
    return;
  }
  std::string s = cp437;
  if (s.size() > max_chars) {
    s = cut_on_word(s, max_chars);
    w.warn(line, 0, "the " + what + " is cut to " + std::to_string(max_chars) + " characters");
  }
  list.push_back({s, line});
}

}  // namespace

void ImportWriter::add_header(const std::string& cp437, int line) {
  add_limited(*this, headers, cp437, line, max_header_lines, max_header_chars, "the section menu",
              "header row");
}

void ImportWriter::add_info(const std::string& cp437, int line) {
  add_limited(*this, info, cp437, line, max_info_lines, max_info_chars, "the information screen",
              "information line");
}

void ImportWriter::text(const Cells& cells, int origin) {
  // A document line holds 255 characters at most, each highlight switch counted, room kept for
  // the switch that ends the line's highlight and for a return to normal in front of a line that
  // may need one: a longer one goes on in the next line.
  Cells piece;
  StoredCount used;
  bool cut = false;
  for (const Cell& c : cells) {
    if (c.style == hard_break) continue;
    StoredCount next = used;
    next.add(c);
    const bool may_need_front = !piece.empty() && (piece[0].byte == '[' || piece[0].byte == '-');
    if (next.total() + (may_need_front ? 1 : 0) > max_decoded_chars) {
      lines_.push_back({source_line_of(piece), origin});
      piece.clear();
      used = {};
      cut = true;
    }
    used.add(c);
    piece.push_back(c);
  }
  if (cut)
    warn(origin, 0,
         "the line is longer than the " + std::to_string(max_decoded_chars) +
             " characters that a document line may hold, and goes on in the next line");
  lines_.push_back({source_line_of(piece), origin});
  last_blank_ = piece.empty();
}

bool ImportWriter::section(const std::string& entry, int origin) {
  return section_at(lines_.size(), entry, origin);
}

bool ImportWriter::section_in_front(const std::string& entry, int origin) {
  return section_at(0, entry, origin);
}

bool ImportWriter::section_at(size_t line_index, const std::string& entry, int origin) {
  if (sections_ >= max_sections) {
    if (sections_ == max_sections)
      warn(origin, 0,
           "the document has room for " + std::to_string(max_sections) +
               " sections; this heading and the later ones do not start one");
    ++sections_;
    return false;
  }
  ++sections_;
  lines_.insert(lines_.begin() + std::ptrdiff_t(line_index),
                {"@section " + source_string(cut_on_word(entry, max_menu_chars)), origin});
  if (line_index + 1 == lines_.size()) last_blank_ = true;  // the section line is the last
  return true;
}

void ImportWriter::page(int origin) {
  lines_.push_back({"@page", origin});
  last_blank_ = true;
}

bool ImportWriter::last_is_blank() const { return last_blank_; }

void ImportWriter::finish() {
  std::string& out = result->source;
  std::vector<int>& origin = result->origin;
  auto put = [&](const std::string& line, int from) {
    out += line;
    out += '\n';
    origin.push_back(from);
  };
  if (title_set) put("@title " + source_string(title), title_line);
  // Without header rows of its own, the section menu is headed by the title.
  if (headers.empty() && !title.empty()) put("@header " + source_string(title), title_line);
  for (const auto& [h, line] : headers) put("@header " + source_string(h), line);
  for (const auto& [s, line] : info) put("@info " + source_string(s), line);
  for (const auto& [s, line] : raw_settings) put(s, line);
  if (left_margin) put("@left-margin " + std::to_string(left_margin), left_margin_line);
  const size_t shown = std::min<size_t>(sections_, max_sections);
  if (shown > max_menu_entries) {
    put("@menu-count " + std::to_string(max_menu_entries), 0);
    warn(0, 0,
         "the section menu has room for " + std::to_string(max_menu_entries) + " entries: the last " +
             std::to_string(shown - max_menu_entries) + " sections have none");
  }
  result->sections = shown;
  for (const Line& l : lines_) put(l.source, l.origin);
}

namespace {

std::optional<Setting> given(const std::optional<std::string>& option,
                             const std::optional<Setting>& from_file) {
  if (option) return Setting{*option, 0};
  return from_file;
}

std::vector<Setting> given_list(const std::vector<std::string>& option,
                                const std::vector<Setting>& from_file) {
  if (option.empty()) return from_file;
  std::vector<Setting> out;
  for (const std::string& s : option) out.push_back({s, 0});
  return out;
}

}  // namespace

void apply_settings(ImportWriter& w, const DocumentSettings& from_file, const ImportOptions& options,
                    int default_margin) {
  auto cp437 = [&](const Setting& s) {
    int bad = 0;
    return w.plain(decode_lenient(s.value, bad), s.line, 0);
  };
  if (const auto title = given(options.title, from_file.title)) w.set_title(cp437(*title), title->line);
  for (const Setting& s : given_list(options.subtitles, from_file.subtitles)) w.add_header(cp437(s), s.line);
  for (const Setting& s : given_list(options.info, from_file.info)) w.add_info(cp437(s), s.line);
  if (const auto scheme = given(options.colour_scheme, from_file.colour_scheme))
    w.raw_settings.push_back({"@colour-scheme " + scheme->value, scheme->line});
  if (const auto rights = given(options.output_rights, from_file.output_rights))
    w.raw_settings.push_back({"@output " + rights->value, rights->line});
  w.left_margin = default_margin;
  if (const auto margin = given(options.left_margin, from_file.left_margin)) {
    const std::string& v = margin->value;
    const bool digits = !v.empty() && v.size() <= 2 &&
                        std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(v) > 79) {
      w.error(margin->line, 0, "the left margin must be a whole number from 0 to 79, not \"" + v + "\"");
    } else {
      w.left_margin = std::stoi(v);
      w.left_margin_line = margin->line;
    }
  }
  w.width = screen_columns - w.left_margin;
}
