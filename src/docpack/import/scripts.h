// Characters that code page 437 has no form for, in Latin letters: the letters of other scripts
// (Cyrillic, Greek, Hebrew, Arabic, CJK and the rest) transliterated by ICU's
// "Any-Latin; Latin-ASCII" transform, emoji and other pictographs by their short names in
// brackets ("[rocket]"), and GitHub's emoji shortcodes (":rocket:") as the emoji they stand for.
// ICU is loaded (in docpack's transliteration module) on the first character that needs it: text
// in code page 437's own characters never touches it, and docpack's start-up does not pay for it.
// Without the module, such letters and the pictographs that docpack's table of common names lacks are
// "?", as before there was a module.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether `ch`, which code page 437 has no form for, may take a Latin one: not a control
// character, not U+FFFD (a malformed byte), not a glyph of the code page that a text line
// would read as a colour switch or a line's end.
bool takes_latin_form(char32_t ch);

// Whether a run starts at chars[at]: a character as above, or a Greek letter that code page 437
// has in a word of Greek letters that it lacks (the word is transliterated whole).
bool starts_latin_run(std::u32string_view chars, size_t at);

// A run of such characters from `at`: the letters of one stretch of another script with the
// blanks, digits and marks between them (a name, a sentence: one warning), or one pictograph.
struct LatinRun {
  size_t end = 0;               // one past the run in `chars`
  std::u32string text;          // the run as shown; what has no Latin form is left as it is
  bool transliterated = false;  // letters were put in Latin letters (the caller warns)
  bool pictograph = false;      // an emoji by its name (a stand-in)
  bool module_missing = false;  // the transliteration module, needed here, cannot be loaded
};
LatinRun latin_run(std::u32string_view chars, size_t at);

// The short name of a pictograph, lower case ("rocket", "thumbs up"); empty when `ch` is none.
std::string pictograph_name(char32_t ch);

// `text` with every shortcode of the table (":rocket:", ":+1:") in place of its emoji; the rest,
// unknown shortcodes too, as it is.
std::u32string with_emoji_shortcodes(std::u32string_view text);

// Forgets the transliteration module, so that the next character that needs it loads it again
// (tests, with a module path of their own).
void reset_script_state();
