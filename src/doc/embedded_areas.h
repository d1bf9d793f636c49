// How the two document areas sit in the executable file: one object in initialised data, a
// 32-byte marker, DocText, a second 32-byte marker, DocInfo, back to back. docpack finds the
// object by its first marker and checks the second at its fixed distance.
//
// The help area travels beside them in an object of its own: a 32-byte marker, then the area,
// a little-endian word giving the length of the help text followed by the text (the rest zero).
// A length of 0 means the viewer carries no help text; a bare viewer carries none.
//
// A third object, a 32-byte marker and eight bytes, marks a viewer that also shows a file named
// on its command line (the docview program, which docpack writes with --opens-files): its first
// byte after the marker is 'Y' there, 'N' in every other viewer. Neither value is zero, so that
// no build leaves the byte out of the file as a zero tail of its data.
//
// The markers are written here bit-inverted. The viewer builds the real bytes at compile time
// into the object itself; docpack builds them at run time. So a viewer's file holds each marker
// exactly once (inside the object), and docpack's own file holds neither.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "doc/document.h"

constexpr size_t area_marker_bytes = 32;
using AreaMarker = std::array<uint8_t, area_marker_bytes>;

constexpr AreaMarker text_marker_inverted = {
    0xBB, 0xA9, 0xAB, 0xBA, 0xA7, 0xAB, 0xCF, 0xCE,  // "DVTEXT01"
    0x3E, 0x2E, 0xD3, 0xF3, 0x6D, 0xD9, 0xCF, 0xA7, 0x4A, 0xE3, 0xEA, 0x8E,
    0x61, 0x3E, 0x84, 0x41, 0xED, 0xEB, 0xAB, 0xED, 0xF3, 0x6D, 0x1F, 0xD3,
};
constexpr AreaMarker info_marker_inverted = {
    0xBB, 0xA9, 0xB6, 0xB1, 0xB9, 0xB0, 0xCF, 0xCE,  // "DVINFO01"
    0xE0, 0x3F, 0x1C, 0xCE, 0x7B, 0x6A, 0xF2, 0x04, 0x4E, 0x2A, 0xA3, 0x6F,
    0x30, 0x91, 0x4A, 0x50, 0x38, 0xE8, 0x70, 0xEB, 0xB4, 0x24, 0x0F, 0x61,
};

constexpr AreaMarker help_marker_inverted = {
    0xBB, 0xA9, 0xB7, 0xBA, 0xB3, 0xAF, 0xCF, 0xCE,  // "DVHELP01"
    0x5C, 0x91, 0x0E, 0xD6, 0x27, 0xB8, 0x63, 0xF0, 0x1A, 0x84, 0xC9, 0x3D,
    0x72, 0xE5, 0x0B, 0xAE, 0x96, 0x48, 0xD3, 0x1F, 0x65, 0xBC, 0x2A, 0x87,
};

constexpr AreaMarker opens_marker_inverted = {
    0xBB, 0xA9, 0xB0, 0xAF, 0xBA, 0xB1, 0xCF, 0xCE,  // "DVOPEN01"
    0xE9, 0x84, 0xC9, 0x50, 0xAC, 0xFF, 0xCE, 0xF5, 0x02, 0xD9, 0xE6, 0x88,
    0x58, 0x17, 0x09, 0xCC, 0x4A, 0x2C, 0x24, 0x14, 0x37, 0xE7, 0x97, 0x12,
};

// Offsets inside the embedded object.
constexpr size_t embedded_text_marker_at = 0;
constexpr size_t embedded_text_at = embedded_text_marker_at + area_marker_bytes;
constexpr size_t embedded_info_marker_at = embedded_text_at + doc_text_bytes;
constexpr size_t embedded_info_at = embedded_info_marker_at + area_marker_bytes;
constexpr size_t embedded_object_bytes = embedded_info_at + doc_info_bytes;

// The help area: its size, where its text starts, and the longest text it holds.
constexpr size_t help_area_bytes = 8192;
constexpr size_t help_text_at = 2;
constexpr size_t help_text_max_bytes = help_area_bytes - help_text_at;
constexpr size_t embedded_help_marker_at = 0;
constexpr size_t embedded_help_at = embedded_help_marker_at + area_marker_bytes;
constexpr size_t embedded_help_object_bytes = embedded_help_at + help_area_bytes;

// The mark of a viewer that opens files: its byte after the marker, and the object's size.
constexpr size_t embedded_opens_flag_at = area_marker_bytes;
constexpr size_t embedded_opens_object_bytes = embedded_opens_flag_at + 8;
constexpr uint8_t opens_files_no = 'N';
constexpr uint8_t opens_files_yes = 'Y';

// The real marker bytes, built at run time so that no caller's file holds them.
AreaMarker text_marker();
AreaMarker info_marker();
AreaMarker help_marker();
AreaMarker opens_marker();

// Whether docpack has written a document into this executable: a bare viewer's areas still
// hold nothing but their fill.
bool embedded_document_present();
// The object's pages that the data beside it brought into memory are let go, to come back
// from the file as the viewer reads them. Called first thing at start.
void set_embedded_document_aside();
// The help text that this executable carries; empty when it carries none.
std::string embedded_help_text();
// Whether it carries any (one look at the text's length).
bool embedded_help_present();
// Whether this executable is marked as one that shows a file named on its command line.
bool embedded_opens_files();
// Areas read from elsewhere (a file that docview was asked to show), DocText then DocInfo back
// to back, which load_document then uses in place of the embedded ones. They must stay in
// memory, unmoved, until the program ends.
void use_areas_instead(uint8_t* text_then_info);
