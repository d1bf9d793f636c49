// docpack's byte level: code page 437 and its Unicode forms, the letter-group compression of
// ordinary lines, the byte forms of picture rows, and the document as docpack holds it between
// the source and the two areas (PackedDocument), with its writing into and reading out of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docpack_image.h"

// ---- Code page 437 ----

// The Unicode form of every CP437 byte, the glyphs of the control range included: this is what
// the screen shows for the byte, and what a source file writes for it.
inline constexpr std::array<char32_t, 256> cp437_unicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The CP437 byte for a Unicode character, or -1 when code page 437 has no form for it. Besides
// the forms above, a few look-alikes that editors commonly produce are taken (Greek beta for
// sharp s, Greek mu for the micro sign, the ohm sign for omega). The control characters
// U+0001..U+001F and U+007F have no form here: a source writes the glyphs of those bytes.
int cp437_from_unicode(char32_t ch);

// The UTF-8 form of a Unicode character.
void append_utf8(std::string& out, char32_t ch);

// One UTF-8 decoded line: its characters, or the 1-based column of the first malformed byte
// sequence (a column counts characters, as an editor shows them).
struct Utf8Line {
  std::u32string chars;
  int bad_column = 0;  // 0 when the line is well formed
};
Utf8Line decode_utf8(std::string_view bytes);

// ---- Line bytes ----

constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t attr_run_marker = 0x1B;
constexpr uint8_t run_marker = 0x00;
constexpr uint8_t literal_marker = 0x01;
constexpr uint8_t tab_byte = 9;
constexpr uint8_t form_feed_byte = 12;
constexpr uint8_t tilde_byte = 0x7E;
constexpr size_t max_decoded_chars = 255;
constexpr int screen_columns = 80;

// The colour switches of a text line: highlight k (1..3) on, and the return to normal that
// belongs to it (printing turns them into bold, italic and underline, on and off).
constexpr std::array<uint8_t, 4> highlight_on = {0, 6, 16, 3};
constexpr std::array<uint8_t, 4> highlight_off = {0, 5, 17, 4};

// Run fields whose plain byte could be read as a line end or as the start of an escape are
// written as the escape 00 00 digit: value, digit.
struct RunEscape {
  uint8_t value;
  uint8_t digit;
};
constexpr std::array<RunEscape, 6> run_escapes = {
    {{0, '0'}, {9, '1'}, {10, '2'}, {13, '3'}, {26, '4'}, {27, '5'}}};
void append_run_field(std::string& out, uint8_t value);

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
