// The two document areas: DocText (the lines) and DocInfo (tables, texts, colours, rights),
// as the viewer holds them in its data in the emulated address space, with the named fields
// of DocInfo read at their offsets.
//
// Every read stays inside the two areas, whatever they hold: a count above its limit is taken
// at the limit, a string longer than its field is cut to the field, and a DocText position at or
// past the end of the area reads as a carriage return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "charset/line_format.h"

constexpr size_t doc_text_bytes = 64512;
constexpr size_t doc_info_bytes = 36960;
constexpr uint8_t doc_text_fill = 0x20;
constexpr uint8_t doc_info_fill = 0x49;  // "I"

constexpr uint16_t max_lines = 16800;
constexpr uint8_t max_sections = 140;
constexpr uint8_t max_menu_entries = 56;
constexpr uint8_t max_info_lines = 10;
constexpr uint8_t max_header_lines = 3;

// Offsets of the DocInfo fields, each named after its field with _at (the accessors below carry
// the fields' own names).
constexpr size_t left_margin_at = 1;
constexpr size_t colour_scheme_at = 2;
constexpr size_t doc_status_attr_at = 3;
constexpr size_t doc_text_attr_at = 4;
constexpr size_t doc_high1_attr_at = 5;
constexpr size_t doc_high2_attr_at = 6;
constexpr size_t doc_high3_attr_at = 7;
constexpr size_t menu_frame_attr_at = 8;
constexpr size_t menu_bar_attr_at = 9;
constexpr size_t title_at = 10;  // string of at most 30
constexpr size_t header_count_at = 41;
constexpr size_t header_line_at(int k) { return 41 * k + 1; }  // strings of at most 40
constexpr size_t menu_style_at = 165;
constexpr size_t menu_count_at = 166;
constexpr size_t menu_entry_at(int k) { return 41 * k + 126; }  // strings of at most 40
constexpr size_t line_count_at = 2477;
constexpr size_t line_start_at(int line) { return 2477 + 2 * line; }
constexpr size_t section_count_at = 36079;
constexpr size_t section_start_at(int k) { return 36078 + 2 * k; }
constexpr size_t compressed_at = 36360;
constexpr size_t info_count_at = 36361;
constexpr size_t info_line_at(int k) { return 36362 + 59 * (k - 1); }  // strings of at most 58
constexpr size_t output_rights_at = 36952;
constexpr size_t trailer_at = 36953;  // 7 zero bytes, not read

// The longest strings the fields hold (each field is a length byte and that many characters).
constexpr size_t title_max = 30;
constexpr size_t header_max = 40;
constexpr size_t menu_entry_max = 40;
constexpr size_t info_line_max = 58;

struct DocumentState {
  uint8_t* DocText = nullptr;  // doc_text_bytes bytes in the address space
  uint8_t* DocInfo = nullptr;  // doc_info_bytes bytes in the address space
};
extern DocumentState document;
// Tests: forgets the areas (every DocText byte then reads as a carriage return, every field as 0).
void reset_document();

// Start-up: takes the references to the two areas embedded in the executable, where they lie.
void load_document();
// Tests: puts the given areas (padded with their fill) into the address space instead.
void load_document_from(const uint8_t* text, size_t text_size, const uint8_t* info, size_t info_size);

// DocText byte at pos; a carriage return at or past the end of the area. (Inline: the decoder
// reads every byte through it.)
inline uint8_t doc_byte(uint32_t pos) {
  if (pos >= doc_text_bytes || !document.DocText) return carriage_return;
  return document.DocText[pos];
}

// DocInfo fields.
uint8_t LeftMargin();
uint8_t ColourScheme();
void set_colour_scheme(uint8_t scheme);  // the colour key's in-memory change
uint8_t DocStatusAttr();
uint8_t DocTextAttr();
uint8_t DocHigh1Attr();
uint8_t DocHigh2Attr();
uint8_t DocHigh3Attr();
uint8_t MenuFrameAttr();
uint8_t MenuBarAttr();
std::string Title();
uint8_t HeaderCount();
std::string HeaderLines(int k);
uint8_t MenuStyle();
void set_menu_style(uint8_t style);
uint8_t MenuCount();
std::string MenuEntries(int k);
void set_menu_entry(int k, const std::string& text);  // cut to 40 characters
uint16_t LineCount();
uint16_t LineStarts(int line);  // offset in DocText of line 1..LineCount
uint8_t SectionCount();
uint16_t SectionStarts(int k);  // first line of section 1..SectionCount
uint8_t Compressed();
uint8_t InfoCount();
std::string InfoLines(int k);
uint8_t OutputRights();
