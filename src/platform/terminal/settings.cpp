// The terminal's settings from the environment: the adapter to emulate (DOCVIEW_ADAPTER,
// NO_COLOR), the colours to draw with (DOCVIEW_PALETTE), the escape delay (ESCDELAY) and the locale that
// decides between UTF-8 glyphs and their ASCII stand-ins.

#include "platform/terminal/terminal.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal_parts.h"

namespace {

bool locale_variable_set() {
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* s = std::getenv(v);
    if (s != nullptr && *s != 0) return true;
  }
  return false;
}

// The answer follows the LC_CTYPE locale in force, so setlocale must have run first.
bool codeset_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

}  // namespace

bool terminal_parts::set_up_locale() {
  std::setlocale(LC_CTYPE, "");
  // The fallback applies only when the user named no locale: an explicit LC_ALL=C stays as it is
  // and yields false. If C.UTF-8 doesn't exist, setlocale changes nothing, hence the fresh codeset
  // check below.
  if (!codeset_is_utf8() && !locale_variable_set()) std::setlocale(LC_CTYPE, "C.UTF-8");
  return codeset_is_utf8();
}

int escape_delay_from(const char* value) {
  if (value == nullptr || *value == 0) return default_escape_delay_ms;
  char* end = nullptr;
  const long v = std::strtol(value, &end, 10);
  // Trailing characters reject the whole value: "50ms" stops at the m and gives the default, while
  // "0" is accepted.
  if (*end != 0 || v < 0) return default_escape_delay_ms;
  // Capped while still a long, so the cast can't overflow: "20000" gives 10000.
  return int(std::min<long>(v, 10000));
}

// A non-empty DOCVIEW_ADAPTER wins over NO_COLOR; message is written only on failure.
bool adapter_from_environment(AdapterKind& adapter, std::string& message) {
  const char* name = std::getenv("DOCVIEW_ADAPTER");
  if (name != nullptr && *name != 0) {
    if (parse_adapter_name(name, adapter)) return true;
    message = std::string("docview: DOCVIEW_ADAPTER \"") + name +
              "\" is not one of vga, vga-mono, ega, ega-mono, mcga, mcga-mono, cga, mda.\n";
    return false;
  }
  const char* no_colour = std::getenv("NO_COLOR");
  adapter = (no_colour != nullptr && *no_colour != 0) ? AdapterKind::vga_mono : AdapterKind::vga;
  return true;
}

// Checks the value without storing it; matching is case-sensitive, so "PC" fails.
bool palette_setting_valid(std::string& message) {
  const char* v = std::getenv("DOCVIEW_PALETTE");
  if (v == nullptr || *v == 0 || std::strcmp(v, "pc") == 0 || std::strcmp(v, "terminal") == 0) return true;
  message = std::string("docview: DOCVIEW_PALETTE \"") + v + "\" is not one of pc, terminal.\n";
  return false;
}
