// Reading a document source: directives, text lines with their markup, pictures, and the
// checks of every limit, ending in a PackedDocument ready for the areas.
#include "docpack/source/source.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "doc/decode.h"
#include "doc/document.h"
#include "platform/pc/dos.h"

namespace {

// The position of a name is its colour number, 0 to 15. colour_number answers that index and
// colour_name indexes the table with each half of an attribute, so reordering the names would
// change the colours that both reading and writing use.
constexpr std::array<std::string_view, 16> colour_names = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};

// The numbers 11, 12 and 13 take "th" in every hundred, which is why the last two digits are
// tested before the last one: 21 gives "21st", but 111 has tens 11 and gives "111th".
std::string ordinal(size_t n) {
  const size_t tens = n % 100, units = n % 10;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : units == 1               ? "st"
                       : units == 2               ? "nd"
                       : units == 3               ? "rd"
                                                  : "th";
  return with_commas(n) + suffix;
}

// Both digits are masked, so a larger value shows its low byte and cannot index past the digit
// table.
std::string hex2(unsigned v) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

std::string utf8_of(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences in the text come through whole
// and can still be quoted in messages.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Answers -1 for anything that is not a hex digit. Callers also pass bytes of UTF-8 text cast to
// char32_t; those fall outside the three ranges and so get -1 as well.
int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

bool is_blank(char32_t c) { return c == ' ' || c == '\t'; }

// A colour name without blanks or hyphens, "gray" spelt "grey": "lightgrey".
int colour_number(std::string_view squeezed) {
  // The blanks are taken out of each table name before comparing, since the caller has already
  // joined its words: "light grey" in the table matches "lightgrey". An empty string matches no
  // name and gives -1.
  for (size_t i = 0; i < colour_names.size(); ++i) {
    std::string name;
    for (char c : colour_names[i])
      if (c != ' ') name.push_back(c);
    if (name == squeezed) return int(i);
  }
  return -1;
}

// What a line of the source may hold, and so which markup and characters it takes.
enum class Field { text_line, string, art_row };

// A line as it waits for finish. Text lines hold CP437 bytes that are not yet encoded, because the
// compression switch and the left margin may still be set further down the source; picture rows
// were encoded by finish_picture and are stored unchanged.
struct ParsedLine {
  bool is_text = true;  // else a picture row already in its stored form
  std::string bytes;
  int source_line = 0;
};

// Marks where a section begins by an index into Parser::lines, not by a document line number. The
// number is known only in finish, where section breaks may add lines in front.
struct SectionMark {
  std::string title;
  int source_line = 0;
  size_t first_index = 0;  // index in Parser::lines of the section's first line
};

// While normal is true, attr stays 0. finish_picture relies on this when it joins neighbouring
// cells, since normal cells then differ in their character alone.
struct PictureColour {
  bool normal = true;  // the colour scheme's normal text colour: the row becomes a RunLine
  uint8_t attr = 0;
};

// Holds the rows between @picture and @end. Nothing is resolved while they are gathered:
// finish_picture pairs art row r with map row r and looks up the keys, so an @colour may stand
// after the rows that use it.
struct Picture {
  int start_line = 0;
  PictureColour fallback;
  std::map<char32_t, PictureColour> keys;
  std::vector<std::pair<std::string, int>> art;     // cells (CP437), source line
  std::vector<std::pair<std::u32string, int>> map;  // keys, source line
  bool in_map = false;
};

// The state of one parse. The directives and line readers fill lines, sections and the settings in
// doc; finish then turns lines and sections into the document's lines, section starts and menu
// entries. While picture holds a value, lines that are not directives belong to that picture.
struct Parser {
  std::string file;
  // Owned by the caller of parse_source and needed for as long as the parser runs. fail writes
  // through it without a null check, so it must be set before the first line is read.
  std::vector<SourceProblem>* problems = nullptr;
  int line_no = 0;

  PackedDocument doc;
  std::vector<ParsedLine> lines;
  std::vector<SectionMark> sections;
  std::optional<size_t> menu_count;
  int menu_count_line = 0;
  bool section_breaks = false;
  // Keyed by the name after "color" has become "colour", so @text-color following @text-colour
  // counts as the same setting given twice.
  std::map<std::string, int> settings_seen;  // directive given once, and where

  std::optional<Picture> picture;

  // Records a problem and answers false, so that the line or check that found it stops; the
  // parse goes on with the next line to report every problem in one run.
  bool fail(int column, const std::string& message) {
    // Past max_source_problems the message is dropped, but the answer is still false, so the
    // caller stops in the same way.
    if (problems->size() < max_source_problems) problems->push_back({file, line_no, column, message});
    return false;
  }
  bool fail_at(int line, int column, const std::string& message) {
    line_no = line;
    return fail(column, message);
  }
  // Something the viewer will refuse or cut while the document itself is sound.
  void warn(int column, const std::string& message) {
    // A warning changes no result: it returns nothing and the parse can still succeed. With no
    // list set, or a full one, the message is dropped.
    if (warnings && warnings->size() < max_source_problems)
      warnings->push_back({file, line_no, column, message});
  }
  std::vector<SourceProblem>* warnings = nullptr;
};

// ---- Characters and markup ----

// Converts `s` (which starts in source column `column`) into CP437 bytes for the given field.
bool convert(Parser& p, std::u32string_view s, int column, Field field, std::string& out) {
  out.clear();
  // Each highlight stands here once even when its markup is repeated: "{1}{1}" writes the on byte
  // twice but needs a single off byte from "{/}". The order of switching on is kept for that case.
  std::vector<int> open;  // highlights switched on and not yet back to normal, in order
  for (size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    // Columns count Unicode characters and not bytes, because the line was decoded before it came
    // here.
    const int col = column + int(i);
    if (c == '{') {
      // The doubled brace is tested before a closing brace is looked for; otherwise "{{" in a line
      // without "}" would be refused as unclosed markup.
      if (i + 1 < s.size() && s[i + 1] == '{') {
        out.push_back('{');
        ++i;
        continue;
      }
      // Looked for only here: a line of many "{{" would otherwise be scanned to its end at each.
      const size_t close = s.find('}', i + 1);
      if (close == std::u32string_view::npos)
        return p.fail(col, "\"{\" opens markup that no \"}\" closes (write {{ for a brace)");
      const std::string inner = utf8_of(s.substr(i + 1, close - i - 1));
      // Markup is matched in lower case, so {TAB} and {X1B} are taken too, while the message for
      // unknown markup quotes the spelling as it was given.
      const std::string name = lower_ascii(inner);
      const bool text = field == Field::text_line;
      if (name == "@") {
        out.push_back('@');
      } else if (name.size() == 3 && name[0] == 'x' && hex_digit(char32_t(name[1])) >= 0 &&
                 hex_digit(char32_t(name[2])) >= 0) {
        // The byte goes out just as it is named, without the code page lookup and the text line
        // checks that a plain character passes below. For example, {x1B} gives 1 * 16 + 11 = 27.
        const uint8_t b = uint8_t(hex_digit(char32_t(name[1])) * 16 + hex_digit(char32_t(name[2])));
        // A line end inside a text line would split it in two, so this one value is refused there.
        // Strings and picture rows take it.
        if (text && b == carriage_return) return p.fail(col, "{x0D} would end the line");
        out.push_back(char(b));
      } else if (text && name.size() == 1 && name[0] >= '1' && name[0] <= '3') {
        const int h = name[0] - '0';
        out.push_back(char(highlight_on[size_t(h)]));
        if (std::find(open.begin(), open.end(), h) == open.end()) open.push_back(h);
      } else if (text && name.size() == 2 && name[0] == '/' && name[1] >= '1' && name[1] <= '3') {
        const int h = name[1] - '0';
        out.push_back(char(highlight_off[size_t(h)]));
        open.erase(std::remove(open.begin(), open.end(), h), open.end());
      } else if (text && name == "/") {
        if (open.empty()) return p.fail(col, "{/} but no highlight is on");
        // Highlights are switched off in the reverse of the order they came on: after "{1}{2}" the
        // bytes written are off 2, then off 1. This order decides the bytes that are stored.
        for (auto h = open.rbegin(); h != open.rend(); ++h) out.push_back(char(highlight_off[size_t(*h)]));
        open.clear();
      } else if (text && name == "tab") {
        out.push_back(char(tab_byte));
      } else if (text && name == "ff") {
        out.push_back(char(form_feed_byte));
      } else {
        return p.fail(
            col, "unknown markup {" + inner + "}" + (text ? "" : " (only {{, {@} and {xHH} are taken here)"));
      }
      // Moves to the closing brace; the loop's own step then goes past it. The "{{" case above
      // moves by one for the same reason.
      i = close;
      continue;
    }
    if (c == '\t' && field == Field::text_line) {
      out.push_back(char(tab_byte));
      continue;
    }
    if (c == 0x0C && field == Field::text_line) {
      out.push_back(char(form_feed_byte));
      continue;
    }
    // By now a tab or form feed in a text line has been handled, so what arrives here is refused.
    // In a string or a picture row that includes both of them.
    if (c < 0x20 || c == 0x7F) {
      if (c == '\t') return p.fail(col, "a tab cannot stand here: use blanks");
      return p.fail(col, "control character " + unicode_name(c) + " cannot be written as itself: write {x" +
                             hex2(unsigned(c)) + "}");
    }
    const int b = cp437_from_unicode(c);
    if (b < 0) {
      std::string shown;
      append_utf8(shown, c);
      return p.fail(col, "\"" + shown + "\" (" + unicode_name(c) + ") has no form in code page 437");
    }
    // A character may have a form in the code page and still land on a byte that means something
    // else in a text line. Strings and picture rows skip these checks, which is why the messages
    // send the writer to a picture.
    if (field == Field::text_line) {
      const uint8_t byte = uint8_t(b);
      std::string shown;
      append_utf8(shown, c);
      if (in_control_set(byte))
        return p.fail(col, "\"" + shown + "\" (byte " + hex2(byte) +
                               ") would switch colours in a text line: use {1}, {2}, {3} and {/} for "
                               "highlights, or draw the character in a picture");
      if (byte == tab_byte || byte == form_feed_byte || byte == carriage_return)
        return p.fail(col, "\"" + shown + "\" (byte " + hex2(byte) + ") would be read as " +
                               (byte == tab_byte         ? "a tab"
                                : byte == form_feed_byte ? "a form feed"
                                                         : "the line end") +
                               " in a text line: draw it in a picture");
    }
    out.push_back(char(b));
  }
  return true;
}

// The value of a string directive: quotes taken off, escapes resolved, length checked.
bool string_value(Parser& p, std::u32string_view value, int column, size_t max, const std::string& what,
                  std::string& out) {
  // One pair of quotes is removed, and a lone quote is kept as text. Since the directive's value
  // has lost its outer blanks already, quotes are how a string keeps blanks at its ends. The
  // column moves on by one so that messages still point at the right character.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
    ++column;
  }
  if (!convert(p, value, column, Field::string, out)) return false;
  // The length is measured after the markup is resolved, so "{x41}" and "{{" count as one
  // character each.
  if (out.size() > max)
    return p.fail(column, what + " is " + std::to_string(out.size()) + " characters long (at most " +
                              std::to_string(max) + ")");
  return true;
}

// A tag line's text as the launcher reads it, tabs as eight blanks: what breaks the tag
// grammar (empty when nothing does), and the lengths of its program name and argument text.
struct TagReading {
  std::string problem;
  size_t program_chars = 0, argument_chars = 0;
  bool no_swap = false;  // the option -S
};

// Needs a text that begins with "[X", which text_line has checked. With "[X -S:EDIT A.TXT]" the
// option sets no_swap and leaves i at the colon; the command is "EDIT A.TXT", giving program_chars
// 4 and argument_chars 5. On a problem the function returns at once and the counts stay 0.
TagReading read_tag(const std::string& text) {
  TagReading tag;
  std::string s;
  for (char c : text) {
    if (uint8_t(c) == tab_byte)
      s.append(8, ' ');
    else
      s.push_back(c);
  }
  size_t i = 2;
  // Up to two options may stand before the colon, each a "-" with one character, with blanks
  // allowed before them. The min keeps i inside the string when the text ends right after a "-".
  for (int slot = 0; slot < 2; ++slot) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == '-') {
      if (i + 1 < s.size() && (s[i + 1] == 'S' || s[i + 1] == 's')) tag.no_swap = true;
      i = std::min(i + 2, s.size());
    }
  }
  const size_t colon = s.find(':', i);
  if (colon == std::string::npos) {
    tag.problem = "the run-program tag has no \":\" before its command";
    return tag;
  }
  // The search starts two past the colon, so a command has at least one character: "[X:]" finds no
  // end and is refused. A start beyond the end of the string simply finds nothing.
  const size_t end = s.find(']', colon + 2);
  if (end == std::string::npos) {
    tag.problem = "the run-program tag has no \"]\" after its command";
    return tag;
  }
  // Searching again from the front catches a "]" among the options or directly after the colon,
  // both of which the search above passes over.
  if (s.find(']', 2) != end) {
    tag.problem =
        "the first \"]\" of a run-program tag must end its command (the page hides the tag up to the "
        "first \"]\")";
    return tag;
  }
  for (size_t k = 0; k < end; ++k) {
    if (in_control_set(uint8_t(s[k]))) {
      tag.problem = "a run-program tag cannot hold highlights";
      return tag;
    }
  }
  // The program name runs to the first blank; the arguments start at the next non-blank.
  const std::string_view command = std::string_view(s).substr(colon + 1, end - colon - 1);
  const size_t blank = command.find(' ');
  // Without a blank, find answers npos, the largest size_t, and the min then takes the whole
  // command as the program name.
  tag.program_chars = std::min(blank, command.size());
  if (blank != std::string_view::npos) {
    const size_t first = command.find_first_not_of(' ', blank);
    tag.argument_chars = first == std::string_view::npos ? 0 : command.size() - first;
  }
  return tag;
}

// What the viewer will refuse to run, said while the document still builds.
void warn_of_tag_limits(Parser& p, const TagReading& tag) {
  if (tag.argument_chars > command_tail_max_chars)
    p.warn(1, "the run-program tag's arguments are " + std::to_string(tag.argument_chars) +
                  " characters long: DOS passes at most " + std::to_string(command_tail_max_chars) +
                  " to a program, so the viewer refuses to run it");
  if (!tag.no_swap && tag.program_chars > loader_path_max_chars)
    p.warn(1, "the run-program tag's program name is " + std::to_string(tag.program_chars) +
                  " characters long: a run that swaps the viewer out of memory passes a path of at most " +
                  std::to_string(loader_path_max_chars) +
                  ", so the viewer refuses to run it (with the option -S it runs, the viewer staying in "
                  "memory)");
}

// ---- Directives ----

struct Value {
  std::u32string_view text;  // blanks at both ends taken off
  int column = 0;            // source column of its first character
};

// Writes out only on success. The limits low and high are both allowed values.
bool number_value(Parser& p, const Value& v, long low, long high, const std::string& what, long& out) {
  const std::string s = utf8_of(v.text);
  // The length limit comes before the conversion: six digits fit in a long, so std::stol below
  // cannot throw for being out of range. The test of digits stands first in the condition for the
  // same reason, since std::stol would throw on an empty or non-numeric text. A sign is not a
  // digit, so "-1" is refused here.
  bool digits = !s.empty() && s.size() <= 6;
  for (char c : s) digits = digits && c >= '0' && c <= '9';
  if (!digits || std::stol(s) < low || std::stol(s) > high)
    return p.fail(v.column, what + " must be a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high) + (s.empty() ? "" : ", not \"" + s + "\""));
  out = std::stol(s);
  return true;
}

bool colour_value(Parser& p, const Value& v, uint8_t& attr) {
  if (parse_colour(utf8_of(v.text), attr)) return true;
  return p.fail(
      v.column,
      "\"" + utf8_of(v.text) +
          "\" is not a colour: write a name such as \"yellow on blue\" or a hex attribute such as 1E");
}

bool switch_value(Parser& p, const Value& v, bool& out) {
  const std::string s = lower_ascii(utf8_of(v.text));
  if (s == "on" || s == "yes" || s == "true")
    out = true;
  else if (s == "off" || s == "no" || s == "false")
    out = false;
  else
    return p.fail(v.column, "write on or off, not \"" + utf8_of(v.text) + "\"");
  return true;
}

// The caller must give a range that fits in a byte, as the number is cast after the check. When
// the value is refused the field keeps what it had.
bool set_byte(Parser& p, const Value& v, long low, long high, const std::string& what, uint8_t& field) {
  long n = 0;
  if (!number_value(p, v, low, high, what, n)) return false;
  field = uint8_t(n);
  return true;
}

bool do_title(Parser& p, const Value& v) {
  return string_value(p, v.text, v.column, max_title_chars, "the title", p.doc.title);
}

bool do_header(Parser& p, const Value& v) {
  // The limit is tested before the text is read, so one line too many is reported as such even
  // when its text has faults of its own.
  if (p.doc.header_lines.size() >= max_header_lines)
    return p.fail(1, "a " + ordinal(p.doc.header_lines.size() + 1) + " header line: at most " +
                         std::to_string(max_header_lines));
  std::string s;
  if (!string_value(p, v.text, v.column, max_header_chars, "a header line", s)) return false;
  p.doc.header_lines.push_back(s);
  return true;
}

bool do_info(Parser& p, const Value& v) {
  if (p.doc.info_lines.size() >= max_info_lines)
    return p.fail(1, "an " + ordinal(p.doc.info_lines.size() + 1) + " information line: at most " +
                         std::to_string(max_info_lines));
  std::string s;
  if (!string_value(p, v.text, v.column, max_info_chars, "an information line", s)) return false;
  p.doc.info_lines.push_back(s);
  return true;
}

bool do_section(Parser& p, const Value& v) {
  if (p.sections.size() >= max_sections)
    return p.fail(
        1, "a " + ordinal(p.sections.size() + 1) + " section: at most " + std::to_string(max_sections));
  SectionMark mark;
  if (!string_value(p, v.text, v.column, max_menu_chars, "a section's menu entry", mark.title)) return false;
  mark.source_line = p.line_no;
  // The next line to be added is the section's first one. If another section comes before any line
  // is added, both get the same index, and finish refuses the earlier one as empty.
  mark.first_index = p.lines.size();
  p.sections.push_back(mark);
  return true;
}

bool do_page(Parser& p, const Value& v) {
  if (!v.text.empty()) return p.fail(v.column, "@page takes nothing after it");
  // Stored as a text line, so it passes through the same encoding in finish as the lines around
  // it.
  p.lines.push_back({true, std::string(1, char(tilde_byte)), p.line_no});
  return true;
}

bool do_menu_count(Parser& p, const Value& v) {
  long n = 0;
  if (!number_value(p, v, 0, max_menu_entries, "the menu count", n)) return false;
  p.menu_count = size_t(n);
  // The count can be compared with the number of sections only at the end, since @menu-count may
  // stand before them. The line is kept so that finish can point back to it.
  p.menu_count_line = p.line_no;
  return true;
}

bool do_output(Parser& p, const Value& v) {
  std::string words = lower_ascii(utf8_of(v.text));
  // A value made of digits alone is taken as the raw byte. This keeps values above 2 writable, for
  // which there are no words.
  if (!words.empty() && std::all_of(words.begin(), words.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return set_byte(p, v, 0, 255, "the output rights", p.doc.output_rights);
  for (char& c : words)
    if (c == ',' || c == '+' || c == '&') c = ' ';
  std::vector<std::string> tokens;
  for (size_t i = 0; i < words.size();) {
    while (i < words.size() && words[i] == ' ') ++i;
    size_t j = i;
    while (j < words.size() && words[j] != ' ') ++j;
    if (j > i && words.substr(i, j - i) != "and") tokens.push_back(words.substr(i, j - i));
    i = j;
  }
  // Sorting makes the order of the words irrelevant: "print, file" and "file and print" both
  // become file, print. A repeated word, "file" alone or an empty value matches none of the three
  // lists and is refused.
  std::sort(tokens.begin(), tokens.end());
  if (tokens == std::vector<std::string>{"none"})
    p.doc.output_rights = 0;
  else if (tokens == std::vector<std::string>{"print"})
    p.doc.output_rights = 1;
  else if (tokens == std::vector<std::string>{"file", "print"})
    p.doc.output_rights = 2;
  else
    return p.fail(v.column,
                  "write @output none, @output print, or @output print, file (sending to a file "
                  "comes only with printing)");
  return true;
}

bool do_compress(Parser& p, const Value& v) {
  bool on = true;
  if (!switch_value(p, v, on)) return false;
  p.doc.compressed = on ? 1 : 0;
  return true;
}

bool do_section_breaks(Parser& p, const Value& v) { return switch_value(p, v, p.section_breaks); }

// An empty value and "normal" both mean the scheme's colour. A picture cannot overwrite an open
// one here, because run_directive refuses directives without in_picture while a picture is open.
bool do_picture(Parser& p, const Value& v) {
  Picture pic;
  pic.start_line = p.line_no;
  const std::string colour = lower_ascii(utf8_of(v.text));
  if (!colour.empty() && colour != "normal") {
    pic.fallback.normal = false;
    if (!colour_value(p, v, pic.fallback.attr)) return false;
  }
  p.picture = pic;
  return true;
}

// Picture-only directives.
bool do_key(Parser& p, const Value& v) {
  if (!p.picture)
    return p.fail(1,
                  "@colour stands only inside a picture (for the document's colours see "
                  "@text-colour and the others)");
  if (v.text.empty()) return p.fail(v.column, "@colour needs a key character and a colour");
  const char32_t key = v.text[0];
  // A row of the map that began with "@" would be read as a directive.
  if (key == '{' || key == '}' || key == '@')
    return p.fail(v.column, "a picture key cannot be a brace or \"@\"");
  size_t rest = 1;
  if (rest >= v.text.size() || !is_blank(v.text[rest]))
    return p.fail(v.column, "@colour needs a single key character, a blank, then a colour");
  while (rest < v.text.size() && is_blank(v.text[rest])) ++rest;
  // The column is moved past the key and the blanks, so a message about the colour points at the
  // colour itself.
  const Value colour{v.text.substr(rest), v.column + int(rest)};
  PictureColour pc;
  if (lower_ascii(utf8_of(colour.text)) != "normal") {
    pc.normal = false;
    if (!colour_value(p, colour, pc.attr)) return false;
  }
  // Asked after the colour has been read, so a key whose colour was refused is not entered and can
  // be given again.
  if (p.picture->keys.count(key))
    return p.fail(v.column, "key \"" + utf8_of(v.text.substr(0, 1)) + "\" is given twice");
  p.picture->keys[key] = pc;
  return true;
}

bool do_map(Parser& p, const Value& v) {
  if (!p.picture) return p.fail(1, "@map stands only inside a picture");
  if (!v.text.empty()) return p.fail(v.column, "@map takes nothing after it");
  if (p.picture->in_map) return p.fail(1, "the picture has two @map lines");
  // From here on picture_line puts rows into the map instead of the art. There is no way back to
  // art rows within the same picture.
  p.picture->in_map = true;
  return true;
}

bool finish_picture(Parser& p) {
  const Picture& pic = *p.picture;
  // More map rows than art rows are refused, and the index art.size() names the first row too
  // many. Fewer are fine: the remaining art rows use the picture's own colour throughout.
  if (pic.map.size() > pic.art.size())
    return p.fail_at(pic.map[pic.art.size()].second, 1,
                     "the map has more rows than the picture (" + std::to_string(pic.art.size()) + ")");
  for (size_t r = 0; r < pic.art.size(); ++r) {
    const std::string& art = pic.art[r].first;
    const std::u32string empty;
    const std::u32string& keys = r < pic.map.size() ? pic.map[r].first : empty;
    // The longer of the two rows sets the width. Where the art is shorter its cells are blanks, so
    // a map can colour cells past the end of the drawing; where the map is shorter, or has a
    // blank, the picture's own colour holds.
    const size_t width = std::max(art.size(), keys.size());
    if (width > max_decoded_chars)
      return p.fail_at(pic.art[r].second, 1,
                       "the picture row is " + std::to_string(width) + " characters wide (at most " +
                           std::to_string(max_decoded_chars) + ")");
    std::vector<RunGroup> groups;
    bool any_normal = false, any_fixed = false;
    for (size_t i = 0; i < width; ++i) {
      PictureColour colour = pic.fallback;
      if (i < keys.size() && keys[i] != ' ') {
        auto it = pic.keys.find(keys[i]);
        if (it == pic.keys.end())
          return p.fail_at(pic.map[r].second, int(i) + 1,
                           "key \"" + utf8_of(keys.substr(i, 1)) + "\" has no @colour in this picture");
        colour = it->second;
      }
      (colour.normal ? any_normal : any_fixed) = true;
      const uint8_t ch = i < art.size() ? uint8_t(art[i]) : uint8_t(' ');
      // Equal neighbours share a group until its count reaches 255, then a new one starts: 300
      // equal cells become groups of 255 and 45.
      if (!groups.empty() && groups.back().ch == ch && groups.back().attr == colour.attr &&
          groups.back().count < 255) {
        ++groups.back().count;
      } else {
        groups.push_back({colour.attr, ch, 1});
      }
    }
    if (any_normal && any_fixed)
      return p.fail_at(
          pic.art[r].second, 1,
          "the picture row mixes normal-coloured cells with fixed colours: a row is either in the "
          "scheme's normal colour or wholly in fixed colours (give the picture a colour, as in "
          "@picture light grey on black, or map every cell)");
    // A row without cells sets neither flag and takes its kind from the picture's colour.
    // Otherwise any_fixed alone decides, as mixed rows were refused above.
    const bool fixed = any_fixed || (!any_normal && !pic.fallback.normal);
    p.lines.push_back({false, encode_run_line(groups, fixed), pic.art[r].second});
  }
  p.picture.reset();
  return true;
}

bool do_end(Parser& p, const Value& v) {
  if (!p.picture) return p.fail(1, "@end closes a picture, and no picture is open");
  if (!v.text.empty()) return p.fail(v.column, "@end takes nothing after it");
  return finish_picture(p);
}

// One entry of the table that run_directive searches. The run function answers false once it has
// recorded a problem. For entries with in_picture set, the function itself checks that a picture
// is open, since run_directive tests only the opposite case.
struct Directive {
  std::string_view name;
  bool once;        // a setting: given at most once
  bool in_picture;  // taken inside a picture
  bool (*run)(Parser&, const Value&);
};

// Names are in lower case with the spelling "colour", because run_directive brings the written
// name into that form before it compares.
constexpr Directive directives[] = {
    {"title", true, false, do_title},
    {"header", false, false, do_header},
    {"info", false, false, do_info},
    {"section", false, false, do_section},
    {"page", false, false, do_page},
    {"menu-count", true, false, do_menu_count},
    {"menu-style", true, false,
     [](Parser& p, const Value& v) { return set_byte(p, v, 0, 255, "the menu style", p.doc.menu_style); }},
    {"menu-frame-colour", true, false,
     [](Parser& p, const Value& v) { return colour_value(p, v, p.doc.menu_frame_attr); }},
    {"menu-bar-colour", true, false,
     [](Parser& p, const Value& v) { return colour_value(p, v, p.doc.menu_bar_attr); }},
    {"colour-scheme", true, false,
     [](Parser& p, const Value& v) {
       return set_byte(p, v, 0, 18, "the colour scheme", p.doc.colour_scheme);
     }},
    {"status-colour", true, false,
     [](Parser& p, const Value& v) { return colour_value(p, v, p.doc.status_attr); }},
    {"text-colour", true, false,
     [](Parser& p, const Value& v) { return colour_value(p, v, p.doc.text_attr); }},
    {"highlight1-colour", true, false,
     [](Parser& p, const Value& v) { return colour_value(p, v, p.doc.high1_attr); }},
    {"highlight2-colour", true, false,
     [](Parser& p, const Value& v) { return colour_value(p, v, p.doc.high2_attr); }},
    {"highlight3-colour", true, false,
     [](Parser& p, const Value& v) { return colour_value(p, v, p.doc.high3_attr); }},
    {"left-margin", true, false,
     [](Parser& p, const Value& v) {
       return set_byte(p, v, 0, screen_columns, "the left margin", p.doc.left_margin);
     }},
    {"output", true, false, do_output},
    {"compress", true, false, do_compress},
    {"section-breaks", true, false, do_section_breaks},
    {"picture", false, false, do_picture},
    {"colour", false, true, do_key},
    {"map", false, true, do_map},
    {"end", false, true, do_end},
};

bool run_directive(Parser& p, const std::u32string& chars) {
  // Tested before anything else, so a comment may also stand inside a picture, where it adds no
  // row to the art or the map.
  if (chars.size() >= 2 && chars[1] == '#') return true;  // a comment
  size_t end = 1;
  while (end < chars.size() && !is_blank(chars[end])) ++end;
  std::string name = lower_ascii(utf8_of(std::u32string_view(chars).substr(1, end - 1)));
  // Accepts the spelling "color" anywhere in a name. The loop ends because "colour" does not
  // contain "color".
  for (size_t at; (at = name.find("color")) != std::string::npos;) name.replace(at, 5, "colour");
  size_t from = end;
  while (from < chars.size() && is_blank(chars[from])) ++from;
  // Blanks are cut from both ends while the column stays that of the first character kept. An
  // empty value is passed on as such, and each directive decides whether it may be empty.
  size_t to = chars.size();
  while (to > from && is_blank(chars[to - 1])) --to;
  const Value value{std::u32string_view(chars).substr(from, to - from), int(from) + 1};

  if (name.empty())
    return p.fail(1, "a directive name must follow \"@\" (write {@} for a text line that begins with @)");
  const Directive* found = nullptr;
  for (const Directive& d : directives)
    if (d.name == name) found = &d;
  if (!found)
    return p.fail(1, "unknown directive @" + name + " (write {@} for a text line that begins with @)");
  if (p.picture && !found->in_picture)
    return p.fail(1, "@" + name + " cannot stand inside a picture (the picture opened at line " +
                         std::to_string(p.picture->start_line) + " ends with @end)");
  if (found->once) {
    auto seen = p.settings_seen.find(name);
    if (seen != p.settings_seen.end())
      return p.fail(1, "@" + name + " is given twice (first at line " + std::to_string(seen->second) + ")");
    // Entered before the value is read, so a setting whose value is refused still counts as given.
    p.settings_seen[name] = p.line_no;
  }
  return found->run(p, value);
}

bool text_line(Parser& p, const std::u32string& chars) {
  std::string bytes;
  if (!convert(p, chars, 1, Field::text_line, bytes)) return false;
  // The limit applies to the decoded length, in which a tab counts as 8 and any other byte,
  // highlight bytes included, as 1. Three tabs and ten letters make 34.
  size_t decoded = 0;
  for (char c : bytes) decoded += uint8_t(c) == tab_byte ? 8 : 1;
  if (decoded > max_decoded_chars)
    return p.fail(1, "the line is " + std::to_string(decoded) +
                         " characters long when decoded, tabs as 8 (at most " +
                         std::to_string(max_decoded_chars) + ")");
  // Lines that begin with "[X" must be complete tags: a problem in the grammar refuses the line,
  // while arguments or a program name that are too long only give warnings.
  if (bytes.size() >= 2 && bytes[0] == '[' && bytes[1] == 'X') {
    const TagReading tag = read_tag(bytes);
    if (!tag.problem.empty()) return p.fail(1, tag.problem);
    warn_of_tag_limits(p, tag);
  }
  p.lines.push_back({true, bytes, p.line_no});
  return true;
}

bool picture_line(Parser& p, const std::u32string& chars) {
  Picture& pic = *p.picture;
  if (pic.in_map) {
    // Map rows stay in Unicode, as a key may be a character without a form in the code page. Their
    // keys are checked in finish_picture.
    pic.map.push_back({chars, p.line_no});
    return true;
  }
  std::string cells;
  if (!convert(p, chars, 1, Field::art_row, cells)) return false;
  pic.art.push_back({cells, p.line_no});
  return true;
}

// Sections, tilde lines and encoding, once every setting is known.
bool finish(Parser& p, int last_line) {
  bool ok = true;
  // A section is empty when the next one starts at the same index: with marks at 0, 4 and 4 and
  // nine lines in all, the second is refused. For the last section the end of the lines takes the
  // place of the next mark.
  for (size_t k = 0; k < p.sections.size(); ++k) {
    const size_t next = k + 1 < p.sections.size() ? p.sections[k + 1].first_index : p.lines.size();
    if (p.sections[k].first_index >= next)
      ok = p.fail_at(p.sections[k].source_line, 1,
                     "the section has no lines before " +
                         std::string(k + 1 < p.sections.size() ? "the next section" : "the end"));
  }
  // Without @menu-count each section gets an entry, up to the limit of the menu; the test below
  // then reports the sections beyond it. So menu can exceed the number of sections only when the
  // directive was given, and menu_count_line is then set.
  const size_t menu = p.menu_count.value_or(std::min<size_t>(p.sections.size(), max_menu_entries));
  if (!p.menu_count && p.sections.size() > max_menu_entries)
    ok = p.fail_at(p.sections[max_menu_entries].source_line, 1,
                   "a " + ordinal(max_menu_entries + 1) + " menu entry: the section menu holds at most " +
                       std::to_string(max_menu_entries) +
                       " (set @menu-count to leave the later sections out of it)");
  if (menu > p.sections.size())
    ok = p.fail_at(p.menu_count_line, 1,
                   "the menu count " + std::to_string(menu) + " is above the number of sections (" +
                       std::to_string(p.sections.size()) + ")");
  for (size_t k = 0; k < menu && k < p.sections.size(); ++k)
    p.doc.menu_entries.push_back(p.sections[k].title);

  // Every line is coded even past a limit, so that the message can say by how much the document
  // is too large and where it reached the limit.
  const bool compressed = p.doc.compressed != 0;
  size_t used = 0, line_count = 0;
  int text_full_at = 0, lines_full_at = 0;
  size_t next_section = 0;
  // Adds one document line. Only text is encoded here. A line that cannot be encoded is reported
  // and not counted, and the loop goes on with the next one.
  auto add = [&](bool is_text, const std::string& bytes, int source_line) {
    std::string stored = bytes;
    std::string problem;
    if (is_text && !encode_text_line(bytes, compressed, p.doc.left_margin, stored, problem)) {
      ok = p.fail_at(source_line, 1, problem);
      return;
    }
    if (++line_count > max_lines && !lines_full_at) lines_full_at = source_line;
    // Each line costs one byte more than its stored length. Only the first source line to pass the
    // limit is remembered, whereas used keeps growing for the total in the message.
    if (used + stored.size() + 1 > doc_text_bytes && !text_full_at) text_full_at = source_line;
    used += stored.size() + 1;
    // Once either limit is passed the document's lines stop growing. Whoever reads the document
    // must therefore wait for a successful parse.
    if (!lines_full_at && !text_full_at) p.doc.lines.push_back(stored);
  };
  for (size_t i = 0; i < p.lines.size(); ++i) {
    while (next_section < p.sections.size() && p.sections[next_section].first_index == i) {
      if (p.section_breaks) add(true, std::string(1, char(tilde_byte)), p.sections[next_section].source_line);
      // Section starts count document lines from 1. The min keeps a count above 65,535 from
      // wrapping round in the cast.
      p.doc.section_starts.push_back(uint16_t(std::min<size_t>(line_count + 1, 0xFFFF)));
      ++next_section;
    }
    add(p.lines[i].is_text, p.lines[i].bytes, p.lines[i].source_line);
  }
  if (lines_full_at)
    ok = p.fail_at(lines_full_at, 1,
                   "the document has " + with_commas(line_count) + " lines, " +
                       with_commas(line_count - max_lines) + " more than the " + with_commas(max_lines) +
                       " it may hold; the " + ordinal(max_lines + 1) +
                       " line of the document comes from here");
  if (text_full_at)
    ok = p.fail_at(text_full_at, 1,
                   "the document text needs " + with_commas(used) + " bytes, " +
                       with_commas(used - doc_text_bytes) + " more than the " + with_commas(doc_text_bytes) +
                       " that DocText holds; the text reached the limit at this line");
  // Said only when nothing else was reported, as lines that were refused earlier could be the
  // reason that none are left.
  if (line_count == 0 && p.problems->empty())
    ok = p.fail_at(last_line, 0, "the document has no lines (at least 1 is needed)");
  return ok;
}

}  // namespace

std::string format_problem(const SourceProblem& problem) {
  std::string out = problem.file;
  if (problem.line > 0) out += ":" + std::to_string(problem.line);
  if (problem.line > 0 && problem.column > 0) out += ":" + std::to_string(problem.column);
  return out + ": " + problem.message;
}

// For callers that want a single message: the one recorded first is handed over. front() has
// something to return because the parse below answers false only with at least one problem in the
// list.
bool parse_source(std::string_view source, const std::string& file_name, PackedDocument& doc,
                  SourceProblem& problem) {
  std::vector<SourceProblem> problems;
  if (parse_source(source, file_name, doc, problems)) return true;
  problem = problems.front();
  return false;
}

bool parse_source(std::string_view source, const std::string& file_name, PackedDocument& doc,
                  std::vector<SourceProblem>& problems) {
  std::vector<SourceProblem> warnings;
  return parse_source(source, file_name, doc, problems, warnings);
}

// The parse behind both shorter forms. Both lists are cleared first, so messages from an earlier
// run do not remain, and doc is written only on success.
bool parse_source(std::string_view source, const std::string& file_name, PackedDocument& doc,
                  std::vector<SourceProblem>& problems, std::vector<SourceProblem>& warnings) {
  problems.clear();
  warnings.clear();
  Parser p;
  p.file = file_name;
  p.problems = &problems;
  p.warnings = &warnings;
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  size_t at = 0;
  // A line feed at the very end closes the last line and does not start an empty one, so "a\n" is
  // one line. The carriage return of a CR LF ending is taken off below.
  while (at < source.size()) {
    size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    std::string_view raw = source.substr(at, end - at);
    at = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    ++p.line_no;
    const Utf8Line line = decode_utf8(raw);
    if (line.bad_column) {
      p.fail(line.bad_column, "the line is not valid UTF-8 here");
      continue;
    }
    const bool directive = !line.chars.empty() && line.chars[0] == '@';
    if (directive)
      run_directive(p, line.chars);
    else if (p.picture)
      picture_line(p, line.chars);
    else
      text_line(p, line.chars);
    // With the list full, reading stops at once, and the closing checks in finish are not made.
    if (problems.size() >= max_source_problems) return false;
  }
  if (p.picture) p.fail_at(p.picture->start_line, 1, "the picture that starts here is not closed with @end");
  finish(p, std::max(p.line_no, 1));
  if (!problems.empty()) return false;
  doc = std::move(p.doc);
  return true;
}

// Answers false for an unknown colour and leaves attr as it was. "yellow on blue" gives fore 14
// and back 1, so 1 * 16 + 14 = 0x1E, the same as writing "1E" or "0x1E".
bool parse_colour(std::string_view text, uint8_t& attr) {
  std::string s = lower_ascii(text);
  if (s.size() == 4 && s[0] == '0' && s[1] == 'x') s = s.substr(2);
  if (s.size() == 2 && hex_digit(char32_t(s[0])) >= 0 && hex_digit(char32_t(s[1])) >= 0) {
    attr = uint8_t(hex_digit(char32_t(s[0])) * 16 + hex_digit(char32_t(s[1])));
    return true;
  }
  for (char& c : s)
    if (c == '-' || c == '_' || c == '\t') c = ' ';
  for (size_t at; (at = s.find("gray")) != std::string::npos;) s.replace(at, 4, "grey");
  // Split at the word "on".
  std::vector<std::string> words;
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j;
  }
  std::string fore, back;
  bool on = false;
  // The words on each side of the first "on" are joined without blanks, the form colour_number
  // expects, so "light-grey" and "light grey" both give "lightgrey".
  for (const std::string& w : words) {
    if (w == "on" && !on)
      on = true;
    else
      (on ? back : fore) += w;
  }
  const int f = colour_number(fore);
  // Without "on" the background is black: "yellow" alone gives 0x0E. With "on" but no colour after
  // it, back is empty, colour_number gives -1 and the text is refused.
  const int b = on ? colour_number(back) : 0;
  if (f < 0 || b < 0) return false;
  attr = uint8_t(b * 16 + f);
  return true;
}

// The low four bits are the foreground and the high four the background. parse_colour reads the
// result back to the same attribute, so the two must change together.
std::string colour_name(uint8_t attr) {
  return std::string(colour_names[attr & 15]) + " on " + std::string(colour_names[attr >> 4]);
}

std::string source_string(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    const uint8_t b = uint8_t(c);
    if (b == '{')
      out += "{{";
    else if (b == 0x00 || b == 0xFF)
      out += "{x" + hex2(b) + "}";
    else
      append_utf8(out, cp437_unicode[b]);
  }
  const bool blank_edge = !cp437.empty() && (cp437.front() == ' ' || cp437.back() == ' ');
  const bool looks_quoted = cp437.size() >= 2 && cp437.front() == '"' && cp437.back() == '"';
  // Quotes protect blanks at the ends, which the directive reader would cut off. A text that
  // already has quotes at both ends gets a second pair, because string_value takes one pair off
  // and must leave the text's own.
  if (blank_edge || looks_quoted) out = "\"" + out + "\"";
  return out;
}

std::string size_report(const PackedDocument& doc, const std::string& file_name) {
  const bool compressed = doc.compressed != 0;
  size_t plain = 0;
  for (const std::string& line : doc.lines) {
    const LineKind kind = line_kind_of(line, compressed);
    // Ordinary and literal lines count with their decoded length and other kinds with their stored
    // length, plus one byte per line in either case. This matches how the used bytes are counted
    // in finish, so the ratio compares like with like.
    plain +=
        1 + (kind == LineKind::ordinary || kind == LineKind::literal ? text_of_line(line, compressed).size()
                                                                     : line.size());
  }
  const size_t used = text_bytes_used(doc);
  // DocInfo: the fixed fields, then the used slots of its four tables.
  constexpr size_t table_bytes =
      41 * max_menu_entries + 2 * max_lines + 2 * max_sections + 59 * max_info_lines;
  // Taking the full tables from the total leaves the fixed fields; the slots in use are then added
  // back at the same sizes per entry. The sizes here and in table_bytes must stay the same.
  const size_t info_used = (doc_info_bytes - table_bytes) + 41 * doc.menu_entries.size() +
                           2 * doc.lines.size() + 2 * doc.section_starts.size() + 59 * doc.info_lines.size();
  auto percent = [](size_t part, size_t whole) {
    // Works in tenths of a percent, with half of the whole added to round to the nearest: 2 of 3
    // gives (2000 + 1) / 3 = 667, shown as 66.7%. A whole of 0 gives 0.0% instead of a division by
    // zero.
    const size_t tenths = whole ? (part * 1000 + whole / 2) / whole : 0;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
  };
  std::string out = file_name + ": the document fits\n";
  out += "  lines:        " + with_commas(doc.lines.size()) + " of " + with_commas(max_lines) + "\n";
  out += "  sections:     " + std::to_string(doc.section_starts.size()) + " of " +
         std::to_string(max_sections) + ", menu entries " + std::to_string(doc.menu_entries.size()) + " of " +
         std::to_string(max_menu_entries) + "\n";
  out += "  DocText:      " + with_commas(used) + " of " + with_commas(doc_text_bytes) + " bytes (" +
         percent(used, doc_text_bytes) + ")\n";
  out += "  DocInfo:      " + with_commas(info_used) + " of " + with_commas(doc_info_bytes) + " bytes (" +
         percent(info_used, doc_info_bytes) + ")\n";
  if (compressed) {
    out += "  compression:  " + with_commas(used) + " bytes for " + with_commas(plain) +
           " bytes of plain text (ratio " + percent(used, plain) + ")\n";
  } else {
    out += "  compression:  off\n";
  }
  return out;
}

std::string unicode_name(char32_t ch) {
  std::string hex;
  // Collects the digits from the lowest up and goes on to at least four, then the return line
  // reverses them: 0x41 gathers 1, 4, 0, 0 and becomes U+0041. The length test also makes 0 come
  // out as U+0000.
  for (char32_t rest = ch; rest != 0 || hex.size() < 4; rest >>= 4)
    hex.push_back("0123456789ABCDEF"[rest & 15]);
  return "U+" + std::string(hex.rbegin(), hex.rend());
}
