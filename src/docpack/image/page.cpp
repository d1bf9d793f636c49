// Viewer pages: the module's element and the title, which docpack reads and rewrites, are found
// by their opening tags; base64 holds no "<", so the module's text runs to the next "</script>".
// Base64 itself is OpenSSL's.
#include "docpack/image/page.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string_view>

#include "docpack/encode/encode.h"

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
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), int(bytes.size()));
  out.resize(size_t(n));
  return out;
}

bool base64_decode(std::string_view text, std::vector<uint8_t>& bytes) {
  std::string clean;
  clean.reserve(text.size());
  for (const char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
  if (clean.size() % 4 != 0) return false;
  bytes.assign(3 * clean.size() / 4 + 1, 0);
  const int n =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(clean.data()), int(clean.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts the padding as data; the "=" at the end say how much to drop.
  size_t size = size_t(n);
  if (!clean.empty() && clean.back() == '=') --size;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') --size;
  bytes.resize(size);
  return true;
}
