// Markdown into a document: the CommonMark parser of cmark-gfm with GitHub's tables,
// strikethrough, task lists and autolinks, walked block by block into screen lines. Headings of
// the chosen levels start sections; paragraphs are wrapped to the screen; code blocks stay as
// written; links are numbered and their addresses listed at the end of their section.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <unordered_map>

#include "doc/document.h"
#include "docpack/encode/encode.h"
#include "docpack/import/github.h"
#include "docpack/import/html.h"
#include "docpack/import/import.h"
#include "docpack/import/info.h"
#include "docpack/import/scripts.h"
#include "docpack/import/writer.h"
#include "docpack/source/source.h"

namespace {

constexpr uint8_t quote_mark = box_vertical;
constexpr uint8_t bullet = 0x07;  // "•"
constexpr size_t code_indent = 4;

// Badge services: an image from one of them, or linking to one, is a badge (a build's state, a
// version, a count) that a README shows in its first lines. The host, or a host under it, and a
// piece its path must hold (empty: any path).
struct BadgeService {
  std::string_view host, path_part;
};
constexpr BadgeService badge_services[] = {
    {"shields.io", ""},
    {"badgen.net", ""},
    {"badge.fury.io", ""},
    {"travis-ci.org", ""},
    {"travis-ci.com", ""},
    {"codecov.io", ""},
    {"coveralls.io", ""},
    {"ci.appveyor.com", "/api/projects/status"},
    {"github.com", "/badge.svg"},
    {"readthedocs.org", "/badge"},
    {"readthedocs.io", "/badge"},
    {"circleci.com", "/badge"},
    {"gitlab.com", "/badges/"},
    {"snyk.io", "/badge"},
    {"david-dm.org", ""},
    {"packagephobia.com", "/badge"},
    {"bestpractices.coreinfrastructure.org", "/badge"},
    {"api.securityscorecards.dev", "/badge"},
    {"app.codacy.com", "/badge"},
    {"api.codacy.com", "/badge"},
    {"sonarcloud.io", "/api/project_badges"},
    {"pepy.tech", "/badge"},
    {"opencollective.com", ".svg"},
};

bool is_badge_address(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string_view rest = url.substr(scheme + 3);
  const size_t slash = rest.find_first_of("/?#");
  std::string host(rest.substr(0, slash));
  const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
  if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (const size_t colon = host.find(':'); colon != std::string::npos) host.erase(colon);
  for (char& c : host) c = char(std::tolower(uint8_t(c)));
  for (const BadgeService& b : badge_services) {
    const bool host_matches = host == b.host || (host.size() > b.host.size() && host.ends_with(b.host) &&
                                                 host[host.size() - b.host.size() - 1] == '.');
    if (host_matches && path.find(b.path_part) != std::string_view::npos) return true;
  }
  return false;
}

std::string_view url_of(cmark_node* n) {
  const char* url = cmark_node_get_url(n);
  return url ? url : "";
}

bool is_blank_text(cmark_node* n) {
  if (cmark_node_get_type(n) != CMARK_NODE_TEXT) return false;
  const char* t = cmark_node_get_literal(n);
  return std::string_view(t ? t : "").find_first_not_of(" \t") == std::string_view::npos;
}

// A link whose content is images alone (and blanks): a picture to click, most often a badge.
bool is_image_link(cmark_node* n) {
  if (cmark_node_get_type(n) != CMARK_NODE_LINK) return false;
  bool image = false;
  for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
    if (cmark_node_get_type(c) == CMARK_NODE_IMAGE)
      image = true;
    else if (!is_blank_text(c))
      return false;
  }
  return image;
}

// An image from a badge service, or in a link to one.
bool is_badge(cmark_node* image) {
  if (is_badge_address(url_of(image))) return true;
  cmark_node* parent = cmark_node_parent(image);
  return parent && cmark_node_get_type(parent) == CMARK_NODE_LINK && is_badge_address(url_of(parent));
}

// A link that would show nothing once its badges are left out.
bool is_badge_link(cmark_node* n) {
  if (!is_image_link(n)) return false;
  for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c))
    if (cmark_node_get_type(c) == CMARK_NODE_IMAGE && !is_badge(c)) return false;
  return true;
}

// Leaves out of a paragraph each line made only of image links (with images and blanks beside
// them), and the break that ends it: a row of badges, sponsors' logos.
void drop_image_link_lines(cmark_node* paragraph) {
  // The nodes of the line so far while it may still be one of images alone; once a node shows it
  // is not, the rest of the line is only stepped over.
  std::vector<cmark_node*> line;
  bool only_images = true, linked = false;
  auto end_line = [&](cmark_node* brk) {
    if (only_images && linked) {
      for (cmark_node* n : line) cmark_node_free(n);  // unlinks it first
      if (brk) cmark_node_free(brk);
    }
    line.clear();
    only_images = true;
    linked = false;
  };
  for (cmark_node* n = cmark_node_first_child(paragraph); n;) {
    cmark_node* next = cmark_node_next(n);
    const cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
      end_line(n);
    } else if (only_images) {
      const bool image_link = is_image_link(n);
      linked = linked || image_link;
      only_images = image_link || type == CMARK_NODE_IMAGE || is_blank_text(n);
      if (only_images)
        line.push_back(n);
      else
        line.clear();
    }
    n = next;
  }
  end_line(nullptr);
}

struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};

// cmark-gfm's own allocator aborts when memory runs out. The parser gets this one instead,
// which ends docpack with the message that main gives for std::bad_alloc (an exception cannot
// pass through the C library's frames). Nothing is written yet while a Markdown file is parsed,
// so nothing is left half-made.
const std::string* parsed_file = nullptr;  // for the message; set while a parse runs

[[noreturn]] void parser_out_of_memory() {
  std::fprintf(stderr, "docpack: out of memory while working on %s\n",
               parsed_file ? parsed_file->c_str() : "");
  std::exit(1);
}
void* checked_calloc(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  if (!p && count != 0 && size != 0) parser_out_of_memory();
  return p;
}
void* checked_realloc(void* old, size_t size) {
  void* p = std::realloc(old, size);
  if (!p && size != 0) parser_out_of_memory();
  return p;
}
cmark_mem checked_memory = {checked_calloc, checked_realloc, std::free};
// Names the file for the message while it lives (declared before the parser, so it outlives it).
struct ParsedFile {
  explicit ParsedFile(const std::string& file) { parsed_file = &file; }
  ~ParsedFile() { parsed_file = nullptr; }
  ParsedFile(const ParsedFile&) = delete;
  ParsedFile& operator=(const ParsedFile&) = delete;
};

std::string type_of(cmark_node* n) { return cmark_node_get_type_string(n); }

std::u32string u32(const char* utf8) {
  int bad = 0;
  return decode_lenient(utf8 ? utf8 : "", bad);
}

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string unquote(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// A container's mark on the lines inside it: the first line's, then the others'.
struct Prefix {
  Cells first, rest;
  bool first_used = false;
};

struct Renderer {
  explicit Renderer(ImportWriter& writer) : w(writer) {}

  ImportWriter& w;
  std::vector<std::string> lines;  // the input's lines, for character columns
  std::set<int> section_levels;
  bool title_from_heading = false;
  // Inlines for a title or menu entry: links give their text alone, images nothing.
  bool for_entry = false;
  bool entry_images = false;  // and images their text: for a heading that is only a picture
  bool keep_badges = false;

  std::vector<Prefix> prefixes;
  bool need_blank = false;
  bool tight = false;
  int list_depth = 0;
  std::vector<std::string> links;  // the addresses of the section so far, numbered from 1
  std::unordered_map<std::string, size_t> link_numbers;  // each address of `links`, and its number
  // Footnotes: the definitions by number (note 1 first), and the numbers that the section so far
  // refers to, in the order of their first reference; the notes are listed at its end.
  std::vector<cmark_node*> notes;
  std::vector<size_t> section_notes;

  // The introduction: text before the first section. It gets a section of its own when the
  // first section starts, unless it held nothing but the title's heading, rules and blank
  // lines. Its menu entry is the document's title, "Introduction" when it has none.
  bool intro_counts = true;   // false while the lines emitted are no text of the introduction
  int intro_line = 0;         // the input line of its first text; 0 while it has none
  std::string title_heading;  // the title's heading, whole, when the title came from one

  // The column in characters of byte column `byte_column` of input line `line`. The nodes of a
  // line are asked for left to right, so the count goes on from the last answer on the same
  // line: a line of many nodes is counted once, not once for each.
  struct ColumnMark {
    int line = 0;
    size_t byte = 0;  // bytes of the line counted
    int column = 1;   // the column of the byte after them
  };
  mutable ColumnMark column_mark;
  int char_column(int line, int byte_column) const {
    if (line < 1 || size_t(line) > lines.size() || byte_column < 1) return 0;
    const std::string& s = lines[size_t(line) - 1];
    const size_t stop = std::min(size_t(byte_column) - 1, s.size());
    if (column_mark.line != line || column_mark.byte > stop) column_mark = ColumnMark{line, 0, 1};
    for (size_t& i = column_mark.byte; i < stop; ++i)
      if ((uint8_t(s[i]) & 0xC0) != 0x80) ++column_mark.column;
    return column_mark.column;
  }

  size_t prefix_width() const {
    size_t n = 0;
    for (const Prefix& p : prefixes) n += cells_width(p.first_used ? p.rest : p.first);
    return n;
  }
  size_t room() const {
    return std::max<size_t>(10, size_t(w.width) > prefix_width() ? size_t(w.width) - prefix_width() : 0);
  }

  void emit(const Cells& content, int origin) {
    Cells line;
    for (Prefix& p : prefixes) {
      const Cells& mark = p.first_used ? p.rest : p.first;
      line.insert(line.end(), mark.begin(), mark.end());
      p.first_used = true;
    }
    line.insert(line.end(), content.begin(), content.end());
    if (intro_counts && !intro_line && w.section_count() == 0 &&
        std::any_of(content.begin(), content.end(),
                    [](const Cell& c) { return c.byte != ' ' && c.style != hard_break; }))
      intro_line = origin;
    w.text(line, origin);
  }

  void emit_blank(int origin) {
    Cells line;
    for (const Prefix& p : prefixes) line.insert(line.end(), p.rest.begin(), p.rest.end());
    while (!line.empty() && line.back().byte == ' ') line.pop_back();
    w.text(line, origin);
  }

  // A blank line before a block that follows another, except inside a tight list.
  void separate(int origin) {
    if (need_blank && !tight) emit_blank(origin);
    need_blank = false;
  }

  // What a document line has left beside the containers' marks, less one for the return to
  // normal that a line may need in front: the most that a long address may take.
  size_t long_room() const {
    size_t marks = 0;
    for (const Prefix& p : prefixes) marks += std::max(cells_width(p.first), cells_width(p.rest));
    return max_decoded_chars - 1 - std::min(marks, max_decoded_chars - 1);
  }

  void emit_wrapped(const Cells& cells, int origin, BlockAlign align = BlockAlign::left) {
    // The later lines' room: by then every container shows its later mark.
    size_t rest = size_t(w.width);
    for (const Prefix& p : prefixes) rest -= std::min(rest, cells_width(p.rest));
    rest = std::max<size_t>(10, rest);
    const size_t first = room();
    const std::vector<Cells> wrapped = wrap_cells(cells, first, rest, long_room());
    for (size_t i = 0; i < wrapped.size(); ++i) {
      // A centred or right-set line (of HTML that says so) moves over by the room it leaves.
      const size_t width = cells_width(wrapped[i]), line_room = i == 0 ? first : rest;
      const size_t shift = width == 0 || width >= line_room || align == BlockAlign::left ? 0
                           : align == BlockAlign::centre ? (line_room - width) / 2
                                                         : line_room - width;
      Cells line(shift, Cell{' ', 0});
      line.insert(line.end(), wrapped[i].begin(), wrapped[i].end());
      emit(line, origin);
    }
  }

  // ---- Inlines ----

  int line_of(cmark_node* n, int fallback) const {
    const int l = cmark_node_get_start_line(n);
    return l > 0 ? l : fallback;
  }

  void inlines(cmark_node* parent, uint8_t style, Cells& out, int line, int column) {
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      const int at_line = line_of(n, line);
      const int at_column =
          cmark_node_get_start_line(n) > 0 ? char_column(at_line, cmark_node_get_start_column(n)) : column;
      switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
          w.add_text(out, with_emoji_shortcodes(u32(cmark_node_get_literal(n))), style, at_line, at_column);
          break;
        case CMARK_NODE_SOFTBREAK: out.push_back({' ', style}); break;
        case CMARK_NODE_LINEBREAK: out.push_back({' ', hard_break}); break;
        case CMARK_NODE_CODE:
          w.add_text(out, u32(cmark_node_get_literal(n)), style == 0 ? code_style : style, at_line,
                     at_column);
          break;
        case CMARK_NODE_HTML_INLINE: html_inline(n, out, at_line, at_column); break;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
          if (!for_entry) footnote_reference(n, style, out);
          break;
        case CMARK_NODE_EMPH:
          inlines(n, style == strong_style ? strong_style : emphasis_style, out, at_line, at_column);
          break;
        case CMARK_NODE_STRONG: inlines(n, strong_style, out, at_line, at_column); break;
        case CMARK_NODE_LINK:
          if (!keep_badges && is_badge_link(n)) break;
          if (for_entry)
            inlines(n, style, out, at_line, at_column);
          else
            link(n, style, out, at_line, at_column);
          break;
        case CMARK_NODE_IMAGE:
          if ((!for_entry || entry_images) && (keep_badges || !is_badge(n)))
            inlines(n, style, out, at_line, at_column);
          break;
        default:  // strikethrough, and whatever else holds text
          inlines(n, style, out, at_line, at_column);
          break;
      }
    }
  }

  void html_inline(cmark_node* n, Cells& out, int line, int column) {
    std::string tag = cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
    for (char& c : tag) c = char(std::tolower(uint8_t(c)));
    tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
    // Comments, closing tags and anchors hold no text, so leaving them out loses nothing.
    const bool empty_tag = tag.rfind("<!--", 0) == 0 || tag.rfind("</", 0) == 0 ||
                           tag.rfind("<aname=", 0) == 0 || tag.rfind("<aid=", 0) == 0;
    if (tag == "<br>" || tag == "<br/>") {
      out.push_back({' ', hard_break});
    } else if (!empty_tag) {
      w.warn(line, column, "raw HTML " + std::string(cmark_node_get_literal(n)) + " is left out");
    }
  }

  static std::string plain_utf8(cmark_node* n) {
    std::string out;
    for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
      if (cmark_node_get_type(c) == CMARK_NODE_TEXT || cmark_node_get_type(c) == CMARK_NODE_CODE)
        out += cmark_node_get_literal(c) ? cmark_node_get_literal(c) : "";
      else
        out += plain_utf8(c);
    }
    return out;
  }

  void link(cmark_node* n, uint8_t style, Cells& out, int line, int column) {
    const size_t start = out.size();
    inlines(n, style, out, line, column);
    // A link that shows nothing (a picture without alternative text, a badge left out) gets no
    // bare number either: it is left out with its address, as a badge is.
    if (std::all_of(out.begin() + std::ptrdiff_t(start), out.end(),
                    [](const Cell& c) { return c.byte == ' '; }))
      return;
    const std::string url = cmark_node_get_url(n) ? cmark_node_get_url(n) : "";
    if (url.empty() || url[0] == '#') return;  // a place in this document: the text is enough
    const std::string text = plain_utf8(n);
    for (std::string_view scheme : {"", "mailto:", "http://", "https://"})
      if (url == std::string(scheme) + text) return;  // the address is its own text
    auto [it, added] = link_numbers.emplace(url, links.size() + 1);
    if (added) links.push_back(url);
    const std::string number = "[" + std::to_string(it->second) + "]";
    for (char c : number) out.push_back({uint8_t(c), style});
  }

  // A footnote's reference: its number, as a superscript is shown ("^1").
  void footnote_reference(cmark_node* n, uint8_t style, Cells& out) {
    const char* literal = cmark_node_get_literal(n);
    const size_t number = literal ? size_t(std::strtoul(literal, nullptr, 10)) : 0;
    if (number == 0 || number > notes.size()) return;
    if (std::find(section_notes.begin(), section_notes.end(), number) == section_notes.end())
      section_notes.push_back(number);
    for (char c : "^" + std::to_string(number)) out.push_back({uint8_t(c), style});
  }

  // ---- Blocks ----

  // The notes that the section refers to, each under its number, its later lines under its
  // text; a note that refers to another brings that one too.
  void flush_notes(int origin) {
    if (section_notes.empty()) return;
    intro_counts = false;
    separate(origin);
    const bool outer_tight = tight;
    tight = true;
    for (size_t i = 0; i < section_notes.size(); ++i) {
      const std::string mark = "^" + std::to_string(section_notes[i]) + " ";
      prefixes.push_back({plain_cells(mark), Cells(mark.size(), Cell{' ', 0})});
      need_blank = false;
      blocks(notes[section_notes[i] - 1]);
      prefixes.pop_back();
    }
    tight = outer_tight;
    section_notes.clear();
    need_blank = true;
    intro_counts = true;
  }

  // An alert: its label on a rule above, its text marked as a quote's, a rule below.
  void alert(cmark_node* n, const char* label) {
    const int line = cmark_node_get_start_line(n);
    separate(line);
    const size_t width = room();
    Cells top = {{0xDA, 0}, {box_horizontal, 0}, {' ', 0}};
    for (const char* c = label; *c; ++c) top.push_back({uint8_t(*c), strong_style});
    top.push_back({' ', 0});
    if (top.size() < width) top.insert(top.end(), width - top.size(), Cell{box_horizontal, 0});
    emit(top, line);
    const Cells mark = {{box_vertical, 0}, {' ', 0}};
    prefixes.push_back({mark, mark});
    need_blank = false;
    blocks(n);
    prefixes.pop_back();
    Cells bottom = {{0xC0, 0}};
    bottom.insert(bottom.end(), width - 1, Cell{box_horizontal, 0});
    emit(bottom, line);
    need_blank = true;
  }

  void flush_links(int origin) {
    flush_notes(origin);
    if (links.empty()) return;
    // The addresses of the introduction's links come with its text: they make no text of it.
    intro_counts = false;
    separate(origin);
    for (size_t i = 0; i < links.size(); ++i) {
      const std::string number = "[" + std::to_string(i + 1) + "] ";
      Cells cells = plain_cells(number);
      w.add_text(cells, u32(links[i].c_str()), 0, origin, 0);
      // An address too long for the line goes on under its own start.
      const size_t hang = number.size();
      const std::vector<Cells> pieces = wrap_cells(cells, room(), room() - hang, long_room() - hang);
      for (size_t k = 0; k < pieces.size(); ++k) {
        Cells l = k == 0 ? Cells{} : Cells(hang, Cell{' ', 0});
        l.insert(l.end(), pieces[k].begin(), pieces[k].end());
        emit(l, origin);
      }
    }
    links.clear();
    link_numbers.clear();
    need_blank = true;
    intro_counts = true;
  }

  void heading(cmark_node* n) {
    const int line = cmark_node_get_start_line(n);
    const int level = cmark_node_get_heading_level(n);
    const int column = char_column(line, cmark_node_get_start_column(n));
    // The title and the menu entry hold the heading's words: no link numbers, no images (a
    // badge after a project's name). Warnings come from the heading's own line below.
    Cells words;
    const size_t warnings_before = w.result->warnings.size(), stand_ins_before = w.result->stand_ins;
    for_entry = true;
    inlines(n, strong_style, words, line, column);
    if (cells_text(words).find_first_not_of(' ') == std::string::npos) {
      // A heading that is only a picture (a logo) is named by the picture's text.
      words.clear();
      entry_images = true;
      inlines(n, strong_style, words, line, column);
      entry_images = false;
    }
    for_entry = false;
    w.result->warnings.resize(warnings_before);
    w.result->stand_ins = stand_ins_before;
    const std::string plain(trim(cells_text(words)));
    // The heading's line itself: its links are numbered in its own section, so it is made once
    // the section before has listed its addresses.
    auto heading_line = [&] {
      Cells text;
      inlines(n, strong_style, text, line, column);
      return text;
    };
    // Named by the title as it stood above the introduction's end, not by this heading.
    const std::string intro_name = !title_heading.empty()            ? title_heading
                                   : w.title_set && !w.title.empty() ? w.title
                                                                     : "Introduction";
    if (level == 1 && title_from_heading && !w.title_set && !plain.empty()) {
      w.set_title(plain, line);
      title_heading = plain;
    }
    const bool starts_section = prefixes.empty() && section_levels.count(level) && !plain.empty();
    if (starts_section) {
      flush_links(line);
      if (w.section_count() == 0 && intro_line) w.section_in_front(intro_name, intro_line);
      // A blank line ends the section before, so that paging on from it shows the break.
      if (!w.last_is_blank()) emit_blank(line);
      if (w.section(plain, line)) {
        emit_wrapped(heading_line(), line, block_alignment(n));
        emit_blank(line);
        need_blank = false;
        return;
      }
    }
    const Cells text = heading_line();
    separate(line);
    // The title's heading alone makes no introduction: the title is on every screen.
    intro_counts = plain != w.title && plain != title_heading;
    emit_wrapped(text, line, block_alignment(n));
    intro_counts = true;
    need_blank = false;  // the heading stands on what follows it
  }

  void code_block(cmark_node* n) {
    const int first_line = cmark_node_get_start_line(n);
    int fence_length = 0, fence_offset = 0;
    char fence_char = 0;
    const bool fenced = cmark_node_get_fenced(n, &fence_length, &fence_offset, &fence_char) != 0;
    separate(first_line);
    const std::u32string code = u32(cmark_node_get_literal(n));
    size_t start = 0;
    int line = first_line + (fenced ? 1 : 0);
    while (start < code.size()) {
      size_t end = code.find('\n', start);
      if (end == std::u32string::npos) end = code.size();
      // Tabs to blanks at the code's own stops, so that its columns stay as written.
      std::u32string row;
      for (size_t i = start; i < end; ++i) {
        if (code[i] == '\t')
          row.append(8 - row.size() % 8, ' ');
        else
          row.push_back(code[i]);
      }
      Cells cells(code_indent, Cell{' ', 0});
      w.add_text(cells, row, 0, line, 1);
      emit(cells, line);
      start = end + 1;
      ++line;
    }
    need_blank = true;
  }

  void thematic_break(cmark_node* n) {
    const int line = cmark_node_get_start_line(n);
    separate(line);
    intro_counts = false;  // a rule alone makes no introduction
    emit(Cells(room(), Cell{box_horizontal, 0}), line);
    intro_counts = true;
    need_blank = true;
  }

  void html_block(cmark_node* n) {
    std::string html = cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
    const std::string_view t = trim(html);
    if (t.rfind("<!--", 0) == 0 && t.size() >= 7 && t.substr(t.size() - 3) == "-->") return;
    // Tags alone (anchors, the ends of elements) hold nothing to show; text or an image does.
    std::string outside;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '<') {
        const size_t close = t.find('>', i);
        if (close == std::string_view::npos) break;
        std::string tag(t.substr(i, close - i));
        for (char& c : tag) c = char(std::tolower(uint8_t(c)));
        if (tag.rfind("<img", 0) == 0 || tag.rfind("<svg", 0) == 0 || tag.rfind("<table", 0) == 0)
          outside += "x";
        i = close;
      } else if (!std::isspace(uint8_t(t[i]))) {
        outside.push_back(t[i]);
      }
    }
    if (outside.empty()) return;
    const size_t nl = html.find('\n');
    std::string first = html.substr(0, nl);
    if (first.size() > 40) first = first.substr(0, 37) + "...";
    w.warn(cmark_node_get_start_line(n), 1, "raw HTML is left out: " + first);
  }

  void block_quote(cmark_node* n) {
    if (const char* label = take_alert_label(n)) {
      alert(n, label);
      return;
    }
    separate(cmark_node_get_start_line(n));
    const Cells mark = {{quote_mark, 0}, {' ', 0}};
    prefixes.push_back({mark, mark});
    blocks(n);
    prefixes.pop_back();
    need_blank = true;
  }

  void list(cmark_node* n) {
    separate(cmark_node_get_start_line(n));
    const bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
    const char delim = cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? ')' : '.';
    int number = cmark_node_get_list_start(n);
    int items = 0;
    for (cmark_node* i = cmark_node_first_child(n); i; i = cmark_node_next(i)) ++items;
    const size_t number_width = std::to_string(number + std::max(items - 1, 0)).size();
    const bool outer_tight = tight;
    tight = cmark_node_get_list_tight(n) != 0;
    ++list_depth;
    for (cmark_node* item = cmark_node_first_child(n); item; item = cmark_node_next(item), ++number) {
      std::string mark;
      if (ordered) {
        mark = std::to_string(number) + delim;
        mark.insert(0, number_width + 1 - mark.size(), ' ');
        mark += ' ';
      } else {
        mark = std::string(1, char(list_depth % 2 == 1 ? bullet : '-')) + " ";
      }
      if (type_of(item) == "tasklist") {
        // Lower case: "[X" at the start of a line would be a run-program tag.
        const std::string box = cmark_gfm_extensions_get_tasklist_item_checked(item) ? "[x] " : "[ ] ";
        mark = ordered ? mark + box : box;
      }
      prefixes.push_back({plain_cells(mark), Cells(mark.size(), Cell{' ', 0})});
      need_blank = need_blank && !tight;
      if (cmark_node_first_child(item))
        blocks(item);
      else
        emit({}, cmark_node_get_start_line(item));
      prefixes.pop_back();
    }
    --list_depth;
    tight = outer_tight;
    need_blank = true;
  }

  void table(cmark_node* n) {
    const int first_line = cmark_node_get_start_line(n);
    separate(first_line);
    const size_t columns = cmark_gfm_extensions_get_table_columns(n);
    const uint8_t* align = cmark_gfm_extensions_get_table_alignments(n);
    std::vector<TableRow> rows;
    for (cmark_node* r = cmark_node_first_child(n); r; r = cmark_node_next(r)) {
      TableRow row;
      row.header = cmark_gfm_extensions_get_table_row_is_header(r) != 0;
      row.line = cmark_node_get_start_line(r);
      for (cmark_node* c = cmark_node_first_child(r); c; c = cmark_node_next(c)) {
        Cells cells;
        inlines(c, 0, cells, row.line, char_column(row.line, cmark_node_get_start_column(c)));
        for (Cell& cell : cells)
          if (cell.style == hard_break) cell = {' ', 0};
        row.cells.push_back(cells);
      }
      row.cells.resize(columns);
      rows.push_back(row);
    }
    std::string alignment;
    for (size_t c = 0; c < columns; ++c) alignment.push_back(align && align[c] ? char(align[c]) : 'l');
    const TableLines laid_out = layout_table(rows, alignment, room(), long_room());
    if (laid_out.words_cut)
      w.warn(first_line, 0,
             "the table is wider than a document line even with its columns as narrow as their longest "
             "words, so some words are cut");
    for (const auto& [line, origin] : laid_out.lines) emit(line, origin);
    need_blank = true;
  }

  // Line breaks in a row (HTML's <br><br> around what was left out) give one blank line at
  // most, and none at a paragraph's ends.
  static void tidy_breaks(Cells& cells) {
    Cells out;
    size_t breaks = 0;  // in a row, blanks between them aside
    bool text = false;
    for (const Cell& c : cells) {
      if (c.style == hard_break) {
        if (text && ++breaks <= 2) out.push_back(c);
        continue;
      }
      if (c.byte != ' ') {
        text = true;
        breaks = 0;
      }
      out.push_back(c);
    }
    while (!out.empty() && (out.back().style == hard_break || out.back().byte == ' ')) out.pop_back();
    cells = std::move(out);
  }

  void paragraph(cmark_node* n) {
    const int line = cmark_node_get_start_line(n);
    if (!keep_badges) drop_image_link_lines(n);
    Cells cells;
    inlines(n, 0, cells, line, char_column(line, cmark_node_get_start_column(n)));
    tidy_breaks(cells);
    // Non-breaking spaces alone ("&nbsp;", a README's spacer) show nothing either.
    if (cells_text(cells).find_first_not_of(" \xFF") == std::string::npos &&
        cells.size() == cells_width(cells)) {
      // Nothing to show (a paragraph of raw HTML, say), but an item still shows its mark.
      if (!prefixes.empty() && !prefixes.back().first_used) emit({}, line);
      return;
    }
    if (prefixes.empty() && first_paragraph.empty()) note_first_paragraph(n, line);
    separate(line);
    emit_wrapped(cells, line, block_alignment(n));
    need_blank = true;
  }

  // The first paragraph outside lists and quotes, for the information screen: its words as a
  // menu entry has them, without link numbers or images (and without warnings a second time).
  std::string first_paragraph;
  int first_paragraph_line = 0;
  void note_first_paragraph(cmark_node* n, int line) {
    Cells words;
    const size_t warnings_before = w.result->warnings.size(), stand_ins_before = w.result->stand_ins;
    for_entry = true;
    inlines(n, 0, words, line, 1);
    for_entry = false;
    w.result->warnings.resize(warnings_before);
    w.result->stand_ins = stand_ins_before;
    for (Cell& c : words)
      if (c.style == hard_break) c = {' ', 0};
    first_paragraph = std::string(trim(cells_text(words)));
    first_paragraph_line = line;
  }

  void block(cmark_node* n) {
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_PARAGRAPH: paragraph(n); break;
      case CMARK_NODE_HEADING: heading(n); break;
      case CMARK_NODE_CODE_BLOCK: code_block(n); break;
      case CMARK_NODE_THEMATIC_BREAK: thematic_break(n); break;
      case CMARK_NODE_HTML_BLOCK: html_block(n); break;
      case CMARK_NODE_BLOCK_QUOTE: block_quote(n); break;
      case CMARK_NODE_LIST: list(n); break;
      case CMARK_NODE_FOOTNOTE_DEFINITION: break;  // listed at the end of each section that refers to it
      default:
        if (type_of(n) == "table")
          table(n);
        else
          blocks(n);
        break;
    }
  }

  void blocks(cmark_node* parent) {
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) block(n);
  }
};

// The front matter: a first line "---", "key: value" lines (a key with no value takes the
// "- item" lines under it), and a closing "---" or "...". Its lines are blanked in `text`, so
// that the parser's line numbers stay those of the file. Returns false when there is none.
bool front_matter(std::string& text, ImportWriter& w, DocumentSettings& settings) {
  if (text.rfind("---\n", 0) != 0 && text.rfind("---\r\n", 0) != 0) return false;
  std::vector<std::pair<size_t, size_t>> spans;  // each line's start and end
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    spans.push_back({at, end});
    at = end + 1;
  }
  size_t close = 0;
  for (size_t i = 1; i < spans.size() && !close; ++i) {
    const std::string_view l =
        trim(std::string_view(text).substr(spans[i].first, spans[i].second - spans[i].first));
    if (l == "---" || l == "...") close = i;
  }
  if (!close) return false;
  std::string key;  // a key whose values follow as "- item" lines
  auto take = [&](const std::string& k, const std::string& value, int line) {
    if (k == "title")
      settings.title = Setting{value, line};
    else if (k == "subtitle")
      settings.subtitles.push_back({value, line});
    else if (k == "info")
      settings.info.push_back({value, line});
    else if (k == "colour-scheme" || k == "color-scheme")
      settings.colour_scheme = Setting{value, line};
    else if (k == "left-margin")
      settings.left_margin = Setting{value, line};
    else if (k == "output")
      settings.output_rights = Setting{value, line};
    else
      w.warn(line, 1, "the front matter's \"" + k + "\" is not a setting of the document and is left out");
  };
  for (size_t i = 1; i < close; ++i) {
    const int line = int(i) + 1;
    const std::string_view raw =
        std::string_view(text).substr(spans[i].first, spans[i].second - spans[i].first);
    const std::string_view l = trim(raw);
    if (l.empty() || l[0] == '#') continue;
    if (l[0] == '-' && !key.empty()) {
      take(key, unquote(l.substr(1)), line);
      continue;
    }
    const size_t colon = l.find(':');
    if (colon == std::string_view::npos) {
      w.warn(line, 1, "the front matter line is not \"key: value\" and is left out");
      continue;
    }
    key = std::string(trim(l.substr(0, colon)));
    for (char& c : key) c = char(std::tolower(uint8_t(c)));
    const std::string value = unquote(l.substr(colon + 1));
    if (!value.empty()) {
      take(key, value, line);
      key.clear();
    }
  }
  for (size_t i = 0; i <= close; ++i)
    for (size_t k = spans[i].first; k < spans[i].second; ++k) text[k] = ' ';
  return true;
}

// Blocks and inlines inside one another (a quote in a list item in a quote, emphasis in a link
// in emphasis) are walked by recursion, a few calls for each level, so a document that nests
// deeper is refused before the walk. Real documents nest a few levels; the stack would hold
// thousands, under AddressSanitizer too. A list and its items count as one level.
constexpr int max_nesting = 100;

// The first node holding others that lies more than max_nesting levels deep (text, the leaf,
// is no level); null when none does. The walk keeps its place in the tree's own links, not on
// the stack.
cmark_node* first_too_deep(cmark_node* root) {
  auto level = [](cmark_node* n) { return cmark_node_get_type(n) == CMARK_NODE_LIST ? 0 : 1; };
  int depth = 0;  // the levels that the node's siblings lie in
  for (cmark_node* n = cmark_node_first_child(root); n;) {
    if (cmark_node_first_child(n)) {
      if (depth + level(n) > max_nesting) return n;
      depth += level(n);
      n = cmark_node_first_child(n);
      continue;
    }
    while (!cmark_node_next(n)) {
      n = cmark_node_parent(n);
      if (n == root) return nullptr;
      depth -= level(n);
    }
    n = cmark_node_next(n);
  }
  return nullptr;
}

// Where a node starts, from the nearest node that knows (inlines may not).
std::pair<int, int> start_of(cmark_node* n) {
  for (; n; n = cmark_node_parent(n))
    if (cmark_node_get_start_line(n) > 0)
      return {cmark_node_get_start_line(n), cmark_node_get_start_column(n)};
  return {0, 0};
}

// A table shows each cell in at least four columns of its line (a rule, two blanks and a
// character), and its lines are stored byte for byte for their rules: DocText has room for
// 16,128 cells. The parser fills each short row up to the table's columns, so a wide table of
// many rows would make cells without end from a few bytes; tables are counted before parsing,
// and refused past a sixteenfold margin.
constexpr size_t max_table_cells = doc_text_bytes * 4;
// A document line holds 255 characters: 63 cells at most (the parser slows down with the
// square of a table's columns).
constexpr size_t max_table_columns = (max_decoded_chars - 1) / 4;

// The tables of `text` as the parser will find them, at most (a delimiter row such as
// "|---|:-:|" opens one, a blank line ends it), against the limits above. False, with an error
// at the line concerned, when they break one.
bool tables_fit(std::string_view text, ImportWriter& w) {
  size_t cells = 0, columns = 0;  // columns: of the open table, 0 when none is open
  int line_no = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = trim(text.substr(at, end - at));
    at = end + 1;
    ++line_no;
    if (l.empty()) {
      columns = 0;
      continue;
    }
    const bool delimiter_row = l.find('|') != std::string_view::npos &&
                               l.find('-') != std::string_view::npos &&
                               l.find_first_not_of("|-: \t") == std::string_view::npos;
    if (delimiter_row) {
      std::string_view inner = l;
      if (inner.front() == '|') inner.remove_prefix(1);
      if (!inner.empty() && inner.back() == '|') inner.remove_suffix(1);
      columns = size_t(std::count(inner.begin(), inner.end(), '|')) + 1;
      if (columns > max_table_columns) {
        w.error(line_no, 1,
                "the table has " + std::to_string(columns) + " columns; a document line has room for " +
                    std::to_string(max_table_columns));
        return false;
      }
      cells += columns;  // the header row
    }
    cells += columns;
    if (cells > max_table_cells) {
      w.error(line_no, 1,
              "the tables pass " + with_commas(max_table_cells) +
                  " cells here, far more than a document can show (" + with_commas(doc_text_bytes / 4) + ")");
      return false;
    }
  }
  return true;
}

}  // namespace

void import_markdown(std::string_view input, const std::string& file, const ImportOptions& options,
                     ImportedSource& result) {
  ImportWriter w(file, result);
  std::string text(input);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.replace(0, 3, "   ");
  DocumentSettings settings;
  front_matter(text, w, settings);
  apply_settings(w, settings, options, 1);

  Renderer r(w);
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    r.lines.push_back(text.substr(at, end - at));  // bad UTF-8 comes as U+FFFD, told where shown
    at = end + 1;
  }
  const std::vector<int> levels =
      options.section_levels.empty() ? std::vector<int>{1, 2} : options.section_levels;
  r.section_levels.insert(levels.begin(), levels.end());
  r.title_from_heading = !w.title_set;
  r.keep_badges = options.keep_badges;

  if (!tables_fit(text, w)) {
    result.refused = true;
    return;
  }

  cmark_gfm_core_extensions_ensure_registered();
  const ParsedFile naming(file);
  std::unique_ptr<cmark_parser, ParserFree> parser(
      cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS | CMARK_OPT_VALIDATE_UTF8 |
                                    CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_FOOTNOTES,
                                &checked_memory));
  for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), ext);
  cmark_parser_feed(parser.get(), text.data(), text.size());
  std::unique_ptr<cmark_node, NodeFree> doc(cmark_parser_finish(parser.get()));

  auto too_deep = [&] {
    cmark_node* deep = first_too_deep(doc.get());
    if (!deep) return false;
    const auto [line, byte_column] = start_of(deep);
    w.error(line, r.char_column(line, byte_column),
            "the Markdown nests more than " + std::to_string(max_nesting) +
                " levels deep here (block quotes, list items, emphasis or links inside one another)");
    result.refused = true;
    return true;
  };
  if (too_deep()) return;
  // Raw HTML as the page shows it; its elements may nest Markdown deeper.
  HtmlContext html;
  html.warn = [&](int line, int byte_column, const std::string& message) {
    w.warn(line, r.char_column(line, byte_column), message);
  };
  html.out_of_memory = parser_out_of_memory;
  // Raw HTML, inline or a block, always begins with "<": a text without one has none, and its
  // tree is as deep as it was.
  if (text.find('<') != std::string_view::npos) {
    html_into_markdown(doc.get(), html);
    if (too_deep()) return;
  }
  r.notes = footnote_definitions(doc.get());
  r.blocks(doc.get());
  const int last = int(r.lines.size());
  r.flush_links(last);
  add_info_from_text(w, options, r.first_paragraph, r.first_paragraph_line);
  w.finish();
}
