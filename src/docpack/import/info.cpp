// The information screen from what a document says of itself, and the strict readers of the
// package files that name it. The readers take only a package's name and version: the JSON
// reader checks the whole grammar (so that a broken file is told, not half read) but keeps only
// the two top-level strings; the TOML reader reads the "key = value" lines of [project] (or
// Poetry's [tool.poetry]) and leaves the rest of the file alone.
#include "docpack/import/info.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "doc/document.h"
#include "docpack/encode/encode.h"
#include "docpack/files/files.h"
#include "docpack/import/writer.h"

namespace {

// ---- JSON ----

// Nesting deeper than this is refused: the reader recurses, and no package file nests so.
constexpr int max_json_depth = 64;

// One cursor, `at`, moves through `text` as the methods call one another. Each returns false on
// the first break of the grammar, and callers pass that straight up, so `at` is of use only while
// all have returned true.
struct JsonReader {
  std::string_view text;
  size_t at = 0;
  std::string problem;

  // Always false, so that a caller can return it directly. The first problem is kept, and its byte
  // is counted from 1.
  bool fail(const std::string& what) {
    if (problem.empty()) problem = what + " at byte " + std::to_string(at + 1);
    return false;
  }
  void blanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
      ++at;
  }
  // Only the word itself is compared: for "nullx" this succeeds, and the "x" is refused by the
  // caller, which wants a comma or a closing bracket next.
  bool literal(std::string_view word) {
    if (text.substr(at, word.size()) != word) return fail("not JSON");
    at += word.size();
    return true;
  }
  // Static, because the TOML reader below uses it for its own escapes.
  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool hex4(char32_t& out) {
    if (at + 4 > text.size()) return fail("a \\u escape cut short");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hex_digit(text[at++]);
      if (d < 0) return fail("a \\u escape that is not hex");
      out = out * 16 + char32_t(d);
    }
    return true;
  }
  // Appends the decoded string to `out` without clearing it, so callers hand in an empty one. `at`
  // goes from the opening quote to just past the closing one.
  bool string(std::string& out) {
    if (at >= text.size() || text[at] != '"') return fail("a string expected");
    ++at;
    while (at < text.size() && text[at] != '"') {
      const char c = text[at];
      // The cast matters: where char is signed, the bytes of UTF-8 text above 0x7F would be
      // negative and taken for control characters.
      if (uint8_t(c) < 0x20) return fail("a control character in a string");
      if (c != '\\') {
        out.push_back(c);
        ++at;
        continue;
      }
      // A backslash as the very last byte leaves the loop here, and the test after it reports the
      // missing end.
      if (++at >= text.size()) break;
      const char e = text[at++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t c32 = 0;
          if (!hex4(c32)) return false;
          // Characters above U+FFFF come as two escapes, a high surrogate and then a low one.
          // Either one without the other is refused, since it has no UTF-8 form.
          if (c32 >= 0xD800 && c32 < 0xDC00) {
            char32_t low = 0;
            if (text.substr(at, 2) != "\\u") return fail("a lone surrogate");
            at += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low >= 0xE000) return fail("a lone surrogate");
            c32 = 0x10000 + ((c32 - 0xD800) << 10) + (low - 0xDC00);
          } else if (c32 >= 0xDC00 && c32 < 0xE000) {
            return fail("a lone surrogate");
          }
          append_utf8(out, c32);
          break;
        }
        default: return fail("an unknown escape in a string");
      }
    }
    if (at >= text.size()) return fail("a string without its end");
    ++at;
    return true;
  }
  // Checks a number's form and steps over it; its value is not kept. Since value() sends every
  // unknown first character here, this is also where stray text is told as "not JSON".
  bool number() {
    const size_t start = at;
    if (at < text.size() && text[at] == '-') ++at;
    auto digits = [&] {
      const size_t from = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      return at > from;
    };
    // A leading zero stands alone: of "012" only the "0" is taken, and the caller then refuses the
    // "1" where it wants a comma or a closing bracket.
    if (at < text.size() && text[at] == '0')
      ++at;
    else if (!digits())
      return fail("not JSON");
    if (at < text.size() && text[at] == '.') {
      ++at;
      if (!digits()) return fail("a number without digits after its point");
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      ++at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
      if (!digits()) return fail("a number without its exponent");
    }
    return at > start;
  }
  // A value; at depth 1, the object's "name" and "version" strings go to `info`.
  bool value(int depth, PackageInfo* top) {
    // The outermost object is depth 1, so 64 levels pass and a value at the 65th is refused before
    // anything of it is read.
    if (depth > max_json_depth) return fail("JSON nested too deep");
    blanks();
    if (at >= text.size()) return fail("the JSON ends early");
    const char c = text[at];
    if (c == '{') {
      ++at;
      blanks();
      if (at < text.size() && text[at] == '}') return ++at, true;
      for (;;) {
        // After a comma the loop comes back here and must find another key, so {"a":1,} fails with
        // "a string expected".
        blanks();
        std::string key;
        if (!string(key)) return false;
        blanks();
        if (at >= text.size() || text[at] != ':') return fail("a ':' expected");
        ++at;
        blanks();
        // `top` is set for the outermost object alone, as inner values get a null pointer. A
        // "name" that is no string goes through value() like any other member and is only checked;
        // of two string values for one key the later stays.
        if (top && (key == "name" || key == "version") && at < text.size() && text[at] == '"') {
          std::string s;
          if (!string(s)) return false;
          (key == "name" ? top->name : top->version) = s;
        } else if (!value(depth + 1, nullptr)) {
          return false;
        }
        blanks();
        if (at < text.size() && text[at] == ',') {
          ++at;
          continue;
        }
        if (at < text.size() && text[at] == '}') return ++at, true;
        return fail("a ',' or '}' expected");
      }
    }
    if (c == '[') {
      ++at;
      blanks();
      if (at < text.size() && text[at] == ']') return ++at, true;
      for (;;) {
        if (!value(depth + 1, nullptr)) return false;
        blanks();
        if (at < text.size() && text[at] == ',') {
          ++at;
          continue;
        }
        if (at < text.size() && text[at] == ']') return ++at, true;
        return fail("a ',' or ']' expected");
      }
    }
    if (c == '"') {
      // The text is decoded only for its checks, so that a bad escape in a value nobody wants
      // still makes the file malformed.
      std::string ignored;
      return string(ignored);
    }
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return number();
  }
};

// ---- TOML ----

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A TOML string value at the start of `v`: "basic" with escapes or 'literal'. False when it is
// a string that breaks the rules; `is_string` false when the value is no string at all.
bool toml_string(std::string_view v, std::string& out, bool& is_string, std::string& problem) {
  // Three outcomes: true with `is_string` for a string read into `out`, true without it for
  // another kind of value, which the caller passes over, and false with `problem` for a broken
  // string.
  is_string = !v.empty() && (v[0] == '"' || v[0] == '\'');
  if (!is_string) return true;
  const char quote = v[0];
  if (v.substr(0, 3) == std::string(3, quote)) {
    is_string = false;  // a multi-line string: a name or version never is one
    return true;
  }
  size_t i = 1;
  for (; i < v.size() && v[i] != quote; ++i) {
    // In a 'literal' string a backslash is an ordinary character. In a "basic" one the character
    // after it is consumed below, so an escaped quote does not end the loop.
    if (quote == '\'' || v[i] != '\\') {
      out.push_back(v[i]);
      continue;
    }
    if (++i >= v.size()) break;
    switch (v[i]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'u':
      case 'U': {
        const size_t n = v[i] == 'u' ? 4 : 8;
        // `i` stands on the "u", so the last digit is at i + n and must lie inside `v`. Eight hex
        // digits just fill the 32 bits of `c`, so the sum cannot overflow before the range test.
        if (i + n >= v.size()) return problem = "a \\u escape cut short", false;
        char32_t c = 0;
        for (size_t k = 1; k <= n; ++k) {
          const int d = JsonReader::hex_digit(v[i + k]);
          if (d < 0) return problem = "a \\u escape that is not hex", false;
          c = c * 16 + char32_t(d);
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
          return problem = "an escape that is no character", false;
        append_utf8(out, c);
        // Leaves `i` on the last digit; the loop's own step then moves past it.
        i += n;
        break;
      }
      default: return problem = "an unknown escape in a string", false;
    }
  }
  if (i >= v.size()) return problem = "a string without its end", false;
  // Only blanks or a comment may follow the closing quote: `"1.0" # stable` passes, `"1.0" beta`
  // does not.
  const std::string_view rest = trim_blanks(v.substr(i + 1));
  if (!rest.empty() && rest[0] != '#') return problem = "text after a string", false;
  return true;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows symbolic links, so a link to a regular file counts as one. A path that cannot be
// looked up counts as no file, and the callers go on to their next name.
bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Package files are small; a larger one is no package file.
constexpr FileLimit package_file_limit{1 << 20, "larger than a package file"};

}  // namespace

// Reads into a PackageInfo of its own and copies at the end, so `info` is unchanged when the text
// turns out broken, even after its name was seen.
bool package_from_json(std::string_view text, PackageInfo& info, std::string& problem) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  JsonReader r;
  r.text = text;
  PackageInfo found;
  r.blanks();
  // value() would accept an array or a bare string too, so the opening brace is asked for first.
  if (r.at >= text.size() || text[r.at] != '{') {
    problem = "not a JSON object";
    return false;
  }
  if (!r.value(1, &found)) {
    problem = r.problem;
    return false;
  }
  r.blanks();
  if (r.at != text.size()) {
    problem = "text after the JSON at byte " + std::to_string(r.at + 1);
    return false;
  }
  info.name = found.name;
  info.version = found.version;
  return true;
}

// Goes line by line, remembering the last table header, and collects [project] and [tool.poetry]
// apart, since either may come first. Only a broken string for a name or version in those two
// tables is an error.
bool package_from_pyproject(std::string_view text, PackageInfo& info, std::string& problem) {
  std::string table;
  PackageInfo project, poetry;
  int line_no = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = trim_blanks(text.substr(at, end - at));
    at = end + 1;
    ++line_no;
    if (l.empty() || l[0] == '#') continue;
    if (l[0] == '[') {
      const size_t close = l.find(']');
      // Takes what stands before the first "]": "[project]" gives "project", while "[[tool.x]]"
      // gives "[tool.x", which matches neither table. A header that is not closed gives an empty
      // name, so the lines under it are skipped.
      table =
          close == std::string_view::npos ? std::string() : std::string(trim_blanks(l.substr(1, close - 1)));
      continue;
    }
    // The whole table name is compared, so a "name" under [project.urls], say, is not taken for
    // the package's.
    PackageInfo* into = table == "project" ? &project : table == "tool.poetry" ? &poetry : nullptr;
    const size_t eq = l.find('=');
    if (!into || eq == std::string_view::npos) continue;
    const std::string_view key = trim_blanks(l.substr(0, eq));
    if (key != "name" && key != "version") continue;
    std::string value, what;
    bool is_string = false;
    if (!toml_string(trim_blanks(l.substr(eq + 1)), value, is_string, what)) {
      problem = "line " + std::to_string(line_no) + ": " + what;
      return false;
    }
    if (is_string) (key == "name" ? into->name : into->version) = value;
  }
  // The tables are not mixed: once [project] has a name, its version is used even when empty, and
  // Poetry's is ignored. With no name in either, the result is still true.
  const PackageInfo& chosen = !project.name.empty() ? project : poetry;
  info.name = chosen.name;
  info.version = chosen.version;
  return true;
}

// Stops at the first blank line, so a field of the same name in a later paragraph is not taken.
// False when the field is missing or has no value.
bool package_from_copyright(std::string_view text, PackageInfo& info) {
  // The header paragraph of the machine-readable format: "Upstream-Name: NAME".
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = trim_blanks(text.substr(at, end - at));
    at = end + 1;
    if (l.empty()) break;
    constexpr std::string_view field = "Upstream-Name:";
    if (l.substr(0, field.size()) == field) {
      info.name = std::string(trim_blanks(l.substr(field.size())));
      return !info.name.empty();
    }
  }
  return false;
}

bool package_from_debian_changelog(std::string_view text, PackageInfo& info) {
  // The first entry's first line: "glibc (2.36-9+deb12u14) bookworm; urgency=medium".
  size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos) return false;
  // With no newline, find gives npos, and npos - at is still more than what is left, so substr
  // takes the rest of the text.
  const std::string_view l = text.substr(at, text.find('\n', at) - at);
  const size_t open = l.find(" ("), close = l.find(')');
  // The version needs at least one character: it starts at open + 2, so the bracket closes at open
  // + 3 or later. A blank before the opening means the line does not begin with a lone package
  // name.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + 3 || open == 0 ||
      l.substr(0, open).find_first_of(" \t") != std::string_view::npos)
    return false;
  if (info.name.empty()) info.name = std::string(l.substr(0, open));
  // In the example above `open` is 5 and `close` is 22, so the version is the 15 characters from 7
  // on, "2.36-9+deb12u14".
  info.version = std::string(l.substr(open + 2, close - open - 2));
  return true;
}

namespace {

// The start of a Debian changelog beside a copyright file, compressed or not: its first line is
// all that is read.
bool debian_changelog_head(const std::string& dir, std::string& text) {
  constexpr size_t head_bytes = 4096;
  for (const char* name : {"changelog.Debian.gz", "changelog.gz"}) {
    // `dir` must end with its slash, or be empty, since the name is joined on directly.
    const std::string path = dir + name;
    if (!is_file(path)) continue;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) continue;
    text.assign(head_bytes, '\0');
    const int n = gzread(f, text.data(), unsigned(head_bytes));
    gzclose(f);
    // gzread gives a negative count on an error; that becomes an empty text, and the next name is
    // tried.
    text.resize(n > 0 ? size_t(n) : 0);
    if (!text.empty()) return true;
  }
  for (const char* name : {"changelog.Debian", "changelog"}) {
    const std::string path = dir + name;
    std::vector<uint8_t> bytes;
    std::string ignored;
    // Unlike the compressed form, this is read whole under the package file limit and cut
    // afterwards. A changelog that cannot be read is passed over without a message.
    if (!is_file(path) || !read_whole_file(path, package_file_limit, bytes, ignored)) continue;
    text.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), head_bytes)));
    return true;
  }
  return false;
}

}  // namespace

// Tries the names in order and stops at the first that gives a package. A file that names none
// lets the search go on, but one that is unreadable or malformed ends it with an error. `info` is
// written only on success.
bool read_package_info(const std::string& dir, PackageInfo& info, std::string& problem) {
  if (!is_directory(dir)) {
    problem = "--info-from " + dir + ": not a directory";
    return false;
  }
  const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (const char* name : {"package.json", "pyproject.toml", "debian/copyright", "copyright"}) {
    const std::string path = base + name;
    if (!is_file(path)) continue;
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, package_file_limit, bytes, problem)) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    PackageInfo found;
    std::string what;
    const std::string_view n(name);
    const bool ok = n == "package.json"     ? package_from_json(text, found, what)
                    : n == "pyproject.toml" ? package_from_pyproject(text, found, what)
                                            : (package_from_copyright(text, found), true);
    if (!ok) {
      problem = path + ": " + what;
      return false;
    }
    // A copyright file names no version (and an older one no package): the changelog beside it
    // does.
    std::string changelog;
    if (n.find("copyright") != std::string_view::npos &&
        debian_changelog_head(path.substr(0, path.size() - std::string_view("copyright").size()), changelog))
      package_from_debian_changelog(changelog, found);
    if (found.name.empty()) continue;
    found.file = path;
    info = found;
    return true;
  }
  problem =
      "--info-from " + dir + ": no package.json, pyproject.toml or copyright file there names a package";
  return false;
}

void add_info_from_text(ImportWriter& w, const ImportOptions& options, const std::string& paragraph,
                        int line) {
  // Lines that the writer already holds win, and nothing is added to them.
  if (!w.info.empty()) return;
  std::vector<std::pair<std::string, int>> lines;
  const PackageInfo& p = options.package;
  if (!p.name.empty()) {
    int bad = 0;
    const std::string head = p.name + (p.version.empty() ? "" : " " + p.version);
    lines.push_back({cut_on_word(w.plain(decode_lenient(head, bad), 0, 0), max_info_chars), 0});
  } else if (!w.title.empty()) {
    lines.push_back({w.title, w.title_line});
  }
  Cells words = plain_cells(paragraph);
  for (Cell& c : words)
    if (c.byte == tab_byte || c.byte == form_feed_byte) c.byte = ' ';
  const std::vector<Cells> wrapped = wrap_cells(words, max_info_chars, max_info_chars, max_info_chars);
  for (size_t i = 0; i < wrapped.size(); ++i) {
    std::string text = cells_text(wrapped[i]);
    if (text.empty()) continue;
    // One line of room is left and more rows wait, so this row becomes the last and carries the
    // mark. When it is the final row, it is added whole below.
    if (lines.size() + 1 == max_info_lines && i + 1 < wrapped.size()) {
      // The last line there is room for: marked, so that the reader sees that more followed.
      // (Blanks after it make cut_on_word always cut, at the text's last word that leaves room.)
      lines.push_back({cut_on_word(text + std::string(max_info_chars, ' '), max_info_chars), line});
      break;
    }
    if (lines.size() == max_info_lines) break;
    lines.push_back({text, line});
  }
  for (const auto& [text, from] : lines) w.add_info(text, from);
}
