// docpack's view of a viewer page (docview.html, made by the web build): the WebAssembly module
// lies in the page compressed (zlib) and written as page text in its script element, and the
// module carries the two document areas (and the help area) exactly as the executable does, found
// by the same markers. A page is read by decoding and unpacking the module; it is written with the
// module compressed and encoded again and the page's title set to the document's.
//
// Page text (as cmake/make_page.py writes it and the page's loading.js reads it): binary data as
// characters that mean the same in any ASCII-based encoding and that a script element keeps as
// they are, 0x01 to 0x7F without CR and "<". Each group of up to six bytes, as a big-endian
// number, is one more digit than bytes in base 125, most significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when the file's bytes are a viewer page rather than an executable.
bool is_viewer_page(const std::vector<uint8_t>& file);

// The module of a viewer page, decoded.
bool page_module(const std::vector<uint8_t>& page, const std::string& name, std::vector<uint8_t>& module,
                 std::string& problem);

// The page with `module` in place of its own and the document's title (code page 437) as its
// title.
std::vector<uint8_t> page_with_module(const std::vector<uint8_t>& page, const std::vector<uint8_t>& module,
                                      const std::string& title);

// Page text, both ways; false for text that is not page text.
std::string page_text_encode(const std::vector<uint8_t>& bytes);
bool page_text_decode(std::string_view text, std::vector<uint8_t>& bytes);

// zlib's format (the browser's DecompressionStream("deflate") reads it); unpacking stops, false,
// at damaged data or past `max_bytes`.
std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& bytes);
bool zlib_uncompress(const std::vector<uint8_t>& packed, size_t max_bytes, std::vector<uint8_t>& bytes);
