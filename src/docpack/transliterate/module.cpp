// docpack-transliterate.so: ICU's transform to Latin letters and its character names behind the
// C interface of abi.h. docpack loads it on the first character that needs it, so that docpack
// itself links no ICU (37 MB of code and data, and thousands of relocations at every start);
// the module links Debian's shared ICU libraries. It exports nothing else.
#include "docpack/transliterate/abi.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The transform, made on first use; `tried` keeps a transform that ICU cannot make from being
// asked for again at every run.
struct ModuleState {
  std::unique_ptr<icu::Transliterator> latin;
  bool tried = false;
};

ModuleState& module_state() {
  static ModuleState state;
  return state;
}

icu::Transliterator* latin_transform() {
  ModuleState& s = module_state();
  if (!s.tried) {
    s.tried = true;
    UErrorCode status = U_ZERO_ERROR;
    s.latin.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) s.latin.reset();
  }
  return s.latin.get();
}

ptrdiff_t copy_out(const char* bytes, size_t n, char* out, size_t capacity) {
  if (n <= capacity && n > 0) std::memcpy(out, bytes, n);
  return ptrdiff_t(n);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ptrdiff_t docpack_latin_v1(const char* text,
                                                                             size_t text_bytes, char* out,
                                                                             size_t capacity) {
  try {
    icu::Transliterator* t = latin_transform();
    if (!t || text_bytes > size_t(INT32_MAX)) return -1;
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text, int32_t(text_bytes)));
    t->transliterate(s);
    std::string result;
    s.toUTF8String(result);
    return copy_out(result.data(), result.size(), out, capacity);
  } catch (...) {  // std::string out of memory: no exception leaves the module
    return -1;
  }
}

extern "C" __attribute__((visibility("default"))) ptrdiff_t docpack_char_name_v1(uint32_t ch, char* out,
                                                                                 size_t capacity) {
  char buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_charName(UChar32(ch), U_UNICODE_CHAR_NAME, buffer, int32_t(sizeof buffer), &status);
  if (U_FAILURE(status) || n <= 0 || size_t(n) >= sizeof buffer) return 0;
  return copy_out(buffer, size_t(n), out, capacity);
}
