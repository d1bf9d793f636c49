// The C interface between docpack and its transliteration module, docpack-transliterate.so: the
// only functions docpack looks up in it (by these names, with dlsym). A change of meaning takes
// new names, so that a module of another release is refused rather than misread. Text crosses
// as UTF-8, never NUL-terminated; nothing that either side allocates crosses, nor any exception.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// The Latin letters of `text` by ICU's "Any-Latin; Latin-ASCII" transform. Writes at most
// `capacity` bytes to `out` and returns the length of the whole result (larger than `capacity`:
// call again with that much room), or -1 when the transform cannot be made.
typedef ptrdiff_t docpack_latin_function(const char* text, size_t text_bytes, char* out, size_t capacity);
// The Unicode name of the character `ch` ("ROCKET"), written and returned as above; 0 when it
// has none.
typedef ptrdiff_t docpack_char_name_function(uint32_t ch, char* out, size_t capacity);

docpack_latin_function docpack_latin_v1;
docpack_char_name_function docpack_char_name_v1;
}

constexpr const char* docpack_latin_symbol = "docpack_latin_v1";
constexpr const char* docpack_char_name_symbol = "docpack_char_name_v1";
// The module's file: beside docpack in the build tree, in the bare viewer's directory when installed.
constexpr const char* transliterate_module_name = "docpack-transliterate.so";
