// Viewer pages: the module's element and the title, which docpack reads and rewrites, are found
// by their opening tags; page text holds no "<", so the module's text runs to the next "</script>".
#include "docpack/image/page.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "docpack/image/image.h"

#include "charset/cp437.h"
#include "charset/utf8.h"

namespace {

// Matched byte for byte: a page whose tag has other spacing or another order of attributes is not
// taken for a viewer page.
constexpr std::string_view module_open = "<script type=\"application/wasm\" id=\"docview-wasm\">";
constexpr std::string_view script_close = "</script>";
constexpr std::string_view title_open = "<title>", title_close = "</title>";

// The view borrows the vector's memory and must not be used after the vector is changed or
// destroyed.
std::string_view as_text(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The text between `open` and the closing tag that follows it: [begin, end) in `text`.
bool element_text(std::string_view text, std::string_view open, std::string_view close, size_t& begin,
                  size_t& end) {
  // The first opening tag counts, and the closing tag is looked for after it, so an earlier
  // "</script>" of another element does no harm. If the closing tag is missing, `begin` has
  // already been changed.
  const size_t at = text.find(open);
  if (at == std::string_view::npos) return false;
  begin = at + open.size();
  end = text.find(close, begin);
  return end != std::string_view::npos;
}

// Working byte by byte is sound for UTF-8, because the bytes of a multi-byte character are all
// 0x80 or above and match none of these cases.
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

// The digits of page text in order, and each byte's value as a digit (-1: not a digit).
constexpr int page_text_base = 125;
// The values 1 to 127 less two leave exactly 125 digits. NUL and carriage return are left out
// because an HTML parser replaces them, and "<" because it could begin the closing tag. Character
// 1 is digit 0, character 14 is digit 12 and character 127 is digit 124.
constexpr std::array<char, page_text_base> page_text_digits = [] {
  std::array<char, page_text_base> digits{};
  size_t d = 0;
  for (int c = 1; c < 0x80; ++c)
    if (c != '\r' && c != '<') digits[d++] = char(c);
  return digits;
}();
// Covers all 256 byte values, so a byte of damaged text can index it directly once cast to
// uint8_t.
constexpr std::array<int16_t, 256> page_text_value = [] {
  std::array<int16_t, 256> table{};
  table.fill(-1);
  for (size_t d = 0; d < page_text_digits.size(); ++d) table[uint8_t(page_text_digits[d])] = int16_t(d);
  return table;
}();
// Seven digits hold six bytes, as 2^48 is about 2.8e14 and 125^7 about 4.8e14. A shorter last
// group of n bytes takes n + 1 digits. Encoder and decoder must agree on this size.
constexpr size_t page_text_group_bytes = 6;  // 256^6 <= 125^7

// A stretch [begin, end) of the original page and the text that takes its place.
struct Replacement {
  size_t begin, end;
  std::string text;
};

}  // namespace

// Looks for the module's element without unpacking it, so a page with a damaged module still
// counts as a page and gets its own message from page_module.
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
  std::vector<uint8_t> packed;
  // The limit matters because a small packed text can unpack to far more than the page's own size.
  if (!page_text_decode(as_text(page).substr(begin, end - begin), packed) ||
      !zlib_uncompress(packed, max_viewer_bytes, module)) {
    problem = name + ": the viewer module in the page is damaged";
    return false;
  }
  return true;
}

std::vector<uint8_t> page_with_module(const std::vector<uint8_t>& page, const std::vector<uint8_t>& module,
                                      const std::string& document_title) {
  const std::string_view text = as_text(page);
  // Both edits hold offsets into the unchanged page and are applied in one pass, so a replacement
  // of another length doesn't shift the other edit. An element that isn't found is left out of the
  // edits.
  std::vector<Replacement> edits;
  size_t begin, end;
  if (element_text(text, module_open, script_close, begin, end))
    edits.push_back({begin, end, page_text_encode(zlib_compress(module))});
  if (element_text(text, title_open, title_close, begin, end)) {
    std::string utf8, title = document_title;
    while (!title.empty() && title.back() == ' ') title.pop_back();
    // Converted to UTF-8 first and escaped afterwards, so that the escaping sees the characters
    // that will stand in the page.
    for (const char c : title) append_utf8(utf8, cp437_unicode[uint8_t(c)]);
    std::string escaped;
    // A title that is empty or all spaces would leave the page without a name.
    html_escape(escaped, utf8.empty() ? std::string("docview") : utf8);
    edits.push_back({begin, end, escaped});
  }
  // Either element may come first in the page, and the copying below needs the edits in ascending
  // order.
  std::sort(edits.begin(), edits.end(),
            [](const Replacement& a, const Replacement& b) { return a.begin < b.begin; });
  std::vector<uint8_t> out;
  size_t at = 0;
  for (const Replacement& e : edits) {
    out.insert(out.end(), page.begin() + long(at), page.begin() + long(e.begin));
    out.insert(out.end(), e.text.begin(), e.text.end());
    at = e.end;
  }
  // The rest after the last edit, or the whole page when there was none.
  out.insert(out.end(), page.begin() + long(at), page.end());
  return out;
}

std::string page_text_encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size() / page_text_group_bytes * (page_text_group_bytes + 1) + page_text_group_bytes + 1);
  for (size_t i = 0; i < bytes.size(); i += page_text_group_bytes) {
    const size_t n = std::min(page_text_group_bytes, bytes.size() - i);
    uint64_t value = 0;
    // The first byte is the most significant. A last group of the single byte 200 becomes the
    // digits 1 and 75, since 1 * 125 + 75 = 200.
    for (size_t k = 0; k < n; ++k) value = value << 8 | bytes[i + k];
    char digits[page_text_group_bytes + 1];
    // Remainders give the lowest digit first, so the group is filled from its end. Leading zero
    // digits are kept, because the decoder works out the byte count from the digit count.
    for (size_t k = n + 1; k-- > 0;) {
      digits[k] = page_text_digits[value % page_text_base];
      value /= page_text_base;
    }
    out.append(digits, n + 1);
  }
  return out;
}

bool page_text_decode(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  // A group of n digits carries n - 1 bytes, so a single digit left over carries none and the
  // encoder doesn't produce it: 8 characters are refused, 9 are one full group and one byte.
  if (text.size() % (page_text_group_bytes + 1) == 1) return false;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); i += page_text_group_bytes + 1) {
    const size_t digits = std::min(page_text_group_bytes + 1, text.size() - i), n = digits - 1;
    uint64_t value = 0;
    for (size_t k = 0; k < digits; ++k) {
      const int d = page_text_value[uint8_t(text[i + k])];
      if (d < 0) return false;
      value = value * page_text_base + uint64_t(d);
    }
    // Digits can express more than their bytes hold. Two digits 2 and 6 make 256, which doesn't
    // fit one byte, so the text is refused instead of losing the high bits.
    if (value >> (8 * n) != 0) return false;
    for (size_t k = n; k-- > 0;) bytes.push_back(uint8_t(value >> (8 * k)));
  }
  return true;
}

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& bytes) {
  // compressBound gives the largest size the result can have; compress2 then sets `size` to the
  // real one, and the buffer is cut to it.
  uLongf size = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
  out.resize(size);
  return out;
}

// Unpacks chunk by chunk, since the unpacked size is not known beforehand. On failure `bytes` may
// hold part of the output, so the return value decides whether it can be used.
bool zlib_uncompress(const std::vector<uint8_t>& packed, size_t max_bytes, std::vector<uint8_t>& bytes) {
  bytes.clear();
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = uInt(packed.size());
  uint8_t chunk[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    // Cut-off input also ends here, as inflate returns Z_BUF_ERROR when it can make no progress.
    if (status != Z_OK && status != Z_STREAM_END) break;
    const size_t got = sizeof chunk - stream.avail_out;
    // Tested before the chunk is added, so `bytes` doesn't grow past the limit even for a moment.
    if (bytes.size() + got > max_bytes) {
      status = Z_MEM_ERROR;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (status == Z_OK && got == 0 && stream.avail_in == 0) status = Z_DATA_ERROR;  // cut short
  }
  // Bytes left over after the end of the stream count as damage too.
  const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole;
}
