// The entry code of docview in a web page: the PC set up with the page as its host, the page
// titled with the document's title, the reading begun where the page's address says, then the
// same start of the units and hand-over to the viewer as on the terminal (run_viewer), with the
// page told what the screen shows. The page asks here for the reader's place, which it keeps
// in its address.
#include <emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../run_viewer.h"
#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "platform/pc/machine.h"
#include "platform/web/web_host.h"
#include "screen_description.h"
#include "viewer/display/display.h"
#include "viewer/viewer.h"

// The reader's place for the page's address: the line at the top of the page and the colour
// scheme in effect (-1 before the document is loaded).
extern "C" EMSCRIPTEN_KEEPALIVE void docview_place(int* line, int* scheme) {
  *line = viewer.CurrentLine;
  *scheme = document.DocInfo ? ColourScheme() : -1;
}

// A tap at screen cell (x, y), 1-based, taken as a click (click_at): on an entry of the open
// section menu, or on a tag line of the page. 1 when taken.
extern "C" EMSCRIPTEN_KEEPALIVE int docview_tap(int x, int y) { return click_at(x, y) ? 1 : 0; }

int main(int argc, char** argv) {
  if (!embedded_document_present()) {
    show_page_notice("This page carries no document; make one with docpack --html.");
    return 1;
  }
  start_pc_in_page(std::vector<std::string>(argv + 1, argv + argc));
  web_host.describe_screen = describe_viewer_screen;
  viewer.start_line = uint16_t(std::min(start_line_of_page(), 0xFFFF));
  run_viewer([] { set_page_title(Title()); });
}
