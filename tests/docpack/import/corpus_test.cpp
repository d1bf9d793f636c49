// Real texts that nobody here wrote, imported as a new user would: this project's own Markdown,
// and the Markdown, licences and changelogs of other projects kept in tests/docpack/corpus (its
// README.md says where each comes from). Each packs, every word of its text is in the document
// (of a Markdown file, every word of the page that cmark-gfm makes of it, raw HTML included), no
// address and no word that fits a line is cut across lines, no line needs sideways scrolling
// but code, long addresses and tables too wide for the screen, the warnings fit on a screen, and
// what --extract gives back builds the same areas again.
//
// The same checks run over what this machine's packages put under /usr/share (a file too large
// there may be refused, for its size alone) when DOCVIEW_TEST_MACHINE_CORPUS=1 is set: more
// texts, but different ones on every machine and after every upgrade, so not in the default run.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "doc/decode.h"
#include "docpack/encode/encode.h"
#include "docpack/import/import.h"
#include "docpack/import/summary.h"
#include "docpack/import/writer.h"
#include "docpack/source/extract.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  if (p.extension() == ".gz") {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("gzip -dc '" + p.string() + "'").c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
    return out;
  }
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void add_words(const std::string& text, std::vector<std::string>& words) {
  for (size_t i = 0; i < text.size();) {
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    // Next to a character that is no ASCII letter, a piece of a word may stand in another form.
    const bool whole =
        (i == 0 || uint8_t(text[i - 1]) < 0x80) && (end == text.size() || uint8_t(text[end]) < 0x80);
    if (whole && end - i >= 2) words.push_back(text.substr(i, end - i));
    i = end;
  }
}

// A blank-delimited piece of `text` that is a web address, its brackets and quotes taken off.
bool address_token(std::string token, std::string& address) {
  while (!token.empty() && std::string_view("(<[\"'").find(token.front()) != std::string_view::npos)
    token.erase(0, 1);
  while (!token.empty() && std::string_view(")>].,;:\"'").find(token.back()) != std::string_view::npos)
    token.pop_back();
  if (token.find("://") == std::string::npos && token.rfind("www.", 0) != 0) return false;
  address = token;
  return true;
}

// The addresses written out in `text`.
void add_addresses(const std::string& text, std::vector<std::string>& addresses) {
  for (size_t i = 0; i < text.size();) {
    const size_t start = text.find_first_not_of(" \t\r\n", i);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string address;
    if (address_token(text.substr(start, end - start), address)) addresses.push_back(address);
    i = end;
  }
}

// Only an address that shows as written can be looked for: printable ASCII, with no "~" (which
// stands as another character).
bool shows_as_written(const std::string& address) {
  return std::all_of(address.begin(), address.end(), [](char c) { return c > ' ' && c < '~'; });
}

// What a Markdown text shows: the words of the page that cmark-gfm makes of it, raw HTML
// included, read back by an HTML parser (its text and the addresses of its links, not those of
// images), and the addresses of its links and those written out in its text outside code blocks.
struct MarkdownShown {
  std::vector<std::string> words, addresses;
};

bool is_hidden(const GumboNode* n) {
  if (n->type != GUMBO_NODE_ELEMENT) return false;
  switch (n->v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TITLE: return true;
    default: return false;
  }
}

const GumboVector* children_of(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT ? &n->v.element.children : nullptr;
}

// The text of an element, as written.
std::string text_of(const GumboNode* n) {
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA || n->type == GUMBO_NODE_WHITESPACE)
    return n->v.text.text;
  std::string out;
  if (const GumboVector* children = children_of(n); children && !is_hidden(n))
    for (unsigned i = 0; i < children->length; ++i)
      out += text_of(static_cast<const GumboNode*>(children->data[i]));
  return out;
}

// An element with text to show (a picture's alternative text counts): a link that shows none (a
// picture without alternative text) is left out with its address.
bool shows_text(const GumboNode* n) {
  if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_IMG) {
    const GumboAttribute* alt = gumbo_get_attribute(&n->v.element.attributes, "alt");
    return alt && std::string_view(alt->value).find_first_not_of(" \t\r\n") != std::string_view::npos;
  }
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA)
    return std::string_view(n->v.text.text).find_first_not_of(" \t\r\n") != std::string_view::npos;
  const GumboVector* children = children_of(n);
  if (!children || is_hidden(n)) return false;
  for (unsigned i = 0; i < children->length; ++i)
    if (shows_text(static_cast<const GumboNode*>(children->data[i]))) return true;
  return false;
}

void html_shown(const GumboNode* n, bool in_code_block, MarkdownShown& shown) {
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA) {
    add_words(n->v.text.text, shown.words);
    if (!in_code_block) add_addresses(n->v.text.text, shown.addresses);
    return;
  }
  if (n->type != GUMBO_NODE_ELEMENT || is_hidden(n)) return;
  const GumboElement& e = n->v.element;
  const GumboAttribute* href = e.tag == GUMBO_TAG_A ? gumbo_get_attribute(&e.attributes, "href") : nullptr;
  if (href && href->value[0] != '#' && href->value[0] != '\0' && shows_text(n)) {
    std::string url = href->value;
    if (url.rfind("mailto:", 0) == 0) url = url.substr(7);  // shown as the address alone
    add_words(url, shown.words);
    // A link whose text is its address, but for the scheme, shows the text alone.
    const std::string link_text = text_of(n);
    for (const std::string scheme : {"http://", "https://"})
      if (url == scheme + link_text) url = link_text;
    shown.addresses.push_back(url);
  }
  for (unsigned i = 0; i < e.children.length; ++i)
    html_shown(static_cast<const GumboNode*>(e.children.data[i]), in_code_block || e.tag == GUMBO_TAG_PRE,
               shown);
}

MarkdownShown markdown_shown(std::string text) {
  MarkdownShown shown;
  // The front matter holds settings, not text.
  if (text.rfind("---\n", 0) == 0) {
    const size_t close = text.find("\n---\n", 3);
    if (close != std::string::npos) text.erase(0, close + 5);
  }
  cmark_gfm_core_extensions_ensure_registered();
  const int options = CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
  cmark_parser* parser = cmark_parser_new(options);
  for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* doc = cmark_parser_finish(parser);
  char* html = cmark_render_html(doc, options, cmark_parser_get_syntax_extensions(parser));
  GumboOutput* page = gumbo_parse(html);
  html_shown(page->root, false, shown);
  gumbo_destroy_output(&kGumboDefaultOptions, page);
  std::free(html);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  std::erase_if(shown.addresses, [](const std::string& a) { return !shows_as_written(a); });
  return shown;
}

std::string without_blanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// Letters and digits alone: what a code line keeps of its source whatever stands in for the rest.
std::string words_only(const std::string& s) {
  std::string out;
  for (char c : s)
    if (is_word_char(c)) out.push_back(c);
  return out;
}

// A table's cells, column by column: a word too long for its cell goes on in the cell's next
// row, so the words of a cell are read down its column, not along the screen's rows.
class TableColumns {
 public:
  static constexpr char border = char(0xB3);  // the vertical line between cells
  // Takes the line when it is a row of a table; false otherwise.
  bool take(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos || text[first] != border) return false;
    size_t column = 0;
    for (size_t at = first + 1; at < text.size(); ++column) {
      size_t end = text.find(border, at);
      if (end == std::string::npos) end = text.size();
      if (columns_.size() <= column) columns_.emplace_back();
      columns_[column] += text.substr(at, end - at);
      at = end + 1;
    }
    return true;
  }
  // The table's text, one column after another; the next table starts afresh.
  std::string flush() {
    std::string out;
    for (const std::string& c : columns_) out += c;
    columns_.clear();
    return out;
  }

 private:
  std::vector<std::string> columns_;
};

struct Sample {
  fs::path path;
  InputForm form;
  ImportOptions options;
  bool must_fit;
};

// A line of a table: from its left edge to its right edge.
bool is_table_line(const std::string& text) {
  const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  if (first == std::string::npos) return false;
  const std::string_view left = "\xDA\xB3\xC6\xC3\xC0", right = "\xBF\xB3\xB5\xB4\xD9";
  return left.find(text[first]) != std::string_view::npos && right.find(text[last]) != std::string_view::npos;
}

size_t columns_of(std::string_view text) {
  size_t columns = 0;
  for (char c : text) columns += c == '\t' ? 8 : 1;
  return columns;
}

// A line that ends in an address too long for the rest of it, and is within `width` without it.
bool ends_in_long_address(const std::string& text, size_t width) {
  const size_t last = text.find_last_not_of(' ');
  if (last == std::string::npos) return false;
  const size_t blank = text.rfind(' ', last);
  const size_t start = blank == std::string::npos ? 0 : blank + 1;
  std::string address;
  return address_token(text.substr(start, last + 1 - start), address) &&
         columns_of(std::string_view(text).substr(0, start)) <= width;
}

// The things of `wanted` that stand in no line of `lines` (the document's lines, each ended by
// "\n"), reported once for the file with the first few.
void expect_each_on_one_line(const std::string& lines, const std::vector<std::string>& wanted,
                             const char* what) {
  size_t missing = 0;
  std::string first;
  for (const std::string& w : wanted)
    if (lines.find(w) == std::string::npos && ++missing <= 5) first += " \"" + w + "\"";
  EXPECT_EQ(missing, 0u) << missing << " " << what << " stand on no line whole:" << first;
}

void check_sample(const Sample& s) {
  SCOPED_TRACE(s.path.string());
  const std::string input = slurp(s.path);
  PackedDocument doc;
  LoadReport report;
  if (!read_input_document(input, s.path.string(), s.form, s.options, false, doc, report)) {
    ASSERT_FALSE(s.must_fit) << format_problem(report.errors.front());
    for (const SourceProblem& p : report.errors)
      EXPECT_NE(p.message.find("more than the"), std::string::npos) << format_problem(p);
    return;
  }
  // The warnings as docpack tells them, one line for each kind, fit on one screen (25 rows less
  // the line that counts them and the shell's prompt).
  const std::vector<std::string> told =
      summarize_problems(report.warnings, s.path.string(), "warning: ", false);
  EXPECT_LE(told.size(), 23u) << report.warnings.size() << " warnings";
  const bool compressed = doc.compressed != 0;
  const size_t width = size_t(screen_columns - doc.left_margin);
  std::string shown = doc.title;
  for (const std::string& e : doc.menu_entries) shown += e;
  const std::string source_flat = words_only(input);
  TableColumns table;
  // The lines, a word cut at a line's end (the cut mark) joined again with its rest.
  std::string lines;
  for (const std::string& stored : doc.lines) {
    std::string text;
    for (char c : text_of_line(stored, compressed))
      if (!in_control_set(uint8_t(c))) text.push_back(c);
    if (!table.take(text)) shown += table.flush() + text;
    if (!lines.empty() && lines[lines.size() - 2] == char(word_cut_mark)) {
      lines.erase(lines.size() - 2);
      const size_t rest = text.find_first_not_of(" \xB3");
      lines += (rest == std::string::npos ? "" : text.substr(rest)) + "\n";
    } else {
      lines += text + "\n";
    }
    const size_t columns = columns_of(text);
    // Only code, addresses and tables that fit the screen at no width keep wider lines.
    if (columns > width && s.form == InputForm::markdown && !ends_in_long_address(text, width) &&
        !is_table_line(text)) {
      // Code comes as written.
      EXPECT_NE(source_flat.find(words_only(text)), std::string::npos) << "a wide line: " << text;
    }
    if (columns > width && s.options.wrap && !ends_in_long_address(text, width))
      ADD_FAILURE() << "a wide line: " << text;
  }
  shown += table.flush();
  std::vector<std::string> words, addresses;
  if (s.form == InputForm::markdown) {
    MarkdownShown from = markdown_shown(input);
    words = std::move(from.words);
    addresses = std::move(from.addresses);
  } else {
    add_words(input, words);
    add_addresses(input, addresses);
    std::erase_if(addresses, [](const std::string& a) { return !shows_as_written(a); });
  }
  const std::string flat = without_blanks(shown);
  size_t missing = 0;
  for (const std::string& w : words)
    if (flat.find(w) == std::string::npos && ++missing <= 5)
      ADD_FAILURE() << "\"" << w << "\" is not in the document";
  // Nothing is cut where it fits: no address at all, no word narrower than its line.
  expect_each_on_one_line(lines, addresses, "addresses");
  expect_each_on_one_line(lines, words, "words");

  // The way back: the extracted source builds the same areas.
  DocumentAreas areas, again;
  write_areas(doc, areas);
  PackedDocument read;
  std::string problem;
  ASSERT_TRUE(read_areas(areas, read, problem)) << problem;
  std::vector<std::string> warnings;
  const std::string extracted = extract_source(read, warnings);
  EXPECT_TRUE(warnings.empty());
  PackedDocument rebuilt;
  SourceProblem where;
  ASSERT_TRUE(parse_source(extracted, "extracted.dvs", rebuilt, where)) << format_problem(where);
  write_areas(rebuilt, again);
  EXPECT_TRUE(areas.text == again.text && areas.info == again.info);
}

// Up to `limit` files under `dir` whose names end in one of `endings`, smallest first.
std::vector<fs::path> found(const fs::path& dir, const std::vector<std::string>& endings, size_t limit) {
  std::vector<std::pair<uintmax_t, fs::path>> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {};
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    for (const std::string& e : endings)
      if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0 &&
          it->file_size(ec) > 2000)
        files.push_back({it->file_size(ec), it->path()});
  }
  std::sort(files.begin(), files.end());
  // Spread over the sizes, so that the largest are among them.
  std::vector<fs::path> out;
  const size_t step = files.size() > limit ? files.size() / limit : 1;
  for (size_t i = 0; i < files.size() && out.size() < limit; i += step) out.push_back(files[i].second);
  return out;
}

// The files of a folder of the committed corpus, in name order.
std::vector<fs::path> corpus(const std::string& part) {
  std::vector<fs::path> files;
  for (const auto& entry :
       fs::directory_iterator(fs::path(DOCVIEW_SOURCE_DIR) / "tests/docpack/corpus" / part))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The sweeps of this machine's files run only when asked for.
bool machine_corpus_wanted() {
  const char* v = std::getenv("DOCVIEW_TEST_MACHINE_CORPUS");
  return v && std::string(v) == "1";
}
constexpr const char* machine_corpus_off =
    "the texts installed on this machine are read only with DOCVIEW_TEST_MACHINE_CORPUS=1";

ImportOptions licence_options(bool wrap) {
  ImportOptions licence;
  licence.sections = "^ *[0-9]+\\. [A-Z]";
  licence.wrap = wrap;
  return licence;
}

// What the reader sees before the text: the title and the menu entries, free of link numbers
// ("uuid CI[1]") whatever a heading holds. Without --keep-badges, every file still builds.
void check_titles_and_entries(const fs::path& path) {
  SCOPED_TRACE(path.string());
  for (const bool keep_badges : {false, true}) {
    ImportOptions options;
    options.keep_badges = keep_badges;
    PackedDocument doc;
    LoadReport report;
    ASSERT_TRUE(
        read_input_document(slurp(path), path.string(), InputForm::markdown, options, false, doc, report))
        << format_problem(report.errors.front());
    std::vector<std::string> shown = doc.menu_entries;
    shown.push_back(doc.title);
    for (const std::string& s : shown) {
      const size_t open = s.find('[');
      const size_t digits = open == std::string::npos ? 0 : s.find_first_not_of("0123456789", open + 1);
      EXPECT_FALSE(open != std::string::npos && digits != open + 1 && digits != std::string::npos &&
                   s[digits] == ']')
          << "a link number in \"" << s << "\"";
    }
  }
}

// Every word is looked for with badges kept: left out, their text is meant to be missing.
ImportOptions all_words() {
  ImportOptions options;
  options.keep_badges = true;
  return options;
}

TEST(ImportCorpus, ThisProjectsMarkdown) {
  std::vector<fs::path> files = {fs::path(DOCVIEW_SOURCE_DIR) / "README.md"};
  for (const auto& entry : fs::directory_iterator(fs::path(DOCVIEW_SOURCE_DIR) / "docs"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  for (const fs::path& p : files) check_sample({p, InputForm::markdown, all_words(), true});
}

TEST(ImportCorpus, MarkdownOfOtherProjects) {
  const std::vector<fs::path> files = corpus("markdown");
  ASSERT_GE(files.size(), 12u);
  for (const fs::path& p : files) {
    check_sample({p, InputForm::markdown, all_words(), true});
    check_titles_and_entries(p);
  }
}

TEST(ImportCorpus, LicencesAndChangelogsAsText) {
  const std::vector<fs::path> files = corpus("text");
  ASSERT_GE(files.size(), 8u);
  for (const fs::path& p : files) {
    check_sample({p, InputForm::text, licence_options(false), true});
    check_sample({p, InputForm::text, licence_options(true), true});
  }
}

TEST(MachineCorpus, MarkdownUnderUsrShareDoc) {
  if (!machine_corpus_wanted()) GTEST_SKIP() << machine_corpus_off;
  const std::vector<fs::path> files = found("/usr/share/doc", {".md", ".md.gz", ".markdown"}, 40);
  if (files.empty()) GTEST_SKIP() << "no Markdown under /usr/share/doc";
  for (const fs::path& p : files) check_sample({p, InputForm::markdown, all_words(), false});
}

TEST(MachineCorpus, LicencesAndChangelogsUnderUsrShare) {
  if (!machine_corpus_wanted()) GTEST_SKIP() << machine_corpus_off;
  std::vector<fs::path> files = found("/usr/share/common-licenses", {""}, 12);
  const std::vector<fs::path> changelogs = found("/usr/share/doc", {"changelog.Debian.gz", "NEWS.gz"}, 12);
  files.insert(files.end(), changelogs.begin(), changelogs.end());
  if (files.empty()) GTEST_SKIP() << "no licences or changelogs on this machine";
  for (const fs::path& p : files) {
    check_sample({p, InputForm::text, licence_options(false), false});
    check_sample({p, InputForm::text, licence_options(true), false});
  }
}

}  // namespace
