// docpack's way back: a document read out of the two areas, written in the source format so
// that building the text again gives the same areas.
#pragma once

#include <string>
#include <vector>

#include "docpack/encode/encode.h"

// The source form of `doc`. Anything of the areas that the source format cannot say (areas made
// by another builder can hold such things) adds one line to `warnings`; building the source then
// gives areas that differ there.
std::string extract_source(const PackedDocument& doc, std::vector<std::string>& warnings);

// The same, refused when the source would not build: false with `problem` naming what of the
// areas the source format cannot say (and the document line, where it is one line's).
bool extract_buildable_source(const PackedDocument& doc, std::string& source,
                              std::vector<std::string>& warnings, std::string& problem);
