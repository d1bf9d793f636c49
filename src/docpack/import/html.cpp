// Raw HTML into Markdown nodes. A container whose blocks include HTML, or a node whose inlines
// include HTML, is written out as one HTML fragment in which each Markdown node stands as a
// placeholder element; gumbo parses it as a browser would (implied and misplaced tags, entities),
// and the walk below turns its tree into Markdown nodes, putting each placeholder's own node back
// where the tree has it. The nodes that come from tags get the place of their tag in the file.
#include "docpack/import/html.h"

#include <cmark-gfm-core-extensions.h>
// The node's own record: cmark-gfm has no call that sets a node's place in the file, and the
// renderer names each line's input line from it. The header comes with the library's
// development files, so it always matches the library linked.
#include <cmark-gfm/node.h>
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// HTML nested deeper than this is left out: gumbo's work grows with the square of the depth,
// and the walk below recurses. Real pages nest a few levels.
constexpr size_t max_html_nesting = 100;
// A table of more columns is cut to this many: the Markdown table's own bound.
constexpr size_t max_html_table_columns = 63;

constexpr std::string_view placeholder_tag = "x-docpack-node";
constexpr const char* placeholder_attribute = "data-docpack-node";

// The markers that block_alignment reads from a node's user data.
constexpr std::array<BlockAlign, 3> alignments = {BlockAlign::left, BlockAlign::centre, BlockAlign::right};

void set_alignment(cmark_node* n, BlockAlign align) {
  if (align != BlockAlign::left)
    cmark_node_set_user_data(n, const_cast<BlockAlign*>(&alignments[size_t(align)]));
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// ---- How deep a fragment nests ----

// The deepest nesting of `html`'s elements, counted as a browser would close them, near enough
// to tell a real page from one nested without end: void elements and self-closed tags open
// nothing, an end tag closes up to its element (a stray one closes nothing), a paragraph or list
// item opened right in another closes that one, and the text of script, style and comments is
// no markup. Stops counting past `limit`.
size_t nesting_depth(std::string_view html, size_t limit) {
  static constexpr std::string_view void_tags[] = {"area",  "base",   "br",    "col",  "embed",
                                                   "hr",    "img",    "input", "link", "meta",
                                                   "param", "source", "track", "wbr",  "image"};
  static constexpr std::string_view raw_text_tags[] = {"script", "style",  "textarea", "title",
                                                       "xmp",    "iframe", "noembed",  "noframes"};
  static constexpr std::string_view self_closing_siblings[] = {"p",  "li", "dt",     "dd",   "tr",
                                                               "td", "th", "option", "tbody"};
  auto name_char = [](char c) { return !is_blank(c) && c != '/' && c != '>'; };
  std::vector<std::string> open;
  size_t deepest = 0;
  for (size_t i = 0; i < html.size();) {
    if (html[i] != '<') {
      ++i;
      continue;
    }
    if (html.substr(i, 4) == "<!--") {
      const size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (i + 1 < html.size() && (html[i + 1] == '!' || html[i + 1] == '?')) {
      const size_t end = html.find('>', i);
      i = end == std::string_view::npos ? html.size() : end + 1;
      continue;
    }
    const bool closing = i + 1 < html.size() && html[i + 1] == '/';
    size_t at = i + (closing ? 2 : 1);
    if (at >= html.size() ||
        !((html[at] >= 'a' && html[at] <= 'z') || (html[at] >= 'A' && html[at] <= 'Z'))) {
      ++i;
      continue;
    }
    size_t name_end = at;
    while (name_end < html.size() && name_char(html[name_end])) ++name_end;
    const std::string name = lower(html.substr(at, name_end - at));
    // The tag's end, past quoted attribute values.
    char quote = 0;
    size_t end = name_end;
    for (; end < html.size(); ++end) {
      if (quote) {
        if (html[end] == quote) quote = 0;
      } else if (html[end] == '"' || html[end] == '\'') {
        quote = html[end];
      } else if (html[end] == '>') {
        break;
      }
    }
    const bool self_closed = end > name_end && end < html.size() && html[end - 1] == '/';
    i = end < html.size() ? end + 1 : html.size();
    if (closing) {
      const auto match = std::find(open.rbegin(), open.rend(), name);
      if (match != open.rend()) open.erase(std::next(match).base(), open.end());
      continue;
    }
    if (self_closed || std::find(std::begin(void_tags), std::end(void_tags), name) != std::end(void_tags))
      continue;
    if (std::find(std::begin(raw_text_tags), std::end(raw_text_tags), name) != std::end(raw_text_tags)) {
      // Its text runs to the first "</name", in any case.
      size_t close = i;
      for (; close < html.size(); ++close)
        if (html[close] == '<' && close + 1 < html.size() && html[close + 1] == '/' &&
            lower(html.substr(close + 2, name.size())) == name)
          break;
      i = close;
      continue;
    }
    if (!open.empty() && open.back() == name &&
        std::find(std::begin(self_closing_siblings), std::end(self_closing_siblings), name) !=
            std::end(self_closing_siblings))
      open.pop_back();
    open.push_back(name);
    deepest = std::max(deepest, open.size());
    if (deepest > limit) break;
  }
  return deepest;
}

// ---- The fragment ----

// A piece of the fragment's HTML, and where it starts in the file.
struct Piece {
  size_t offset = 0;
  int line = 0, column = 0;
};

struct Fragment {
  std::string html;
  std::vector<Piece> pieces;
  std::vector<cmark_node*> nodes;                  // the Markdown node of each placeholder
  std::unordered_map<cmark_node*, size_t> number;  // each of `nodes`, and its place there
  std::vector<size_t> line_ends;                   // where `html` has a line end

  void add_html(cmark_node* n) {
    pieces.push_back({html.size(), cmark_node_get_start_line(n), cmark_node_get_start_column(n)});
    const char* literal = cmark_node_get_literal(n);
    for (const char* c = literal; c && *c; ++c)
      if (*c == '\n') line_ends.push_back(html.size() + size_t(c - literal));
    html += literal ? literal : "";
  }
  void add_node(cmark_node* n) {
    number.emplace(n, nodes.size());
    html += "<" + std::string(placeholder_tag) + " " + placeholder_attribute + "=\"" +
            std::to_string(nodes.size()) + "\"></" + std::string(placeholder_tag) + ">";
    nodes.push_back(n);
  }
  // The file's line and byte column of the fragment's byte `offset`. The later lines of an HTML
  // block are taken to start where its first does (inside a list item, say).
  std::pair<int, int> place(size_t offset) const {
    auto it = std::upper_bound(pieces.begin(), pieces.end(), offset,
                               [](size_t o, const Piece& p) { return o < p.offset; });
    if (it == pieces.begin()) return {pieces.empty() ? 0 : pieces.front().line, 1};
    const Piece& p = *std::prev(it);
    offset = std::min(offset, html.size());
    // The line ends between the piece's start and the offset.
    const auto first = std::lower_bound(line_ends.begin(), line_ends.end(), p.offset);
    const auto last = std::lower_bound(first, line_ends.end(), offset);
    if (first == last) return {p.line, p.column + int(offset - p.offset)};
    return {p.line + int(last - first), p.column + int(offset - (*std::prev(last) + 1))};
  }
};

// ---- gumbo ----

const HtmlContext* memory_context = nullptr;  // for the allocator, while a parse runs

void* gumbo_allocate(void*, size_t size) {
  void* p = std::malloc(size);
  if (!p && size != 0 && memory_context && memory_context->out_of_memory) memory_context->out_of_memory();
  return p;
}
void gumbo_deallocate(void*, void* p) { std::free(p); }

struct ParsedHtml {
  GumboOptions options = kGumboDefaultOptions;
  GumboOutput* output = nullptr;
  ParsedHtml(const std::string& html, const HtmlContext& context) {
    memory_context = &context;
    options.allocator = gumbo_allocate;
    options.deallocator = gumbo_deallocate;
    options.tab_stop = 1;
    options.fragment_context = GUMBO_TAG_BODY;
    output = gumbo_parse_with_options(&options, html.data(), html.size());
  }
  ~ParsedHtml() {
    if (output) gumbo_destroy_output(&options, output);
    memory_context = nullptr;
  }
  ParsedHtml(const ParsedHtml&) = delete;
  ParsedHtml& operator=(const ParsedHtml&) = delete;
};

bool is_element(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

const char* attribute(const GumboNode* n, const char* name) {
  if (!is_element(n)) return nullptr;
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
  return a ? a->value : nullptr;
}

GumboTag tag_of(const GumboNode* n) { return is_element(n) ? n->v.element.tag : GUMBO_TAG_LAST; }

const GumboVector* children_of(const GumboNode* n) {
  return is_element(n) ? &n->v.element.children : nullptr;
}

GumboNode* child(const GumboVector& v, size_t i) { return static_cast<GumboNode*>(v.data[i]); }

size_t offset_of(const GumboNode* n) {
  if (is_element(n)) return n->v.element.start_pos.offset;
  if (n->type == GUMBO_NODE_DOCUMENT) return 0;
  return n->v.text.start_pos.offset;
}

// Elements that a browser sets as blocks of their own.
bool is_block_tag(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML: return true;
    default: return false;
  }
}

// Elements whose content a reader never sees as text: left out without a word.
bool is_hidden_tag(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_META:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_TEXTAREA: return true;
    default: return false;
  }
}

// Elements that show something a text cannot: left out with a warning.
bool is_unshown_tag(GumboTag t) {
  return t == GUMBO_TAG_IFRAME || t == GUMBO_TAG_EMBED || t == GUMBO_TAG_CANVAS;
}

bool is_markdown_block(cmark_node* n) {
  const cmark_node_type t = cmark_node_get_type(n);
  return (t & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

// Text with each run of blanks and line ends as one blank, as a browser shows it.
std::string collapsed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (is_blank(c)) {
      if (out.empty() || out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && is_blank(s.back())) s.pop_back();
  size_t start = 0;
  while (start < s.size() && is_blank(s[start])) ++start;
  return s.substr(start);
}

// ---- The walk ----

// Appends a node made here to `parent`. A line break where the parent takes none (a table cell)
// is a blank, so that the words beside it stay apart; anything else it takes not is dropped.
void append_made(cmark_node* parent, cmark_node* n) {
  if (cmark_node_append_child(parent, n)) return;
  const cmark_node_type type = cmark_node_get_type(n);
  if (type == CMARK_NODE_LINEBREAK || type == CMARK_NODE_SOFTBREAK) {
    cmark_node* blank = cmark_node_new_with_mem(CMARK_NODE_TEXT, cmark_node_mem(n));
    cmark_node_set_literal(blank, " ");
    blank->start_line = n->start_line;
    blank->start_column = n->start_column;
    if (!cmark_node_append_child(parent, blank)) cmark_node_free(blank);
  }
  cmark_node_free(n);
}

struct Converter {
  const HtmlContext& context;
  const Fragment& fragment;
  cmark_mem* mem;
  enum class Fate : uint8_t { kept, moved, emptied };
  std::vector<Fate> fates;  // of each placeholder's node

  Converter(const HtmlContext& c, const Fragment& f, cmark_mem* m)
      : context(c), fragment(f), mem(m), fates(f.nodes.size(), Fate::kept) {}

  cmark_node* make(cmark_node_type type, size_t offset) {
    cmark_node* n = cmark_node_new_with_mem(type, mem);
    place(n, offset);
    return n;
  }
  void place(cmark_node* n, size_t offset) const {
    const auto [line, column] = fragment.place(offset);
    n->start_line = n->end_line = line;
    n->start_column = n->end_column = column;
  }
  // A node made here into `parent`; a node that cannot go there is dropped.
  static void append(cmark_node* parent, cmark_node* n) { append_made(parent, n); }
  void add_text(cmark_node* parent, const std::string& text, size_t offset) {
    if (text.empty()) return;
    cmark_node* t = make(CMARK_NODE_TEXT, offset);
    cmark_node_set_literal(t, text.c_str());
    append(parent, t);
  }
  // HTML text as a browser shows it (each run of blanks and line ends one blank), a node for each
  // of its lines, so that a warning names the line.
  void add_lines(cmark_node* parent, std::string_view text, size_t offset) {
    size_t raw = offset;  // where the line starts in the fragment
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      // The line end stays with the line, as the blank it shows as.
      add_text(parent, collapsed(text.substr(start, std::min(end + 1, text.size()) - start)), raw);
      if (end == text.size()) break;
      raw = fragment.html.find('\n', raw);
      if (raw == std::string::npos) raw = fragment.html.size();
      ++raw;
      start = end + 1;
    }
  }

  // The Markdown node of a placeholder element, or null.
  cmark_node* placeholder(const GumboNode* n) const {
    if (tag_of(n) != GUMBO_TAG_UNKNOWN) return nullptr;
    const GumboStringPiece& tag = n->v.element.original_tag;
    if (tag.length < placeholder_tag.size() + 1 ||
        lower(std::string_view(tag.data + 1, placeholder_tag.size())) != placeholder_tag)
      return nullptr;
    const char* index = attribute(n, placeholder_attribute);
    if (!index) return nullptr;
    const size_t i = size_t(std::strtoul(index, nullptr, 10));
    return i < fragment.nodes.size() ? fragment.nodes[i] : nullptr;
  }
  size_t index_of(cmark_node* n) const { return fragment.number.at(n); }
  void move(cmark_node* parent, cmark_node* n) {
    Fate& fate = fates[index_of(n)];
    if (fate != Fate::kept) return;
    if (cmark_node_append_child(parent, n)) fate = Fate::moved;
  }

  // Whether an element holds anything that is set as a block.
  bool holds_blocks(const GumboNode* n) const {
    const GumboVector* kids = children_of(n);
    if (!kids) return false;
    for (size_t i = 0; i < kids->length; ++i) {
      const GumboNode* c = child(*kids, i);
      if (!is_element(c)) continue;
      if (cmark_node* md = placeholder(c)) {
        if (is_markdown_block(md)) return true;
        continue;
      }
      if (is_block_tag(tag_of(c)) || holds_blocks(c)) return true;
    }
    return false;
  }

  BlockAlign own_alignment(const GumboNode* n, BlockAlign inherited) const {
    if (tag_of(n) == GUMBO_TAG_CENTER) return BlockAlign::centre;
    const char* a = attribute(n, "align");
    if (!a) return inherited;
    const std::string v = lower(trimmed(a));
    if (v == "center" || v == "centre" || v == "middle") return BlockAlign::centre;
    if (v == "right") return BlockAlign::right;
    if (v == "left" || v == "justify") return BlockAlign::left;
    return inherited;
  }

  // ---- Blocks ----

  // The children of `parent` from the `from`th (but `skip`) as blocks into `out`: runs of text and
  // inline elements make paragraphs, set as `align` says.
  void blocks(const GumboNode* parent, cmark_node* out, BlockAlign align, const GumboNode* skip = nullptr,
              size_t from = 0) {
    const GumboVector* kids = children_of(parent);
    if (!kids) return;
    cmark_node* paragraph = nullptr;
    auto open = [&](size_t offset) {
      if (!paragraph) {
        paragraph = make(CMARK_NODE_PARAGRAPH, offset);
        set_alignment(paragraph, align);
      }
      return paragraph;
    };
    auto close = [&] {
      if (!paragraph) return;
      trim_breaks(paragraph);
      if (cmark_node_first_child(paragraph))
        append(out, paragraph);
      else
        cmark_node_free(paragraph);
      paragraph = nullptr;
    };
    for (size_t i = from; i < kids->length; ++i) {
      const GumboNode* c = child(*kids, i);
      if (c == skip) continue;
      switch (c->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
          if (!paragraph && trimmed(c->v.text.text).empty()) break;
          add_lines(open(offset_of(c)), c->v.text.text, offset_of(c));
          break;
        case GUMBO_NODE_WHITESPACE:
          if (paragraph) add_text(paragraph, " ", offset_of(c));
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
          if (cmark_node* md = placeholder(c)) {
            if (is_markdown_block(md)) {
              close();
              const cmark_node_type t = cmark_node_get_type(md);
              if (t == CMARK_NODE_PARAGRAPH || t == CMARK_NODE_HEADING) set_alignment(md, align);
              move(out, md);
            } else {
              move(open(offset_of(c)), md);
            }
          } else if (is_hidden_tag(tag_of(c))) {
          } else if (is_unshown_tag(tag_of(c))) {
            left_out(c);
          } else if (is_block_tag(tag_of(c)) || holds_blocks(c)) {
            close();
            cmark_node* before = cmark_node_last_child(out);
            block(c, out, align);
            // A link around blocks (a sponsor's logo and words): its first block is the link.
            if (const char* href = attribute(c, "href");
                href && tag_of(c) == GUMBO_TAG_A && !trimmed(href).empty())
              link_first_block(out, before, trimmed(href), offset_of(c));
          } else {
            inline_node(c, open(offset_of(c)));
          }
          break;
        default: break;  // comments, the document
      }
    }
    close();
  }

  // Leaves out the line breaks and blanks that a made paragraph or heading starts or ends with
  // (a heading of <br> lines around a logo).
  static void trim_breaks(cmark_node* block) {
    auto empty = [](cmark_node* n) {
      const cmark_node_type t = cmark_node_get_type(n);
      if (t == CMARK_NODE_LINEBREAK || t == CMARK_NODE_SOFTBREAK) return true;
      const char* literal = t == CMARK_NODE_TEXT ? cmark_node_get_literal(n) : nullptr;
      // Blanks, or non-breaking spaces used as spacers.
      std::string_view rest = literal ? literal : "x";
      while (!rest.empty() && (is_blank(rest.front()) || rest.substr(0, 2) == "\xC2\xA0"))
        rest.remove_prefix(is_blank(rest.front()) ? 1 : 2);
      return rest.empty();
    };
    while (cmark_node* first = cmark_node_first_child(block)) {
      if (!empty(first)) break;
      cmark_node_free(first);
    }
    while (cmark_node* last = cmark_node_last_child(block)) {
      if (!empty(last)) break;
      cmark_node_free(last);
    }
    // And the blanks at the ends of the first and last text.
    for (cmark_node* end : {cmark_node_first_child(block), cmark_node_last_child(block)}) {
      if (!end || cmark_node_get_type(end) != CMARK_NODE_TEXT) continue;
      std::string text = cmark_node_get_literal(end);
      if (end == cmark_node_first_child(block)) text.erase(0, text.find_first_not_of(' '));
      if (end == cmark_node_last_child(block)) text.erase(text.find_last_not_of(' ') + 1);
      cmark_node_set_literal(end, text.c_str());
    }
  }

  void link_first_block(cmark_node* out, cmark_node* before, const std::string& href, size_t offset) {
    cmark_node* link = make(CMARK_NODE_LINK, offset);
    cmark_node_set_url(link, href.c_str());
    for (cmark_node* b = before ? cmark_node_next(before) : cmark_node_first_child(out); b;
         b = cmark_node_next(b)) {
      const cmark_node_type t = cmark_node_get_type(b);
      if (t != CMARK_NODE_PARAGRAPH && t != CMARK_NODE_HEADING) continue;
      while (cmark_node* c = cmark_node_first_child(b))
        if (!cmark_node_append_child(link, c)) cmark_node_free(c);
      append(b, link);
      return;
    }
    // No words to hang it on: the address alone.
    cmark_node* p = make(CMARK_NODE_PARAGRAPH, offset);
    add_text(link, href, offset);
    append(p, link);
    append(out, p);
  }

  void block(const GumboNode* e, cmark_node* out, BlockAlign inherited) {
    const BlockAlign align = own_alignment(e, inherited);
    const GumboTag tag = tag_of(e);
    switch (tag) {
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6: {
        cmark_node* h = make(CMARK_NODE_HEADING, offset_of(e));
        cmark_node_set_heading_level(h, 1 + int(tag) - int(GUMBO_TAG_H1));
        set_alignment(h, align);
        // Its words up to the first block in it: a heading left open holds what follows it,
        // which stays blocks of its own.
        const GumboVector* kids = children_of(e);
        size_t i = 0;
        for (; kids && i < kids->length; ++i) {
          const GumboNode* c = child(*kids, i);
          cmark_node* md = placeholder(c);
          if (md ? is_markdown_block(md) : is_element(c) && (is_block_tag(tag_of(c)) || holds_blocks(c)))
            break;
          inline_node(c, h);
        }
        trim_breaks(h);
        append(out, h);
        if (kids && i < kids->length) blocks(e, out, align, nullptr, i);
        break;
      }
      case GUMBO_TAG_PRE:
      case GUMBO_TAG_LISTING:
      case GUMBO_TAG_XMP:
      case GUMBO_TAG_PLAINTEXT: {
        std::string text;
        raw_text(e, text);
        if (!text.empty() && text.back() != '\n') text.push_back('\n');
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) break;
        cmark_node* code = make(CMARK_NODE_CODE_BLOCK, offset_of(e));
        cmark_node_set_literal(code, text.c_str());
        append(out, code);
        break;
      }
      case GUMBO_TAG_HR: append(out, make(CMARK_NODE_THEMATIC_BREAK, offset_of(e))); break;
      case GUMBO_TAG_BLOCKQUOTE: {
        cmark_node* quote = make(CMARK_NODE_BLOCK_QUOTE, offset_of(e));
        blocks(e, quote, align);
        if (cmark_node_first_child(quote))
          append(out, quote);
        else
          cmark_node_free(quote);
        break;
      }
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
      case GUMBO_TAG_MENU:
      case GUMBO_TAG_DIR: list(e, out); break;
      case GUMBO_TAG_TABLE: table(e, out, align); break;
      case GUMBO_TAG_DETAILS: {
        // The label in highlight, then what it opens, as an opened one shows them.
        const GumboNode* summary = nullptr;
        const GumboVector* kids = children_of(e);
        for (size_t i = 0; kids && i < kids->length && !summary; ++i)
          if (tag_of(child(*kids, i)) == GUMBO_TAG_SUMMARY) summary = child(*kids, i);
        label(summary ? summary : e, summary != nullptr, out, align);
        blocks(e, out, align, summary);
        break;
      }
      case GUMBO_TAG_SUMMARY: label(e, true, out, align); break;
      default: blocks(e, out, align); break;  // div, p, center, section, li, dd, ...
    }
  }

  // A details element's label: its summary's words (or "Details", as browsers show it), strong.
  void label(const GumboNode* summary, bool given, cmark_node* out, BlockAlign align) {
    cmark_node* p = make(CMARK_NODE_PARAGRAPH, offset_of(summary));
    cmark_node* strong = make(CMARK_NODE_STRONG, offset_of(summary));
    if (given)
      inlines(summary, strong);
    else
      add_text(strong, "Details", offset_of(summary));
    trim_breaks(strong);
    append(p, strong);
    set_alignment(p, align);
    append(out, p);
  }

  void list(const GumboNode* e, cmark_node* out) {
    cmark_node* l = make(CMARK_NODE_LIST, offset_of(e));
    const bool ordered = tag_of(e) == GUMBO_TAG_OL;
    cmark_node_set_list_type(l, ordered ? CMARK_ORDERED_LIST : CMARK_BULLET_LIST);
    cmark_node_set_list_delim(l, CMARK_PERIOD_DELIM);
    const char* start = attribute(e, "start");
    cmark_node_set_list_start(l, ordered && start ? std::max(0, std::atoi(start)) : 1);
    cmark_node_set_list_tight(l, 1);
    const GumboVector* kids = children_of(e);
    for (size_t i = 0; kids && i < kids->length; ++i) {
      const GumboNode* c = child(*kids, i);
      if (tag_of(c) == GUMBO_TAG_LI) {
        cmark_node* item = make(CMARK_NODE_ITEM, offset_of(c));
        blocks(c, item, BlockAlign::left);
        append(l, item);
      } else if (is_element(c)) {
        // Anything else in a list (a placeholder's list item, a stray element) is an item too.
        if (cmark_node* md = placeholder(c); md && cmark_node_get_type(md) == CMARK_NODE_ITEM) {
          move(l, md);
          continue;
        }
        cmark_node* item = make(CMARK_NODE_ITEM, offset_of(c));
        cmark_node* holder = make(CMARK_NODE_PARAGRAPH, offset_of(c));
        if (cmark_node* md = placeholder(c); md && is_markdown_block(md)) {
          move(item, md);
        } else {
          inline_node(c, holder);
        }
        if (cmark_node_first_child(holder))
          append(item, holder);
        else
          cmark_node_free(holder);
        if (cmark_node_first_child(item))
          append(l, item);
        else
          cmark_node_free(item);
      }
    }
    if (cmark_node_first_child(l))
      append(out, l);
    else
      cmark_node_free(l);
  }

  // ---- Tables ----

  // A table of the Markdown parser's own making, filled with the cells' inlines: the renderer
  // draws it as any table, and the parser's table record comes with it.
  void table(const GumboNode* e, cmark_node* out, BlockAlign align) {
    struct Row {
      const GumboNode* tr;
      std::vector<const GumboNode*> cells;
      bool header;
    };
    std::vector<Row> rows;
    auto take_rows = [&](const GumboNode* section, bool head) {
      const GumboVector* kids = children_of(section);
      for (size_t i = 0; kids && i < kids->length; ++i) {
        const GumboNode* tr = child(*kids, i);
        if (tag_of(tr) != GUMBO_TAG_TR) continue;
        Row row{tr, {}, head};
        bool all_th = true;
        const GumboVector* cells = children_of(tr);
        for (size_t k = 0; cells && k < cells->length; ++k) {
          const GumboNode* cell = child(*cells, k);
          if (tag_of(cell) != GUMBO_TAG_TD && tag_of(cell) != GUMBO_TAG_TH) continue;
          all_th = all_th && tag_of(cell) == GUMBO_TAG_TH;
          row.cells.push_back(cell);
          // A cell that spans columns leaves the others of its span empty.
          const char* span = attribute(cell, "colspan");
          for (int s = span ? std::min(std::atoi(span), 64) : 1; s > 1; --s) row.cells.push_back(nullptr);
        }
        row.header = head || (rows.empty() && all_th && !row.cells.empty());
        rows.push_back(row);
      }
    };
    const GumboVector* kids = children_of(e);
    for (size_t i = 0; kids && i < kids->length; ++i) {
      const GumboNode* c = child(*kids, i);
      const GumboTag t = tag_of(c);
      if (t == GUMBO_TAG_CAPTION)
        blocks(c, out, align);
      else if (t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TBODY || t == GUMBO_TAG_TFOOT)
        take_rows(c, t == GUMBO_TAG_THEAD);
    }
    size_t columns = 0;
    for (const Row& r : rows) columns = std::max(columns, r.cells.size());
    columns = std::min(columns, max_html_table_columns);
    if (rows.empty() || columns == 0) return;

    // The parser's table: a row of "x" cells for each row, the alignments of the first row's
    // cells in the delimiter row.
    std::string skeleton;
    for (size_t r = 0; r < rows.size(); ++r) {
      skeleton += "|";
      for (size_t c = 0; c < columns; ++c) skeleton += " x |";
      skeleton += "\n";
      if (r == 0) {
        skeleton += "|";
        for (size_t c = 0; c < columns; ++c) {
          const GumboNode* cell = c < rows[0].cells.size() ? rows[0].cells[c] : nullptr;
          const BlockAlign a = cell ? own_alignment(cell, BlockAlign::left) : BlockAlign::left;
          skeleton += a == BlockAlign::centre ? ":-:|" : a == BlockAlign::right ? "-:|" : "-|";
        }
        skeleton += "\n";
      }
    }
    std::unique_ptr<cmark_parser, void (*)(cmark_parser*)> parser(cmark_parser_new_with_mem(0, mem),
                                                                  cmark_parser_free);
    cmark_syntax_extension* extension = cmark_find_syntax_extension("table");
    if (!extension) return;
    cmark_parser_attach_syntax_extension(parser.get(), extension);
    cmark_parser_feed(parser.get(), skeleton.data(), skeleton.size());
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> doc(cmark_parser_finish(parser.get()),
                                                           cmark_node_free);
    cmark_node* made = cmark_node_first_child(doc.get());
    if (!made || std::string_view(cmark_node_get_type_string(made)) != "table") return;
    place(made, offset_of(e));
    size_t r = 0;
    for (cmark_node* row = cmark_node_first_child(made); row && r < rows.size();
         row = cmark_node_next(row), ++r) {
      place(row, offset_of(rows[r].tr));
      if (r == 0 && !rows[0].header) cmark_gfm_extensions_set_table_row_is_header(row, 0);
      size_t c = 0;
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell), ++c) {
        while (cmark_node* x = cmark_node_first_child(cell)) cmark_node_free(x);
        const GumboNode* source = c < rows[r].cells.size() ? rows[r].cells[c] : nullptr;
        place(cell, source ? offset_of(source) : offset_of(rows[r].tr));
        if (source) inlines(source, cell);
        // The cells past the table's last column go on in its last cell.
        for (size_t extra = columns; c + 1 == columns && extra < rows[r].cells.size(); ++extra)
          if (rows[r].cells[extra]) {
            add_text(cell, " ", offset_of(rows[r].cells[extra]));
            inlines(rows[r].cells[extra], cell);
          }
        trim_breaks(cell);
      }
    }
    cmark_node_unlink(made);
    append(out, made);
  }

  // ---- Inlines ----

  void inlines(const GumboNode* e, cmark_node* out) {
    const GumboVector* kids = children_of(e);
    for (size_t i = 0; kids && i < kids->length; ++i) inline_node(child(*kids, i), out);
  }

  void wrapped(const GumboNode* e, cmark_node_type type, cmark_node* out) {
    cmark_node* n = make(type, offset_of(e));
    inlines(e, n);
    if (cmark_node_first_child(n))
      append(out, n);
    else
      cmark_node_free(n);
  }

  void inline_node(const GumboNode* n, cmark_node* out) {
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE: add_lines(out, n->v.text.text, offset_of(n)); return;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: break;
      default: return;
    }
    if (cmark_node* md = placeholder(n)) {
      if (is_markdown_block(md))
        flatten(md, out);
      else
        move(out, md);
      return;
    }
    const GumboTag tag = tag_of(n);
    if (is_hidden_tag(tag)) return;
    if (is_unshown_tag(tag)) {
      left_out(n);
      return;
    }
    switch (tag) {
      case GUMBO_TAG_A: {
        const char* href = attribute(n, "href");
        if (!href || trimmed(href).empty()) {
          inlines(n, out);
          return;
        }
        cmark_node* link = make(CMARK_NODE_LINK, offset_of(n));
        cmark_node_set_url(link, trimmed(href).c_str());
        inlines(n, link);
        append(out, link);
        return;
      }
      case GUMBO_TAG_B:
      case GUMBO_TAG_STRONG: wrapped(n, CMARK_NODE_STRONG, out); return;
      case GUMBO_TAG_I:
      case GUMBO_TAG_EM:
      case GUMBO_TAG_CITE:
      case GUMBO_TAG_VAR:
      case GUMBO_TAG_DFN: wrapped(n, CMARK_NODE_EMPH, out); return;
      case GUMBO_TAG_CODE:
      case GUMBO_TAG_KBD:
      case GUMBO_TAG_TT:
      case GUMBO_TAG_SAMP: {
        std::string text;
        raw_text(n, text);
        text = collapsed(text);
        if (trimmed(text).empty()) {
          add_text(out, text, offset_of(n));
          return;
        }
        cmark_node* code = make(CMARK_NODE_CODE, offset_of(n));
        cmark_node_set_literal(code, text.c_str());
        append(out, code);
        return;
      }
      case GUMBO_TAG_SUP: {
        // A superscript (x^2, a note's number) is marked; small print set in <sup> is text.
        std::string text;
        raw_text(n, text);
        text = trimmed(text);
        if (!text.empty() && text.find_first_of(" \t\r\n") == std::string::npos)
          add_text(out, "^", offset_of(n));
        inlines(n, out);
        return;
      }
      case GUMBO_TAG_Q:
        add_text(out, "\"", offset_of(n));
        inlines(n, out);
        add_text(out, "\"", offset_of(n));
        return;
      case GUMBO_TAG_BR: append(out, make(CMARK_NODE_LINEBREAK, offset_of(n))); return;
      case GUMBO_TAG_IMG:
      case GUMBO_TAG_IMAGE: {
        cmark_node* image = make(CMARK_NODE_IMAGE, offset_of(n));
        const char* src = attribute(n, "src");
        cmark_node_set_url(image, src ? trimmed(src).c_str() : "");
        const char* alt = attribute(n, "alt");
        if (alt && !trimmed(collapsed(alt)).empty()) add_text(image, trimmed(collapsed(alt)), offset_of(n));
        append(out, image);
        return;
      }
      case GUMBO_TAG_PRE: {
        std::string text;
        raw_text(n, text);
        cmark_node* code = make(CMARK_NODE_CODE, offset_of(n));
        cmark_node_set_literal(code, collapsed(text).c_str());
        append(out, code);
        return;
      }
      case GUMBO_TAG_HR: add_text(out, " ", offset_of(n)); return;
      default:
        // A block in running text (a paragraph in a table cell, say) keeps its words apart.
        if (is_block_tag(tag)) add_text(out, " ", offset_of(n));
        inlines(n, out);
        if (is_block_tag(tag)) add_text(out, " ", offset_of(n));
        return;
    }
  }

  // A Markdown block where only inlines may go (a table cell): its inlines, the blocks apart.
  void flatten(cmark_node* block, cmark_node* out) {
    Fate& fate = fates[index_of(block)];
    if (fate != Fate::kept) return;
    fate = Fate::emptied;
    own_literals(block);
    flatten_into(block, out);
  }
  // The parser's text nodes share their block's buffer: asking for a literal gives the node a
  // copy of its own, so that it outlives the block it is moved out of.
  static void own_literals(cmark_node* n) {
    cmark_iter* it = cmark_iter_new(n);
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;)
      if (ev == CMARK_EVENT_ENTER) cmark_node_get_literal(cmark_iter_get_node(it));
    cmark_iter_free(it);
  }

  void flatten_into(cmark_node* block, cmark_node* out) {
    switch (cmark_node_get_type(block)) {
      case CMARK_NODE_PARAGRAPH:
      case CMARK_NODE_HEADING:
        for (cmark_node* c = cmark_node_first_child(block); c;) {
          cmark_node* next = cmark_node_next(c);
          cmark_node_append_child(out, c);
          c = next;
        }
        break;
      case CMARK_NODE_CODE_BLOCK: {
        cmark_node* code = cmark_node_new_with_mem(CMARK_NODE_CODE, mem);
        const char* literal = cmark_node_get_literal(block);
        cmark_node_set_literal(code, collapsed(literal ? literal : "").c_str());
        code->start_line = block->start_line;
        code->start_column = block->start_column;
        append(out, code);
        break;
      }
      default:
        for (cmark_node* c = cmark_node_first_child(block); c;) {
          cmark_node* next = cmark_node_next(c);
          if (is_markdown_block(c)) {
            cmark_node* blank = cmark_node_new_with_mem(CMARK_NODE_TEXT, mem);
            cmark_node_set_literal(blank, " ");
            append(out, blank);
            flatten_into(c, out);
          } else {
            cmark_node_append_child(out, c);
          }
          c = next;
        }
        break;
    }
  }

  // The text of a preformatted element as written: line breaks stay, a <br> is one.
  void raw_text(const GumboNode* n, std::string& out) {
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE: out += n->v.text.text; return;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: break;
      default: return;
    }
    if (cmark_node* md = placeholder(n)) {
      markdown_text(md, out);
      return;
    }
    if (is_hidden_tag(tag_of(n))) return;
    if (tag_of(n) == GUMBO_TAG_BR) {
      out += '\n';
      return;
    }
    const GumboVector* kids = children_of(n);
    for (size_t i = 0; kids && i < kids->length; ++i) raw_text(child(*kids, i), out);
  }
  static void markdown_text(cmark_node* n, std::string& out) {
    const cmark_node_type t = cmark_node_get_type(n);
    if (t == CMARK_NODE_TEXT || t == CMARK_NODE_CODE || t == CMARK_NODE_CODE_BLOCK) {
      const char* literal = cmark_node_get_literal(n);
      out += literal ? literal : "";
    } else if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK) {
      out += '\n';
    }
    for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) markdown_text(c, out);
  }

  void left_out(const GumboNode* n) {
    const auto [line, column] = fragment.place(offset_of(n));
    context.warn(line, column,
                 "raw HTML <" + std::string(gumbo_normalized_tagname(tag_of(n))) + "> is left out");
  }

  // The placeholders' nodes that the tree did not take (inside a script, say), and those whose
  // inlines it took, go with the HTML.
  void release() const {
    for (size_t i = 0; i < fragment.nodes.size(); ++i)
      if (fates[i] != Fate::moved) cmark_node_free(fragment.nodes[i]);
  }
};

// The fragment of `parent`'s children: HTML nodes as written, the others as placeholders.
// False when it nests too deep to be read.
bool fragment_of(cmark_node* parent, cmark_node_type html_type, Fragment& f) {
  std::string html_alone;
  for (cmark_node* c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) {
    if (cmark_node_get_type(c) == html_type) {
      f.add_html(c);
      const char* literal = cmark_node_get_literal(c);
      html_alone += literal ? literal : "";
    } else {
      f.add_node(c);
    }
  }
  return nesting_depth(html_alone, max_html_nesting) <= max_html_nesting;
}

// Makes `parent`'s children anew from its fragment.
void convert(cmark_node* parent, bool blocks, const HtmlContext& context) {
  Fragment f;
  if (!fragment_of(parent, blocks ? CMARK_NODE_HTML_BLOCK : CMARK_NODE_HTML_INLINE, f)) return;
  cmark_mem* mem = cmark_node_mem(parent);
  const ParsedHtml parsed(f.html, context);
  if (!parsed.output) return;
  Converter c(context, f, mem);
  // Made in a holder of the same kind, then moved in place of the old children.
  cmark_node* holder = cmark_node_new_with_mem(blocks ? CMARK_NODE_DOCUMENT : CMARK_NODE_PARAGRAPH, mem);
  if (blocks)
    c.blocks(parsed.output->root, holder, BlockAlign::left);
  else
    c.inlines(parsed.output->root, holder);
  // Whatever is left of the old children: the HTML and the nodes the tree did not take.
  for (cmark_node* n = cmark_node_first_child(parent); n;) {
    cmark_node* next = cmark_node_next(n);
    if (cmark_node_get_type(n) == (blocks ? CMARK_NODE_HTML_BLOCK : CMARK_NODE_HTML_INLINE))
      cmark_node_free(n);
    n = next;
  }
  c.release();
  for (cmark_node* n = cmark_node_first_child(holder); n;) {
    cmark_node* next = cmark_node_next(n);
    append_made(parent, n);
    n = next;
  }
  cmark_node_free(holder);
}

}  // namespace

void html_into_markdown(cmark_node* document, const HtmlContext& context) {
  // Innermost first, so that a node is read before it moves or goes.
  std::vector<cmark_node*> inline_parents, block_parents;
  cmark_iter* it = cmark_iter_new(document);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    if (ev != CMARK_EVENT_EXIT) continue;
    cmark_node* n = cmark_iter_get_node(it);
    bool inline_html = false, block_html = false;
    for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
      inline_html = inline_html || cmark_node_get_type(c) == CMARK_NODE_HTML_INLINE;
      block_html = block_html || cmark_node_get_type(c) == CMARK_NODE_HTML_BLOCK;
    }
    if (inline_html) inline_parents.push_back(n);
    if (block_html) block_parents.push_back(n);
  }
  cmark_iter_free(it);
  for (cmark_node* n : inline_parents) convert(n, false, context);
  for (cmark_node* n : block_parents) convert(n, true, context);
}

BlockAlign block_alignment(cmark_node* block) {
  const void* data = cmark_node_get_user_data(block);
  for (const BlockAlign& a : alignments)
    if (data == &a) return a;
  return BlockAlign::left;
}
