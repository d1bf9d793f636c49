// Viewer pages: the module's element and the title, which docpack reads and rewrites, are found
// by their opening tags; base64 holds no "<", so the module's text runs to the next "</script>".
#include "docpack/image/page.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "charset/cp437.h"
#include "charset/utf8.h"

namespace {

constexpr std::string_view module_open = "<script type=\"application/wasm\" id=\"docview-wasm\">";
constexpr std::string_view script_close = "</script>";
constexpr std::string_view title_open = "<title>", title_close = "</title>";

std::string_view as_text(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The text between `open` and the closing tag that follows it: [begin, end) in `text`.
bool element_text(std::string_view text, std::string_view open, std::string_view close, size_t& begin,
                  size_t& end) {
  const size_t at = text.find(open);
  if (at == std::string_view::npos) return false;
  begin = at + open.size();
  end = text.find(close, begin);
  return end != std::string_view::npos;
}

void html_escape(std::string& out, const std::string& utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// Base64 (RFC 4648): the alphabet, and each byte's value in it (-1: not a digit).
constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::array<int8_t, 256> base64_value = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (size_t i = 0; i < 64; ++i) table[uint8_t(base64_alphabet[i])] = int8_t(i);
  return table;
}();

struct Replacement {
  size_t begin, end;
  std::string text;
};

}  // namespace

bool is_viewer_page(const std::vector<uint8_t>& file) {
  size_t begin, end;
  return element_text(as_text(file), module_open, script_close, begin, end);
}

bool page_module(const std::vector<uint8_t>& page, const std::string& name, std::vector<uint8_t>& module,
                 std::string& problem) {
  size_t begin, end;
  if (!element_text(as_text(page), module_open, script_close, begin, end)) {
    problem = name + " is not a viewer page";
    return false;
  }
  if (!base64_decode(as_text(page).substr(begin, end - begin), module)) {
    problem = name + ": the viewer module in the page is damaged";
    return false;
  }
  return true;
}

std::vector<uint8_t> page_with_module(const std::vector<uint8_t>& page, const std::vector<uint8_t>& module,
                                      const std::string& document_title) {
  const std::string_view text = as_text(page);
  std::vector<Replacement> edits;
  size_t begin, end;
  if (element_text(text, module_open, script_close, begin, end))
    edits.push_back({begin, end, base64_encode(module)});
  if (element_text(text, title_open, title_close, begin, end)) {
    std::string utf8, title = document_title;
    while (!title.empty() && title.back() == ' ') title.pop_back();
    for (const char c : title) append_utf8(utf8, cp437_unicode[uint8_t(c)]);
    std::string escaped;
    html_escape(escaped, utf8.empty() ? std::string("docview") : utf8);
    edits.push_back({begin, end, escaped});
  }
  std::sort(edits.begin(), edits.end(),
            [](const Replacement& a, const Replacement& b) { return a.begin < b.begin; });
  std::vector<uint8_t> out;
  size_t at = 0;
  for (const Replacement& e : edits) {
    out.insert(out.end(), page.begin() + long(at), page.begin() + long(e.begin));
    out.insert(out.end(), e.text.begin(), e.text.end());
    at = e.end;
  }
  out.insert(out.end(), page.begin() + long(at), page.end());
  return out;
}

std::string base64_encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = uint32_t(bytes[i]) << 16;
    if (n > 1) group |= uint32_t(bytes[i + 1]) << 8;
    if (n > 2) group |= uint32_t(bytes[i + 2]);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? base64_alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

bool base64_decode(std::string_view text, std::vector<uint8_t>& bytes) {
  std::string clean;
  clean.reserve(text.size());
  for (const char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
  if (clean.size() % 4 != 0) return false;
  // Padding only at the end: one "=" or two.
  size_t padding = 0;
  while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
  bytes.clear();
  bytes.reserve(3 * clean.size() / 4);
  for (size_t i = 0; i < clean.size(); i += 4) {
    const bool last = i + 4 == clean.size();
    const size_t digits = last ? 4 - padding : 4;
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      int value = 0;
      if (k < digits) {
        value = base64_value[uint8_t(clean[i + k])];
        if (value < 0) return false;
      }
      group = (group << 6) | uint32_t(value);
    }
    bytes.push_back(uint8_t(group >> 16));
    if (digits > 2) bytes.push_back(uint8_t(group >> 8));
    if (digits > 3) bytes.push_back(uint8_t(group));
  }
  return true;
}
