// A manual page's source (roff) as the text that man shows, for the plain text import to read.
// The page is formatted by man -l (or mandoc where man is missing), run without a shell, the
// path one argument after "--", in a fixed environment: the width given, plain text with no
// overstrikes or colours, UTF-8.
#pragma once

#include <string>

// The formatted page, `width` columns wide, into `text`. False with `problem` when no formatter
// is installed, it fails, it runs for more than a minute or it gives more than `max_bytes`.
bool format_man_page(const std::string& path, int width, size_t max_bytes, std::string& text,
                     std::string& problem);

// Takes out what a terminal would draw over: "X\bX" (bold) and "_\bX" (underline) become "X",
// and colour switches (ESC [ ... m) go.
std::string without_overstrikes(const std::string& text);
