// The terminal's settings from the environment: the adapter to emulate (DOCVIEW_ADAPTER,
// NO_COLOR), the colours to draw with (DOCVIEW_PALETTE), clicks and the wheel (DOCVIEW_MOUSE), the
// escape delay (ESCDELAY) and the locale's character set, by its name, that decides between UTF-8
// glyphs and their ASCII stand-ins.

#include "platform/terminal/terminal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/terminal/terminal_parts.h"

namespace {

// The lower-case letters and digits of a codeset's name ("UTF-8", "utf8" and "Utf_8" alike).
bool codeset_is_utf8(std::string_view codeset) {
  std::string plain;
  for (char c : codeset)
    if (std::isalnum(static_cast<unsigned char>(c)))
      plain += char(std::tolower(static_cast<unsigned char>(c)));
  return plain == "utf8";
}

}  // namespace

bool locale_speaks_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (name == nullptr || *name == 0) continue;
    // language_TERRITORY.codeset@modifier; a name without a codeset (C, POSIX, en_US) is not
    // UTF-8.
    const std::string_view n = name;
    const size_t dot = n.find('.');
    if (dot == std::string_view::npos) return false;
    return codeset_is_utf8(n.substr(dot + 1, n.find('@', dot) - dot - 1));
  }
  return true;  // nothing set: C.UTF-8
}

// The locale is told by its name, not loaded: loading it read the locale's alias file and
// mapped its character tables at every start, and nothing here classifies or converts
// characters through the C library (code page 437 and UTF-8 are the program's own), so the C
// library stays in its C locale, the same on every machine.
bool terminal_parts::set_up_locale() {
  return locale_speaks_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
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

bool mouse_setting_on(const char* value) { return value != nullptr && std::strcmp(value, "on") == 0; }

bool mouse_setting_valid(std::string& message) {
  const char* v = std::getenv("DOCVIEW_MOUSE");
  if (v == nullptr || *v == 0 || std::strcmp(v, "on") == 0 || std::strcmp(v, "off") == 0) return true;
  message = std::string("docview: DOCVIEW_MOUSE \"") + v + "\" is not one of on, off.\n";
  return false;
}
