// The search's reading of the document: a line's plain text decoded and upper-cased into the
// search state's own buffer, the comparison with the key, and the matcher that reads DocText's
// bytes in one run to find the next line whose plain text may hold the key.
#pragma once

#include <string_view>

// Prepares the byte tables for the document's Compressed setting and the matcher for the key
// (at most 80 characters, upper-cased); FindText does it at its start.
void prepare_search(std::string_view key);

// The plain text of a line (DecodeLine (line, false)), upper-cased a..z, into
// search.line_upper; returns its length. Line 0 and lines above LineCount are empty.
int decode_line_upper(int line);

// 1-based position of key in the first length bytes of text, 0 when absent or key is empty.
int find_key(const char* text, int length, std::string_view key);

// The first line of from .. last whose plain text may hold the prepared key, last + 1 when
// there is none. No line before it in that stretch holds the key; the line itself is to be
// checked with decode_line_upper and find_key (it may be a run line, or hold the key only past
// the 255th character).
int next_line_that_may_hold_key(int from, int last);
