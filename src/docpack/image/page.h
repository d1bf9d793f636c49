// docpack's view of a viewer page (docview.html, made by the web build): the WebAssembly module
// lies in the page as base64 in its script element, and the module carries the two document
// areas (and the help area) exactly as the executable does, found by the same markers. A page is
// read by decoding the module; it is written with the module encoded again and the page's title
// set to the document's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// Base64 (RFC 4648, with padding), as the page carries binary data.
std::string base64_encode(const std::vector<uint8_t>& bytes);
bool base64_decode(std::string_view text, std::vector<uint8_t>& bytes);
