// Finding and loading docpack-transliterate.so, and the calls into it across its C interface.
#include "docpack/transliterate/transliterate.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "charset/utf8.h"
#include "docpack/files/files.h"
#include "docpack/transliterate/abi.h"
#include "docview_release.h"

namespace {

TransliterateState& state() {
  static TransliterateState s;
  return s;
}

bool load() {
  TransliterateState& s = state();
  if (s.tried) return s.latin && s.name;
  s.tried = true;
  std::string path = transliterate_testing().module_path;
  if (path.empty()) path = installed_part_path(transliterate_module_name);
  if (path.empty()) {
    const std::string own = own_directory();
    s.problem =
        "no " + std::string(transliterate_module_name) +
        (own.empty()
             ? " where docpack is"
             : " in " + own + " or " +
                   std::filesystem::path(own + "/" + bare_viewer_dir_from_bin).lexically_normal().string());
    return false;
  }
  // A name with a slash, which the dynamic loader takes as it is and searches for nowhere (the
  // places above are absolute; a test's path may not be).
  if (path.find('/') == std::string::npos) path = "./" + path;
  s.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!s.module) {
    // The loader names the file it missed: the module, or an ICU library that it needs.
    const char* why = dlerror();
    const std::string told = why ? why : "cannot be loaded";
    s.problem = told.compare(0, path.size(), path) == 0 ? told : path + ": " + told;
    return false;
  }
  s.latin = dlsym(s.module, docpack_latin_symbol);
  s.name = dlsym(s.module, docpack_char_name_symbol);
  if (!s.latin || !s.name) {
    s.problem = path + " is not the transliteration module of this docpack (it lacks " +
                (s.latin ? docpack_char_name_symbol : docpack_latin_symbol) + ")";
    s.latin = s.name = nullptr;
    return false;
  }
  return true;
}

// The function pointers from dlsym, typed: POSIX makes a data pointer of them.
template <typename Function>
Function* as_function(void* symbol) {
  Function* f = nullptr;
  static_assert(sizeof f == sizeof symbol);
  __builtin_memcpy(&f, &symbol, sizeof f);
  return f;
}

// Calls `call(out, capacity)` with room enough for its answer, as abi.h's functions want.
template <typename Call>
bool answer(Call call, size_t room, std::string& out) {
  std::vector<char> buffer(room);
  ptrdiff_t n = call(buffer.data(), buffer.size());
  if (n > ptrdiff_t(buffer.size())) {
    buffer.resize(size_t(n));
    n = call(buffer.data(), buffer.size());
  }
  if (n < 0 || n > ptrdiff_t(buffer.size())) return false;
  out.assign(buffer.data(), size_t(n));
  return true;
}

}  // namespace

bool latin_letters(std::u32string_view text, std::u32string& out) {
  if (!load()) return false;
  std::string utf8;
  for (char32_t c : text) append_utf8(utf8, c);
  auto* latin = as_function<docpack_latin_function>(state().latin);
  std::string result;
  // Latin letters for a character are seldom more than three of its bytes' worth.
  if (!answer([&](char* buffer, size_t room) { return latin(utf8.data(), utf8.size(), buffer, room); },
              utf8.size() * 3 + 16, result))
    return false;
  Utf8Line decoded = decode_utf8(result);
  if (decoded.bad_column) return false;
  out = std::move(decoded.chars);
  return true;
}

bool unicode_char_name(char32_t ch, std::string& name) {
  if (!load()) return false;
  auto* char_name = as_function<docpack_char_name_function>(state().name);
  return answer([&](char* buffer, size_t room) { return char_name(uint32_t(ch), buffer, room); }, 128,
                name) &&
         !name.empty();
}

const std::string& transliterate_problem() { return state().problem; }

void reset_transliterate_state() {
  // The module stays loaded (see TransliterateState); loading it again finds the same one.
  state() = TransliterateState{};
}

TransliterateTesting& transliterate_testing() {
  static TransliterateTesting testing;
  return testing;
}

void reset_transliterate_testing() { transliterate_testing() = TransliterateTesting{}; }
