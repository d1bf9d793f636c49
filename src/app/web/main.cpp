// The entry code of docview in a web page: the PC set up with the page as its host, the page
// titled with the document's title, then the same start of the units and hand-over to the
// viewer as on the terminal (run_viewer), with the page told what the screen shows.
#include <string>
#include <vector>

#include "../run_viewer.h"
#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "platform/web/web_host.h"
#include "screen_description.h"

int main(int argc, char** argv) {
  if (!embedded_document_present()) {
    show_page_notice("This page carries no document; make one with docpack --html.");
    return 1;
  }
  start_pc_in_page(std::vector<std::string>(argv + 1, argv + argc));
  web_host.describe_screen = describe_viewer_screen;
  run_viewer([] { set_page_title(Title()); });
}
