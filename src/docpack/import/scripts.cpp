// Other scripts, pictographs and shortcodes in Latin letters, and the writer's cells for them. The
// transform and the Unicode names come from ICU through docpack's transliteration module
// (docpack/transliterate), loaded on the first run that needs it; pictographs are told by
// utf8proc and named from the table of common ones below, else by their Unicode names, lower case.
// Without the module such characters are "?", as in a code page that lacks them, with a warning.
#include "docpack/import/scripts.h"

#include <utf8proc.h>

#include <algorithm>
#include <vector>

#include "docpack/encode/encode.h"
#include "docpack/import/chars.h"
#include "docpack/import/writer.h"
#include "docpack/transliterate/transliterate.h"

namespace {

struct Name {
  char32_t ch;
  const char* name;
};

// Pictographs whose Unicode names are not what a reader calls them ("THUMBS UP SIGN",
// "HEAVY BLACK HEART"): the usual short names. Sorted by character.
constexpr Name short_names[] = {
    {0x231B, "hourglass done"},
    {0x23F3, "hourglass not done"},
    {0x267B, "recycling symbol"},
    {0x26A0, "warning"},
    {0x26A1, "high voltage"},
    {0x2705, "check mark button"},
    {0x2753, "question mark"},
    {0x2757, "exclamation mark"},
    {0x2764, "heart"},
    {0x2795, "plus"},
    {0x2796, "minus"},
    {0x27A1, "right arrow"},
    {0x2B05, "left arrow"},
    {0x2B06, "up arrow"},
    {0x2B07, "down arrow"},
    {0x2B50, "star"},
    {0x1F30D, "globe"},
    {0x1F30E, "globe"},
    {0x1F30F, "globe"},
    {0x1F381, "wrapped gift"},
    {0x1F3AF, "bullseye"},
    {0x1F3E0, "house"},
    {0x1F446, "pointing up"},
    {0x1F447, "pointing down"},
    {0x1F448, "pointing left"},
    {0x1F449, "pointing right"},
    {0x1F44B, "waving hand"},
    {0x1F44C, "ok hand"},
    {0x1F44D, "thumbs up"},
    {0x1F44E, "thumbs down"},
    {0x1F44F, "clapping hands"},
    {0x1F4A1, "light bulb"},
    {0x1F4A5, "collision"},
    {0x1F4AF, "hundred points"},
    {0x1F4BB, "laptop"},
    {0x1F4C8, "chart increasing"},
    {0x1F4E2, "loudspeaker"},
    {0x1F4E3, "megaphone"},
    {0x1F4E7, "e-mail"},
    {0x1F50D, "magnifying glass"},
    {0x1F50E, "magnifying glass"},
    {0x1F510, "locked with key"},
    {0x1F512, "locked"},
    {0x1F513, "unlocked"},
    {0x1F517, "link"},
    {0x1F534, "red circle"},
    {0x1F535, "blue circle"},
    {0x1F601, "beaming face"},
    {0x1F603, "grinning face with big eyes"},
    {0x1F604, "grinning face with smiling eyes"},
    {0x1F605, "grinning face with sweat"},
    {0x1F606, "grinning squinting face"},
    {0x1F64C, "raising hands"},
    {0x1F64F, "folded hands"},
    {0x1F6A7, "construction"},
    {0x1F6A8, "police car light"},
    {0x1F6AB, "prohibited"},
    {0x1F7E1, "yellow circle"},
    {0x1F7E2, "green circle"},
    {0x1F916, "robot"},
    {0x1F917, "hugging face"},
    {0x1F947, "1st place medal"},
    {0x1F973, "partying face"},
    {0x1F984, "unicorn"},
    {0x1F98A, "fox"},
};

struct Shortcode {
  const char* code;
  char32_t ch;
};

// The shortcodes that READMEs use most, as GitHub reads them. Sorted by code, byte by byte.
constexpr Shortcode shortcodes[] = {
    {"+1", 0x1F44D},
    {"-1", 0x1F44E},
    {"100", 0x1F4AF},
    {"alarm_clock", 0x23F0},
    {"alien", 0x1F47D},
    {"arrow_down", 0x2B07},
    {"arrow_left", 0x2B05},
    {"arrow_right", 0x27A1},
    {"arrow_up", 0x2B06},
    {"art", 0x1F3A8},
    {"bar_chart", 0x1F4CA},
    {"beers", 0x1F37B},
    {"bell", 0x1F514},
    {"blue_heart", 0x1F499},
    {"book", 0x1F4D6},
    {"books", 0x1F4DA},
    {"boom", 0x1F4A5},
    {"brain", 0x1F9E0},
    {"bug", 0x1F41B},
    {"bulb", 0x1F4A1},
    {"calendar", 0x1F4C6},
    {"chart_with_upwards_trend", 0x1F4C8},
    {"checkered_flag", 0x1F3C1},
    {"clap", 0x1F44F},
    {"clipboard", 0x1F4CB},
    {"coffee", 0x2615},
    {"computer", 0x1F4BB},
    {"construction", 0x1F6A7},
    {"crab", 0x1F980},
    {"dart", 0x1F3AF},
    {"email", 0x1F4E7},
    {"eyes", 0x1F440},
    {"file_folder", 0x1F4C1},
    {"fire", 0x1F525},
    {"floppy_disk", 0x1F4BE},
    {"gear", 0x2699},
    {"gem", 0x1F48E},
    {"gift", 0x1F381},
    {"globe_with_meridians", 0x1F310},
    {"green_heart", 0x1F49A},
    {"grin", 0x1F601},
    {"grinning", 0x1F600},
    {"hammer", 0x1F528},
    {"hammer_and_wrench", 0x1F6E0},
    {"handshake", 0x1F91D},
    {"heart", 0x2764},
    {"heavy_check_mark", 0x2714},
    {"heavy_minus_sign", 0x2796},
    {"heavy_plus_sign", 0x2795},
    {"hourglass", 0x231B},
    {"hourglass_flowing_sand", 0x23F3},
    {"house", 0x1F3E0},
    {"hugs", 0x1F917},
    {"information_source", 0x2139},
    {"joy", 0x1F602},
    {"key", 0x1F511},
    {"laughing", 0x1F606},
    {"link", 0x1F517},
    {"lock", 0x1F512},
    {"loudspeaker", 0x1F4E2},
    {"mag", 0x1F50D},
    {"mag_right", 0x1F50E},
    {"mega", 0x1F4E3},
    {"memo", 0x1F4DD},
    {"microscope", 0x1F52C},
    {"moneybag", 0x1F4B0},
    {"muscle", 0x1F4AA},
    {"no_entry", 0x26D4},
    {"no_entry_sign", 0x1F6AB},
    {"ok_hand", 0x1F44C},
    {"package", 0x1F4E6},
    {"page_facing_up", 0x1F4C4},
    {"paperclip", 0x1F4CE},
    {"partying_face", 0x1F973},
    {"pencil", 0x1F4DD},
    {"pencil2", 0x270F},
    {"point_down", 0x1F447},
    {"point_left", 0x1F448},
    {"point_right", 0x1F449},
    {"point_up", 0x261D},
    {"point_up_2", 0x1F446},
    {"pray", 0x1F64F},
    {"pushpin", 0x1F4CC},
    {"question", 0x2753},
    {"rainbow", 0x1F308},
    {"raised_hands", 0x1F64C},
    {"recycle", 0x267B},
    {"red_circle", 0x1F534},
    {"robot", 0x1F916},
    {"rocket", 0x1F680},
    {"rotating_light", 0x1F6A8},
    {"see_no_evil", 0x1F648},
    {"shield", 0x1F6E1},
    {"smile", 0x1F604},
    {"smiley", 0x1F603},
    {"snake", 0x1F40D},
    {"sparkles", 0x2728},
    {"sparkling_heart", 0x1F496},
    {"speech_balloon", 0x1F4AC},
    {"star", 0x2B50},
    {"star2", 0x1F31F},
    {"sunglasses", 0x1F60E},
    {"sweat_smile", 0x1F605},
    {"tada", 0x1F389},
    {"test_tube", 0x1F9EA},
    {"thinking", 0x1F914},
    {"thumbsdown", 0x1F44E},
    {"thumbsup", 0x1F44D},
    {"toolbox", 0x1F9F0},
    {"trophy", 0x1F3C6},
    {"unicorn", 0x1F984},
    {"unlock", 0x1F513},
    {"warning", 0x26A0},
    {"wastebasket", 0x1F5D1},
    {"wave", 0x1F44B},
    {"whale", 0x1F433},
    {"white_check_mark", 0x2705},
    {"wink", 0x1F609},
    {"wrench", 0x1F527},
    {"x", 0x274C},
    {"zap", 0x26A1},
};

constexpr bool less_code(const char* a, const char* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool sorted_tables() {
  for (size_t i = 1; i < std::size(short_names); ++i)
    if (short_names[i - 1].ch >= short_names[i].ch) return false;
  for (size_t i = 1; i < std::size(shortcodes); ++i)
    if (!less_code(shortcodes[i - 1].code, shortcodes[i].code)) return false;
  return true;
}

static_assert(sorted_tables(), "the names and shortcodes are sorted for the binary searches");

bool is_regional_indicator(char32_t ch) { return ch >= 0x1F1E6 && ch <= 0x1F1FF; }
bool is_skin_tone(char32_t ch) { return ch >= 0x1F3FB && ch <= 0x1F3FF; }

// Extended_Pictographic, as utf8proc's grapheme boundaries know it (the same characters as ICU's
// property of that name, unassigned ones aside): no module is needed to tell a pictograph.
bool is_pictograph(char32_t ch) {
  if (ch <= 0x7F) return false;
  if (is_regional_indicator(ch)) return true;
  const int boundary = utf8proc_get_property(utf8proc_int32_t(ch))->boundclass;
  return boundary == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || boundary == UTF8PROC_BOUNDCLASS_E_ZWG;
}

bool is_mark(char32_t ch) {
  const utf8proc_category_t c = utf8proc_category(utf8proc_int32_t(ch));
  return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

bool is_letter_like(char32_t ch) {
  const utf8proc_category_t c = utf8proc_category(utf8proc_int32_t(ch));
  return c == UTF8PROC_CATEGORY_LU || c == UTF8PROC_CATEGORY_LL || c == UTF8PROC_CATEGORY_LT ||
         c == UTF8PROC_CATEGORY_LM || c == UTF8PROC_CATEGORY_LO;
}

// Of another script: no form in code page 437, a Latin one may be had, and no pictograph.
bool foreign_letter(char32_t ch) {
  return import_char_form(ch).fate == CharFate::unknown && takes_latin_form(ch) && !is_pictograph(ch);
}

// Code page 437 has some Greek letters (α ß Γ π Σ σ µ τ Φ Θ Ω δ φ ε), for mathematics: alone they
// keep their glyphs, in a word with the rest of the alphabet they are transliterated with it.
bool is_greek_letter(char32_t ch) {
  return ((ch >= 0x370 && ch <= 0x3FF) || (ch >= 0x1F00 && ch <= 0x1FFF)) && is_letter_like(ch);
}

bool run_letter(char32_t ch) { return foreign_letter(ch) || is_greek_letter(ch); }

// What may stand between two stretches of foreign letters and keep them one run: blanks,
// punctuation, digits and marks, anything but a letter that code page 437 shows (a Latin word
// ends the run) and the controls that the caller places itself.
bool bridges(char32_t ch) {
  if (ch == '\t' || ch == 0x0C || ch < 0x20) return false;
  const CharFate fate = import_char_form(ch).fate;
  if (fate == CharFate::dropped) return true;
  return fate != CharFate::unknown && !is_letter_like(ch);
}

// The Latin letters of a run; the run as it is when the module cannot give them (`missing`).
std::u32string to_latin(std::u32string_view run, bool& missing) {
  std::u32string out;
  if (latin_letters(run, out)) return out;
  missing = !transliterate_problem().empty();
  return std::u32string(run);
}

// A pictograph's short name; empty when it has none (`missing`: the module could have named it).
std::string name_of_pictograph(char32_t ch, bool& missing) {
  if (!is_pictograph(ch)) return {};
  const Name* end = std::end(short_names);
  const Name* it =
      std::lower_bound(std::begin(short_names), end, ch, [](const Name& n, char32_t c) { return n.ch < c; });
  if (it != end && it->ch == ch) return it->name;
  if (is_regional_indicator(ch)) return std::string(1, char('A' + (ch - 0x1F1E6)));
  std::string name;
  if (!unicode_char_name(ch, name)) {
    missing = !transliterate_problem().empty();
    return {};
  }
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

}  // namespace

bool takes_latin_form(char32_t ch) {
  return ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0) && ch != 0xFFFD && cp437_from_unicode(ch) < 0;
}

std::string pictograph_name(char32_t ch) {
  bool missing = false;
  return name_of_pictograph(ch, missing);
}

bool starts_latin_run(std::u32string_view chars, size_t at) {
  const char32_t c = chars[at];
  if (import_char_form(c).fate == CharFate::unknown) return takes_latin_form(c);
  if (!is_greek_letter(c)) return false;
  for (size_t k = at; k < chars.size() && (is_greek_letter(chars[k]) || is_mark(chars[k])); ++k)
    if (foreign_letter(chars[k])) return true;
  return false;
}

LatinRun latin_run(std::u32string_view chars, size_t at) {
  LatinRun run;
  const char32_t first = chars[at];
  const std::string name = name_of_pictograph(first, run.module_missing);
  if (!name.empty()) {
    run.pictograph = true;
    run.end = at + 1;
    if (is_regional_indicator(first)) {
      // A flag is two letters: "[flag DE]".
      std::string letters = pictograph_name(first);
      if (run.end < chars.size() && is_regional_indicator(chars[run.end]))
        letters += pictograph_name(chars[run.end++]);
      for (char c : "[flag " + letters + "]") run.text.push_back(char32_t(uint8_t(c)));
      return run;
    }
    for (char c : "[" + name + "]") run.text.push_back(char32_t(uint8_t(c)));
    while (run.end < chars.size() && is_skin_tone(chars[run.end])) ++run.end;
    return run;
  }
  // A pictograph without a name stands alone, as "?".
  if (is_pictograph(first)) {
    run.end = at + 1;
    run.text = chars.substr(at, 1);
    return run;
  }
  // The stretch of foreign letters, across what bridges two of them.
  size_t end = at + 1;
  for (size_t k = end; k < chars.size(); ++k) {
    if (run_letter(chars[k]))
      end = k + 1;
    else if (!bridges(chars[k]))
      break;
  }
  run.end = end;
  run.text = to_latin(chars.substr(at, end - at), run.module_missing);
  run.transliterated = run.text != chars.substr(at, end - at);
  return run;
}

std::u32string with_emoji_shortcodes(std::u32string_view text) {
  if (text.find(':') == std::u32string_view::npos) return std::u32string(text);
  auto code_char = [](char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
  };
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') {
      size_t k = i + 1;
      while (k < text.size() && k - i <= 32 && code_char(text[k])) ++k;
      if (k < text.size() && text[k] == ':' && k > i + 1) {
        std::string code;
        for (size_t j = i + 1; j < k; ++j) code.push_back(char(text[j]));
        const Shortcode* end = std::end(shortcodes);
        const Shortcode* it =
            std::lower_bound(std::begin(shortcodes), end, code.c_str(),
                             [](const Shortcode& s, const char* c) { return less_code(s.code, c); });
        if (it != end && code == it->code) {
          out.push_back(it->ch);
          i = k;
          continue;
        }
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

void reset_script_state() { reset_transliterate_state(); }

namespace {

// Scripts written without blanks between words, whose syllables the transform sets apart: their
// Latin letters are set apart from the letters and digits beside them too ("shi yong Node.js").
bool written_without_blanks(char32_t ch) {
  return (ch >= 0x3040 && ch <= 0x30FF) || (ch >= 0x3400 && ch <= 0x9FFF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
         (ch >= 0x20000 && ch <= 0x3FFFF);
}

bool ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

size_t ImportWriter::add_latin_run(Cells& out, std::u32string_view chars, size_t at, uint8_t style, int line,
                                   int column) {
  const LatinRun run = latin_run(chars, at);
  if (run.module_missing && !warned_module_missing) {
    // Once for the document: each run says what it shows as "?" as well.
    warned_module_missing = true;
    warn(line, column + int(at),
         "other scripts and emoji are shown as \"?\": docpack's transliteration module cannot be loaded (" +
             transliterate_problem() + ")");
  }
  const bool apart = !run.pictograph && !run.text.empty() && ascii_alnum(run.text.front());
  if (apart && written_without_blanks(chars[at]) && !out.empty() && ascii_alnum(out.back().byte))
    out.push_back({' ', style});
  size_t left = 0;  // characters that have no form even so
  for (char32_t c : run.text) {
    const CharForm form = import_char_form(c);
    if (form.fate == CharFate::unknown) {
      out.push_back({'?', style});
      ++left;
      continue;
    }
    if (form.fate == CharFate::stand_in && !run.transliterated) ++result->stand_ins;
    for (char b : form.bytes) out.push_back({uint8_t(b), style});
  }
  if (apart && written_without_blanks(chars[run.end - 1]) && run.end < chars.size() &&
      ascii_alnum(chars[run.end]) && ascii_alnum(run.text.back()))
    out.push_back({' ', style});
  if (run.pictograph) {
    ++result->stand_ins;
    return run.end;
  }
  // The run as it was written, cut where a warning would grow long.
  constexpr size_t shown_chars = 40;
  std::string shown, latin;
  for (size_t k = at; k < run.end && k < at + shown_chars; ++k) append_utf8(shown, chars[k]);
  if (run.end - at > shown_chars) shown += "...";
  for (size_t k = 0; k < run.text.size() && k < shown_chars; ++k) {
    // As the reader sees it: the code page's forms.
    for (char b : import_char_form(run.text[k]).bytes) append_utf8(latin, cp437_unicode[uint8_t(b)]);
  }
  if (run.text.size() > shown_chars) latin += "...";
  if (run.transliterated) {
    warn(line, column + int(at),
         "\"" + shown + "\" is shown in Latin letters as \"" + latin + "\"" +
             (left ? ", " + std::to_string(left) + " characters with no Latin form as \"?\"" : ""));
  } else {
    const size_t unknown =
        size_t(std::count_if(chars.begin() + std::ptrdiff_t(at), chars.begin() + std::ptrdiff_t(run.end),
                             [](char32_t c) { return import_char_form(c).fate == CharFate::unknown; }));
    const std::string more = unknown > 1 ? " and " + std::to_string(unknown - 1) + " more" : "";
    warn(line, column + int(at),
         "\"" + shown + "\" (" + unicode_name(chars[at]) + more + ")" + (unknown > 1 ? " have" : " has") +
             " no form in code page 437 and " + (unknown > 1 ? "are" : "is") + " shown as \"?\"");
  }
  return run.end;
}
