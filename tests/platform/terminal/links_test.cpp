// Hyperlinks: which terminals take them, and the addresses found in a row of cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/links.h"

namespace {

struct TakesCase {
  LinkEnvironment env;
  bool takes;
};

TEST(Links, TheTerminalsThatTakeThem) {
  const TakesCase cases[] = {
      {{nullptr, "xterm-kitty"}, true},
      {{nullptr, "foot"}, true},
      {{nullptr, "foot-direct"}, true},
      {{nullptr, "wezterm"}, true},
      {{nullptr, "xterm-256color", "WezTerm"}, true},
      {{nullptr, "xterm-256color", "iTerm.app"}, true},
      {{nullptr, "xterm-256color", nullptr, "7200"}, true},   // a VTE terminal
      {{nullptr, "xterm-256color", nullptr, "4803"}, false},  // a VTE before 0.50
      {{nullptr, "xterm-256color", nullptr, "x"}, false},
      {{nullptr, "xterm-256color"}, false},
      {{nullptr, "xterm"}, false},
      {{nullptr, "vt100"}, false},
      {{nullptr, "footloose"}, false},  // a name's start only before a dash
      // tmux and screen: the outer terminal's variables do not count; the description does.
      {{nullptr, "tmux-256color", "tmux", "7200"}, false},
      {{nullptr, "xterm-kitty", nullptr, nullptr, "/tmp/tmux-1000/default,1,0"}, false},
      {{nullptr, "screen-256color", nullptr, "7200"}, false},
      {{nullptr, "tmux-256color", "tmux", nullptr, "/tmp/t,1,0", true}, true},
      // The setting decides.
      {{"on", "vt100"}, true},
      {{"off", "xterm-kitty"}, false},
      {{"off", "tmux-256color", "tmux", nullptr, "/tmp/t,1,0", true}, false},
      {{"", "xterm-kitty"}, true},
  };
  for (const TakesCase& c : cases)
    EXPECT_EQ(terminal_takes_links(c.env), c.takes)
        << (c.env.setting ? c.env.setting : "-") << " " << (c.env.term ? c.env.term : "-") << " "
        << (c.env.term_program ? c.env.term_program : "-") << " "
        << (c.env.vte_version ? c.env.vte_version : "-");
}

TEST(Links, TheSettingIsOnOrOff) {
  std::string message;
  for (const char* ok : {"on", "off", ""}) {
    setenv("DOCVIEW_LINKS", ok, 1);
    EXPECT_TRUE(links_setting_valid(message)) << ok;
  }
  setenv("DOCVIEW_LINKS", "yes", 1);
  EXPECT_FALSE(links_setting_valid(message));
  EXPECT_EQ(message, "docview: DOCVIEW_LINKS \"yes\" is not one of on, off.\n");
  unsetenv("DOCVIEW_LINKS");
  EXPECT_TRUE(links_setting_valid(message));
}

// The addresses of an 80-column row holding text (attribute 07h), as their texts.
std::vector<std::string> addresses_in(const std::string& text) {
  std::vector<uint8_t> row(160, 0);
  for (int x = 0; x < 80; ++x) {
    row[size_t(2 * x)] = x < int(text.size()) ? uint8_t(text[size_t(x)]) : uint8_t(' ');
    row[size_t(2 * x + 1)] = 0x40;  // an attribute that is an at sign: never taken for text
  }
  RowLinks spans;
  std::vector<std::string> found;
  const int n = find_row_links(row.data(), 80, spans);
  for (int i = 0; i < n; ++i)
    found.push_back(
        text.substr(size_t(spans[size_t(i)].start), size_t(spans[size_t(i)].end - spans[size_t(i)].start)));
  return found;
}

TEST(Links, AddressesInARow) {
  struct Case {
    std::string text;
    std::vector<std::string> addresses;
  };
  const Case cases[] = {
      {"  [1] https://example.org/track", {"https://example.org/track"}},
      {"[12] http://example.org/a_b-c~d/?q=1&r=2#top", {"http://example.org/a_b-c~d/?q=1&r=2#top"}},
      {"See https://a.example/x, and https://b.example/y.", {"https://a.example/x", "https://b.example/y"}},
      {"(see https://en.example/wiki/Foo_(bar)) and (http://c.example/)",
       {"https://en.example/wiki/Foo_(bar)", "http://c.example/"}},
      {"<https://d.example/> \"https://e.example/q\"", {"https://d.example/", "https://e.example/q"}},
      {"HTTPS://UPPER.EXAMPLE/ ftp://files.example/pub mailto:someone@example.org",
       {"HTTPS://UPPER.EXAMPLE/", "ftp://files.example/pub", "mailto:someone@example.org"}},
      {"mailto:nobody https:// alone, xhttps://inside.word, https://?", {}},
      {"no addresses at all", {}},
      // Running into the row's last column: left out, it may go on past the edge.
      {std::string(50, ' ') + "https://cut.example/that-goes-on-and-on", {}},
      {std::string(40, ' ') + "https://fits.example/that-ends-there.",
       {"https://fits.example/that-ends-there"}},
  };
  for (const Case& c : cases) EXPECT_EQ(addresses_in(c.text), c.addresses) << c.text;
}

}  // namespace
