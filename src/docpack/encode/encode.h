// docpack's byte level: the letter-group compression of
// ordinary lines, the byte forms of picture rows, and the document as docpack holds it between
// the source and the two areas (PackedDocument), with its writing into and reading out of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "charset/cp437.h"
#include "charset/line_format.h"
#include "charset/utf8.h"

// ---- Line bytes ----

constexpr int screen_columns = 80;

void append_run_field(std::string& out, uint8_t value);

// The two areas' contents, as docpack reads or writes them.
struct DocumentAreas {
  std::vector<uint8_t> text;  // doc_text_bytes
  std::vector<uint8_t> info;  // doc_info_bytes
};

// ---- Letter-group compression ----

// The fewest-bytes rendering of `text` (CP437 bytes of an ordinary line, without marker or
// carriage return) with WordTable codes, found by dynamic programming over the line.
std::string compress_optimal(std::string_view text);
// The same, under the screen rule: no group may reach past column 80 of the unscrolled page
// before the point where the page drawing stops, so that the first screen shows exactly the
// plain text (the drawing leaves out a group that does not fit, and would show later letters in
// its place). `left_margin` is the document's LeftMargin.
std::string compress_for_screen(std::string_view text, int left_margin);
// Longest match first at every position: the baseline that the optimal parse is measured by.
std::string compress_greedy(std::string_view text);
// The text of a compressed ordinary line: every code replaced by its letter group.
std::string expand_codes(std::string_view stored);

// ---- The document between source and areas ----

// One picture cell: its character and, in an AttrRunLine, its attribute.
struct RunGroup {
  uint8_t attr = 0;
  uint8_t ch = ' ';
  uint8_t count = 0;
};

struct PackedDocument {
  std::string title;                      // CP437, at most 30
  std::vector<std::string> header_lines;  // at most 3 of at most 40
  std::vector<std::string> menu_entries;  // at most 56 of at most 40
  std::vector<uint16_t> section_starts;   // at most 140, ascending
  std::vector<std::string> info_lines;    // at most 10 of at most 58
  std::vector<std::string> lines;         // stored bytes of each line, without its carriage return
  uint8_t left_margin = 0;
  uint8_t colour_scheme = 1;
  uint8_t status_attr = 0x70, text_attr = 0x07, high1_attr = 0x0E, high2_attr = 0x0A, high3_attr = 0x0F;
  uint8_t menu_frame_attr = 0x1F, menu_bar_attr = 0x70;
  uint8_t menu_style = 1;
  uint8_t output_rights = 2;
  uint8_t compressed = 1;
};

// A count as every report of docpack gives it: a comma between each group of three digits
// ("16,800").
std::string with_commas(size_t n);

// Limits of the areas, shared by the source checks and the reading of areas.
constexpr size_t max_title_chars = 30;
constexpr size_t max_header_chars = 40;
constexpr size_t max_menu_chars = 40;
constexpr size_t max_info_chars = 58;

// The stored form of an ordinary text line (CP437 bytes with tabs, colour switches and form
// feeds as bytes). A compressed document stores the line as a LiteralLine when it holds a byte
// 127..254 or begins with 0x01. A line that would begin with 0x00 or 0x1B would be read as a
// picture row and is refused. Returns false with `problem` set.
bool encode_text_line(std::string_view text, bool compressed, int left_margin, std::string& stored,
                      std::string& problem);
// The stored form of a picture row: an AttrRunLine when `with_attrs`, else a RunLine (groups'
// attributes unused). Groups of count 0 are left out.
std::string encode_run_line(const std::vector<RunGroup>& groups, bool with_attrs);

// Line kinds as the page drawing reads them.
enum class LineKind { ordinary, literal, run, attr_run };
LineKind line_kind_of(std::string_view stored, bool compressed);
// The groups of a run line (after its marker). False when a group is cut short.
bool read_run_groups(std::string_view stored, std::vector<RunGroup>& groups);
// The text bytes of an ordinary or literal line: codes expanded, marker dropped, tabs kept.
std::string text_of_line(std::string_view stored, bool compressed);
// The length DecodeLine gives the line with controls kept (tabs as 8, before any cut).
size_t decoded_length(std::string_view stored, bool compressed);

// The whole DocText size of the lines, carriage returns included.
size_t text_bytes_used(const PackedDocument& doc);
// Fills both areas, unused bytes with their fill. The caller has kept every limit.
void write_areas(const PackedDocument& doc, DocumentAreas& areas);
// Reads a document out of the areas; refuses areas that break the layout (counts past their
// limits, tables out of order, a line that runs past the area).
bool read_areas(const DocumentAreas& areas, PackedDocument& doc, std::string& problem);
