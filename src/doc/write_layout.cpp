// docview_layout: writes the document areas' layout, as document.h and embedded_areas.h define
// it, into a JSON file for the programs outside C++ that build or look for the areas (the
// end-to-end harness, the web page's maker, the benchmarks' scripts). The build runs it, so
// that these headers stay the one place where the layout is written down.
//
// Fields are offsets into DocInfo. A list of fields gives the offset of its entry 1, the step
// from one entry to the next, the most entries and, for strings, the most characters.
#include <cstdio>
#include <string>
#include <utility>

#include "charset/line_format.h"
#include "doc/document.h"
#include "doc/embedded_areas.h"

namespace {

std::string hex(const AreaMarker& marker) {
  std::string out;
  char two[3];
  for (uint8_t b : marker) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

std::string list(size_t first_at, size_t second_at, size_t max_count, size_t max_chars) {
  std::string out = "{\"first_at\": " + std::to_string(first_at) +
                    ", \"step\": " + std::to_string(second_at - first_at) +
                    ", \"max_count\": " + std::to_string(max_count);
  if (max_chars) out += ", \"max_chars\": " + std::to_string(max_chars);
  return out + "}";
}

std::string layout() {
  std::string j = "{\n";
  j += "  \"doc_text\": {\"bytes\": " + std::to_string(doc_text_bytes) +
       ", \"fill\": " + std::to_string(doc_text_fill) + ", \"line_end\": " + std::to_string(carriage_return) +
       "},\n";
  j += "  \"doc_info\": {\n";
  j += "    \"bytes\": " + std::to_string(doc_info_bytes) + ", \"fill\": " + std::to_string(doc_info_fill) +
       ", \"trailer_at\": " + std::to_string(trailer_at) + ",\n";
  j += "    \"fields\": {\n";
  constexpr std::pair<const char*, size_t> fields[] = {
      {"left_margin", left_margin_at},         {"colour_scheme", colour_scheme_at},
      {"doc_status_attr", doc_status_attr_at}, {"doc_text_attr", doc_text_attr_at},
      {"doc_high1_attr", doc_high1_attr_at},   {"doc_high2_attr", doc_high2_attr_at},
      {"doc_high3_attr", doc_high3_attr_at},   {"menu_frame_attr", menu_frame_attr_at},
      {"menu_bar_attr", menu_bar_attr_at},     {"title", title_at},
      {"header_count", header_count_at},       {"menu_style", menu_style_at},
      {"menu_count", menu_count_at},           {"line_count", line_count_at},
      {"section_count", section_count_at},     {"compressed", compressed_at},
      {"info_count", info_count_at},           {"output_rights", output_rights_at},
  };
  bool first = true;
  for (const auto& [name, at] : fields) {
    j += first ? "" : ",\n";
    j += std::string("      \"") + name + "\": " + std::to_string(at);
    first = false;
  }
  j += "\n    },\n";
  j += "    \"title_max_chars\": " + std::to_string(title_max) + ",\n";
  j += "    \"lists\": {\n";
  j += "      \"header_line\": " + list(header_line_at(1), header_line_at(2), max_header_lines, header_max) +
       ",\n";
  j += "      \"menu_entry\": " + list(menu_entry_at(1), menu_entry_at(2), max_menu_entries, menu_entry_max) +
       ",\n";
  j += "      \"line_start\": " + list(line_start_at(1), line_start_at(2), max_lines, 0) + ",\n";
  j += "      \"section_start\": " + list(section_start_at(1), section_start_at(2), max_sections, 0) + ",\n";
  j += "      \"info_line\": " + list(info_line_at(1), info_line_at(2), max_info_lines, info_line_max) + "\n";
  j += "    }\n";
  j += "  },\n";
  j += "  \"help_area\": {\"marker\": \"" + hex(help_marker()) +
       "\", \"bytes\": " + std::to_string(help_area_bytes) +
       ", \"text_at\": " + std::to_string(help_text_at) +
       ", \"text_max_bytes\": " + std::to_string(help_text_max_bytes) + "}\n";
  j += "}\n";
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: docview_layout OUTPUT.json\n");
    return 2;
  }
  const std::string text = layout();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
