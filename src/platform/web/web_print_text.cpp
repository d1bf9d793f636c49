// Printer streams back to text. PCL's escape sequences are ESC, a parameter character (21h to
// 2Fh), a group character, then values and parameters up to a terminating capital letter
// (40h to 5Eh); ESC/P's are ESC and a command letter, with one byte of value for the few
// commands that take one.
#include "platform/web/web_print_text.h"

#include "charset/cp437.h"
#include "charset/utf8.h"

namespace {

constexpr char esc = 27, form_feed = 12, carriage_return = 13, line_feed = 10;

// ESC/P commands that the viewer sends with one value byte after the command letter.
constexpr std::string_view dot_matrix_valued = "-C";

bool is_pcl_parameter(uint8_t c) { return c >= 0x21 && c <= 0x2F; }
bool is_pcl_terminator(uint8_t c) { return c >= 0x40 && c <= 0x5E; }

// The length of the escape sequence at stream[at] (an ESC), clipped to the stream.
size_t escape_length(std::string_view s, size_t at) {
  if (at + 1 >= s.size()) return s.size() - at;
  const uint8_t c = uint8_t(s[at + 1]);
  if (dot_matrix_valued.find(char(c)) != std::string_view::npos) return std::min<size_t>(3, s.size() - at);
  if (!is_pcl_parameter(c)) return 2;
  size_t i = at + 3;  // past ESC, parameter and group characters
  while (i < s.size() && !is_pcl_terminator(uint8_t(s[i]))) ++i;
  return std::min(i + 1, s.size()) - at;
}

}  // namespace

std::vector<std::string> printed_pages(std::string_view s) {
  std::vector<std::string> pages(1);
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == esc) {
      i += escape_length(s, i);
      continue;
    }
    ++i;
    if (c == form_feed) {
      pages.emplace_back();
    } else if (c == line_feed) {
      pages.back() += '\n';
    } else if (c != carriage_return) {
      append_utf8(pages.back(), cp437_screen_glyph(uint8_t(c)));
    }
  }
  // A stream that ends with a form feed leaves an empty page behind it, which no printer prints.
  if (pages.size() > 1 && pages.back().empty()) pages.pop_back();
  return pages;
}

std::string printer_file_name(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == esc && is_pcl_parameter(uint8_t(s[i + 1])) && s[i + 1] != '-') return "LPT1.pcl";
  return "LPT1.prn";
}
