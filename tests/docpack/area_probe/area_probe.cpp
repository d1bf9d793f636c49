// A stand-in for the viewer in docpack's end-to-end tests: it carries the embedded document
// object, loads it at start as the viewer does, and reports what it loaded.
//
//   area_probe dump TEXT INFO   writes the two areas as loaded into the address space
//   area_probe decode           one line per document line: LineIsRun (0/1), then the
//                               DecodeLine text with controls kept and dropped, in hex
//   area_probe help             the help text it carries, byte for byte
//   area_probe present          exit code 0 when docpack has written a document into it, else 3
#include <cstdio>
#include <string>

#include "doc/decode.h"
#include "doc/document.h"
#include "doc/embedded_areas.h"

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

bool write_file(const char* path, const uint8_t* bytes, size_t count) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, count, f) == count;
  return std::fclose(f) == 0 && ok;
}

std::string hex(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    out.push_back(hex_digits[c >> 4]);
    out.push_back(hex_digits[c & 15]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  load_document();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "dump" && argc == 4) {
    if (!write_file(argv[2], document.DocText, doc_text_bytes) ||
        !write_file(argv[3], document.DocInfo, doc_info_bytes)) {
      std::fprintf(stderr, "area_probe: cannot write the areas\n");
      return 1;
    }
    return 0;
  }
  if (mode == "decode" && argc == 2) {
    for (int line = 1; line <= LineCount(); ++line) {
      const std::string kept = DecodeLine(line, true);
      const bool is_run = line_kind.LineIsRun;
      const std::string dropped = DecodeLine(line, false);
      std::printf("%d %s %s\n", is_run ? 1 : 0, hex(kept).c_str(), hex(dropped).c_str());
    }
    return 0;
  }
  if (mode == "help" && argc == 2) {
    const std::string help = embedded_help_text();
    return std::fwrite(help.data(), 1, help.size(), stdout) == help.size() ? 0 : 1;
  }
  if (mode == "present" && argc == 2) return embedded_document_present() ? 0 : 3;
  std::fprintf(stderr, "usage: area_probe dump TEXT INFO | decode | help | present\n");
  return 1;
}
