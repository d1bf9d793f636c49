// Test support for byte strings: how often a run of bytes stands in a buffer, counted without
// the program's own marker search (so that a test of that search does not lean on it), and
// bytes written as hex for readable comparisons.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

template <typename Needle>
size_t occurrences(const std::vector<uint8_t>& hay, const Needle& needle) {
  size_t n = 0;
  for (auto it = hay.begin(); (it = std::search(it, hay.end(), needle.begin(), needle.end())) != hay.end();
       ++it)
    ++n;
  return n;
}

inline std::string hex(const std::string& text) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}
