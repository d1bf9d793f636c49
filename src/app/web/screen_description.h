// What the viewer's screen shows, told to the page beside the screen's cells: which screen fills
// it (the page, the section menu, its quit box, the help, the information screen), where the
// page stands in the document, where the menu's entries are, and whether the bottom row holds a
// question or a message. The page builds its reading for screen readers from it. And the
// document's text, line by line, for the page's printed copy and its links.
#pragma once

#include <string>

// A JSON object; web_host.describe_screen.
std::string describe_viewer_screen();
