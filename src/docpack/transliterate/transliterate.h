// docpack's side of the transliteration module (docpack-transliterate.so, abi.h): found from
// docpack's own location as the bare viewer is (beside docpack, else in the installation's
// directory for it), never from the current directory or a search path, and loaded on the
// first character that needs it, so that docpack's start-up never pays for ICU. When it cannot
// be loaded, the answers below say so and the caller shows such characters as "?".
#pragma once

#include <string>
#include <string_view>

// The Latin letters of `text` ("Any-Latin; Latin-ASCII"). False when the module is missing or
// the transform cannot be made (transliterate_problem() says why).
bool latin_letters(std::u32string_view text, std::u32string& out);
// The Unicode name of `ch`, upper case as Unicode has it ("ROCKET"); false when it has none or
// the module is missing.
bool unicode_char_name(char32_t ch, std::string& name);
// Why the module could not be loaded; empty while it is loaded or has not been needed.
const std::string& transliterate_problem();

// What was loaded: the module is opened once and stays loaded (unloading ICU's libraries again
// is not safe); the functions found in it.
struct TransliterateState {
  bool tried = false;
  void* module = nullptr;
  void* latin = nullptr;  // docpack_latin_function*
  void* name = nullptr;   // docpack_char_name_function*
  std::string problem;
};
// Forgets what was loaded, so that the next character that needs the module loads it again.
void reset_transliterate_state();

// Test-only: the module's path, in place of the places beside docpack (a test program is not
// docpack, and a test of the fallback names a module that does not exist).
struct TransliterateTesting {
  std::string module_path;  // empty: the places beside docpack
};
TransliterateTesting& transliterate_testing();
void reset_transliterate_testing();
