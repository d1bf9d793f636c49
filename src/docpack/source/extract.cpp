// Writing a PackedDocument as source: the settings as directives, sections and page breaks,
// text lines with their markup, and runs of picture rows as pictures with a colour map.
#include "docpack/source/extract.h"

#include <algorithm>
#include <map>

#include "doc/decode.h"
#include "docpack/source/source.h"

namespace {

// Map keys that a source line can hold as themselves and that no map row can confuse: no blank,
// no brace, no "@" (which would start a directive at the front of a row). Past these, letters of
// Latin Extended, enough for every attribute.
constexpr std::string_view ascii_keys =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-./:;<=>?^_|~()[]',`\\\"";

char32_t map_key(size_t k) {
  return k < ascii_keys.size() ? char32_t(ascii_keys[k]) : char32_t(0x100 + (k - ascii_keys.size()));
}

std::string hex2(uint8_t v) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[v >> 4], digits[v & 15]};
}

struct Cell {
  uint8_t attr;
  uint8_t ch;
};

struct Row {
  bool fixed;  // an AttrRunLine; else a RunLine, in the scheme's normal colour
  std::vector<Cell> cells;
  size_t line = 0;  // the document line it came from
};

// The source as it is written, with the document line that each source line says (0 for the
// settings and the lines that only frame a picture), so that a refusal can name the line.
struct SourceOut {
  std::string text;
  std::vector<size_t> origin;
  void add(const std::string& line, size_t doc_line = 0) {
    text += line;
    text += '\n';
    origin.push_back(doc_line);
  }
};

void directive(SourceOut& out, const std::string& name, const std::string& value) {
  out.add("@" + name + (value.empty() ? "" : " " + value));
}

std::string text_line_source(const std::string& text) {
  std::string out;
  std::vector<int> open;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = uint8_t(text[i]);
    int on = 0, off = 0;
    for (int h = 1; h <= 3; ++h) {
      if (b == highlight_on[size_t(h)]) on = h;
      if (b == highlight_off[size_t(h)]) off = h;
    }
    if (on) {
      out += "{" + std::to_string(on) + "}";
      if (std::find(open.begin(), open.end(), on) == open.end()) open.push_back(on);
    } else if (off) {
      // "{/}" switches off every open highlight: it says exactly this byte when one alone is on.
      if (open.size() == 1 && open[0] == off) {
        out += "{/}";
      } else {
        out += "{/" + std::to_string(off) + "}";
      }
      open.erase(std::remove(open.begin(), open.end(), off), open.end());
    } else if (b == tab_byte) {
      out += "{tab}";
    } else if (b == form_feed_byte) {
      out += "{ff}";
    } else if (b == '{') {
      out += "{{";
    } else if (b == '@' && i == 0) {
      out += "{@}";
    } else if (b == 0x00 || b == 0xFF) {
      out += "{x" + hex2(b) + "}";
    } else {
      append_utf8(out, cp437_unicode[b]);
    }
  }
  return out;
}

std::string art_row_source(const std::vector<Cell>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    const uint8_t b = cells[i].ch;
    const bool last = i + 1 == cells.size();
    if (b == '{')
      out += "{{";
    else if (b == '@' && i == 0)
      out += "{@}";
    // A blank at the end is spelt out, so that an editor that trims lines keeps the row whole.
    else if (b == 0x00 || b == 0xFF || (b == ' ' && last))
      out += "{x" + hex2(b) + "}";
    else
      append_utf8(out, cp437_unicode[b]);
  }
  return out;
}

void emit_picture(SourceOut& out, const std::vector<Row>& rows) {
  bool any_run = false;
  std::map<uint8_t, size_t> uses;
  for (const Row& r : rows) {
    any_run = any_run || !r.fixed;
    if (r.fixed)
      for (const Cell& c : r.cells) ++uses[c.attr];
  }
  // The colour that needs no map key: normal when a row is in the scheme's colour, else the
  // attribute most cells have.
  const bool fallback_normal = any_run;
  uint8_t fallback = 0x07;
  if (!fallback_normal) {
    size_t best = 0;
    for (const auto& [attr, n] : uses)
      if (n > best) best = n, fallback = attr;
  }
  std::map<uint8_t, char32_t> keys;
  std::vector<uint8_t> order;
  for (const Row& r : rows) {
    if (!r.fixed) continue;
    for (const Cell& c : r.cells) {
      if (!fallback_normal && c.attr == fallback) continue;
      if (keys.count(c.attr)) continue;
      const char32_t key = map_key(keys.size());
      keys[c.attr] = key;
      order.push_back(c.attr);
    }
  }
  directive(out, "picture", fallback_normal ? "" : colour_name(fallback));
  for (uint8_t attr : order) {
    std::string key;
    append_utf8(key, keys[attr]);
    directive(out, "colour", key + " " + colour_name(attr));
  }
  std::vector<std::string> map_rows;
  std::vector<size_t> map_origin;
  for (const Row& r : rows) {
    out.add(art_row_source(r.cells), r.line);
    std::u32string m;
    if (r.fixed)
      for (const Cell& c : r.cells) m.push_back(!fallback_normal && c.attr == fallback ? U' ' : keys[c.attr]);
    while (!m.empty() && m.back() == ' ') m.pop_back();
    std::string utf8;
    for (char32_t k : m) append_utf8(utf8, k);
    map_rows.push_back(utf8);
    map_origin.push_back(r.line);
  }
  while (!map_rows.empty() && map_rows.back().empty()) map_rows.pop_back();
  if (!map_rows.empty()) {
    directive(out, "map", "");
    for (size_t i = 0; i < map_rows.size(); ++i) out.add(map_rows[i], map_origin[i]);
  }
  directive(out, "end", "");
}

// Splits the rows into pictures that the source can say: an empty fixed-colour row stands in a
// picture of its own, since a row with no cells takes its kind from the picture's colour.
void emit_pictures(SourceOut& out, const std::vector<Row>& rows) {
  std::vector<Row> block;
  for (const Row& r : rows) {
    if (r.fixed && r.cells.empty()) {
      if (!block.empty()) emit_picture(out, block);
      block.clear();
      emit_picture(out, {r});
    } else {
      block.push_back(r);
    }
  }
  if (!block.empty()) emit_picture(out, block);
}

bool is_tilde_line(const PackedDocument& doc, size_t line) {
  return line >= 1 && line <= doc.lines.size() && doc.lines[line - 1] == std::string(1, char(tilde_byte));
}

SourceOut write_source(const PackedDocument& doc, std::vector<std::string>& warnings) {
  const bool compressed = doc.compressed != 0;
  const size_t sections = doc.section_starts.size();
  SourceOut out;

  directive(out, "title", source_string(doc.title));
  for (const std::string& h : doc.header_lines) directive(out, "header", source_string(h));
  for (const std::string& i : doc.info_lines) directive(out, "info", source_string(i));
  directive(out, "colour-scheme", std::to_string(doc.colour_scheme));
  directive(out, "text-colour", colour_name(doc.text_attr));
  directive(out, "status-colour", colour_name(doc.status_attr));
  directive(out, "highlight1-colour", colour_name(doc.high1_attr));
  directive(out, "highlight2-colour", colour_name(doc.high2_attr));
  directive(out, "highlight3-colour", colour_name(doc.high3_attr));
  directive(out, "menu-style", std::to_string(doc.menu_style));
  directive(out, "menu-frame-colour", colour_name(doc.menu_frame_attr));
  directive(out, "menu-bar-colour", colour_name(doc.menu_bar_attr));
  directive(out, "left-margin", std::to_string(doc.left_margin));
  directive(out, "output",
            doc.output_rights == 0   ? "none"
            : doc.output_rights == 1 ? "print"
            : doc.output_rights == 2 ? "print, file"
                                     : std::to_string(doc.output_rights));
  directive(out, "compress", compressed ? "on" : "off");
  if (doc.compressed > 1)
    warnings.push_back("Compressed holds " + std::to_string(doc.compressed) + "; the source says on (1)");

  // Page breaks before the sections: a tilde line just before every section, inside the
  // section before it.
  bool breaks = sections > 0;
  for (size_t k = 0; k < sections && breaks; ++k) {
    const size_t start = doc.section_starts[k];
    const size_t previous = k == 0 ? 0 : doc.section_starts[k - 1];
    breaks = start >= 2 && is_tilde_line(doc, start - 1) && previous < start - 1;
  }
  directive(out, "section-breaks", breaks ? "on" : "off");
  // Entries past the last section cannot be said; the menu then holds one per section, which
  // needs no count.
  if (doc.menu_entries.size() < sections)
    directive(out, "menu-count", std::to_string(doc.menu_entries.size()));
  if (doc.menu_entries.size() > sections)
    warnings.push_back(std::to_string(doc.menu_entries.size() - sections) +
                       " menu entries past the last section are left out");
  for (size_t k = 1; k < sections; ++k)
    if (doc.section_starts[k] == doc.section_starts[k - 1])
      warnings.push_back("sections " + std::to_string(k) + " and " + std::to_string(k + 1) +
                         " start at the same line");

  std::vector<Row> pictures;
  auto flush_pictures = [&] {
    if (!pictures.empty()) emit_pictures(out, pictures);
    pictures.clear();
  };
  size_t next = 0;
  auto section = [&] {
    flush_pictures();
    directive(out, "section", next < doc.menu_entries.size() ? source_string(doc.menu_entries[next]) : "");
    ++next;
  };
  for (size_t l = 1; l <= doc.lines.size(); ++l) {
    if (breaks && next < sections && doc.section_starts[next] == l + 1) {
      section();
      continue;  // this line is the section's page break, which @section-breaks writes
    }
    while (next < sections && doc.section_starts[next] == l) section();
    const std::string& stored = doc.lines[l - 1];
    const LineKind kind = line_kind_of(stored, compressed);
    if (kind == LineKind::run || kind == LineKind::attr_run) {
      std::vector<RunGroup> groups;
      if (!read_run_groups(stored, groups))
        warnings.push_back("line " + std::to_string(l) + ": a picture group is cut short");
      Row row{kind == LineKind::attr_run, {}, l};
      for (const RunGroup& g : groups)
        for (int n = 0; n < g.count; ++n) row.cells.push_back({row.fixed ? g.attr : uint8_t(0x07), g.ch});
      pictures.push_back(row);
      continue;
    }
    flush_pictures();
    const std::string text = text_of_line(stored, compressed);
    out.add(text == std::string(1, char(tilde_byte)) ? "@page" : text_line_source(text), l);
  }
  flush_pictures();
  return out;
}

}  // namespace

std::string extract_source(const PackedDocument& doc, std::vector<std::string>& warnings) {
  return write_source(doc, warnings).text;
}

bool extract_buildable_source(const PackedDocument& doc, std::string& source,
                              std::vector<std::string>& warnings, std::string& problem) {
  SourceOut out = write_source(doc, warnings);
  PackedDocument built;
  SourceProblem refusal;
  if (!parse_source(out.text, "extracted source", built, refusal)) {
    const size_t at = refusal.line > 0 && size_t(refusal.line) <= out.origin.size()
                          ? out.origin[size_t(refusal.line - 1)]
                          : 0;
    problem =
        at > 0 ? "line " + std::to_string(at) + " of the document cannot be written as a source that builds: "
               : "the document cannot be written as a source that builds: ";
    problem += refusal.message;
    return false;
  }
  source = std::move(out.text);
  return true;
}
