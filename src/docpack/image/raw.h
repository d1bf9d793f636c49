// docpack's raw mode: the two areas taken from, or written to, files that hold them byte for
// byte, with no source format in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes a copy of the viewer at `viewer_path` to `out_path` with DocText from `text_path` and
// DocInfo from `info_path`, each padded with its area's fill. A file longer than its area is
// refused. The copy carries `help` as its help text (empty: none).
bool pack_raw(const std::string& text_path, const std::string& info_path, const std::string& viewer_path,
              const std::string& out_path, const std::vector<uint8_t>& help, std::string& problem);

// Writes the two areas of the viewer at `viewer_path` to `text_path` and `info_path`.
bool extract_raw(const std::string& viewer_path, const std::string& text_path, const std::string& info_path,
                 std::string& problem);
