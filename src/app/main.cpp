// The entry code of docview: answers --help and --version, reads a file named on the command line
// when this is the docview program (open_file), refuses to start without a document, takes the
// terminal over, then starts the units in their order and hands over to the viewer (run_viewer).
// The program ends through EndProgram on every path once the terminal is taken.
//
// Everything before the terminal is taken writes to the standard streams and needs no terminal,
// so --help and --version work in a pipe.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "doc/embedded_areas.h"
#include "docview_release.h"
#include "open_file.h"
#include "platform/pc/dos.h"
#include "platform/pc/host_io.h"
#include "platform/terminal/terminal.h"
#include "run_viewer.h"

// The run time's default end for an uncaught exception prints the exception's type, which
// links in a C++ name demangler (50 KB that every start maps). The program lets no exception
// escape; should one, it ends as abort would, with the terminal put back by the SIGABRT handler.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace {

// The head of --help: a document's own viewer, and the docview program, which opens files too.
constexpr const char* own_document_usage =
    "usage: docview [N]\n"
    "       docview --help | --version\n"
    "\n"
    "Shows the document that this copy of docview carries, in the terminal.\n"
    "N (0 to 18) starts in colour scheme N; any other single argument lists the valid colours.\n";
constexpr const char* file_usage =
    "usage: docview [OPTIONS] [--] [FILE | -] [N]\n"
    "       docview --help | --version\n"
    "\n"
    "Shows FILE in the terminal, read as docpack reads it: Markdown (.md, .markdown, .mdown, .mkd),\n"
    "plain text (.txt, .text) or a document source (any other name), with a section menu from its\n"
    "headings. - reads the document from standard input, as does a pipe there with no FILE; the\n"
    "keys then come from the terminal. Without FILE, shows the manual that docview carries.\n"
    "N (0 to 18) starts in colour scheme N (a number alone is always N: ./4 names a file 4).\n"
    "Options, as docpack's:\n"
    "  --from markdown|text|man|source\n"
    "                                the form, whatever the name (standard input: text); man:\n"
    "                                a manual page's source, formatted by man\n"
    "  --section-levels 1,2          Markdown heading levels that start sections (1-3)\n"
    "  --sections PATTERN            text: lines matching PATTERN start sections\n"
    "  --wrap                        text: re-flow paragraphs to the screen\n"
    "  --keep-badges                 Markdown: keep badges and lines of image links\n"
    "The file is read by the docpack beside this docview, and held in memory: nothing is written.\n";
constexpr const char* usage_text =
    "\n"
    "Keys:\n"
    "  Up, Down, space       one line          PgUp, PgDn            one page\n"
    "  Home, End             top, end          Left, Right, Tab      sideways\n"
    "  + and -               next section, start of this one or the one before\n"
    "  M, F10, Esc           section menu      F, R (or Enter)       find, find again\n"
    "  P                     print             T                     send to a file\n"
    "  X                     run a program named on the page\n"
    "  I                     information       F1, H                 help\n"
    "  Alt-C                 next colour scheme\n"
    "  Q                     quit\n"
    "A pager's keys work too:\n"
    "  J, K                  one line          B                     a page back\n"
    "  <, >                  top, end          /, N                  find, find next\n"
    "  ?                     help\n"
    "\n"
    "Settings (environment variables):\n"
    "  DOCVIEW_ADAPTER    vga, vga-mono, ega, ega-mono, mcga, mcga-mono, cga or mda (default vga;\n"
    "                     vga-mono when NO_COLOR is set or the terminal has no colours)\n"
    "  DOCVIEW_PALETTE    pc (the PC's own colours, where the terminal can show them) or terminal\n"
    "                     (the terminal's own sixteen) (default pc)\n"
    "  DOCVIEW_LINKS      on or off: addresses on the screen as hyperlinks that a click opens\n"
    "                     (default on where the terminal is known to take them)\n"
    "  DOCVIEW_MOUSE      on or off: a click on a menu entry or a program's line acts on it, the\n"
    "                     wheel scrolls (default off: the mouse selects text, as the terminal's own)\n"
    "  DOCVIEW_EMS_PAGES  16 KiB pages of expanded memory, 0 to 2048; 0 means none (default 256)\n"
    "  DOCVIEW_PRINTER    where printing goes: a device or file, or |command such as \"|lp -o raw\"\n"
    "                     (default: none, the printer is not ready)\n"
    "  DOCVIEW_DRIVE_C    the directory that is drive C: (default: a private directory under\n"
    "                     ~/.local/state/docview)\n"
    "  NO_COLOR           set and not empty: a monochrome adapter unless DOCVIEW_ADAPTER names one\n"
    "  ESCDELAY           milliseconds, 0 to 10000, before a lone Esc counts as a key (default 25)\n"
    "\n"
    "The help file HELP.DOC (F1) is looked for in the current directory, then along PATH, then in\n"
    "this installation's data directory,\n"
    "  %s%s\n"
    "When none is found there, F1 shows the help text that docpack wrote into this viewer.\n"
    "\n"
    "To make a document: write it as a text file and pack it into a viewer of its own,\n"
    "  docpack mydoc.dvs -o mydoc\n"
    "(see docpack --help and man docpack).\n";

// --help and --version, alone on the command line: answered on standard output, exit 0.
bool answers_alone(int argc, char** argv, int& code) {
  if (argc != 2) return false;
  const std::string_view arg = argv[1];
  if (arg == "--version") {
    std::printf("docview %s\n", docview_version);
  } else if (arg == "--help") {
    // A viewer that docpack wrote, or one in the build tree, has no installation around it;
    // the directory is then named with that said, rather than as if it were there.
    const std::string data_dir = installation_data_dir();
    struct stat entry {};
    const bool there = stat(data_dir.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
    std::fputs(embedded_opens_files() ? file_usage : own_document_usage, stdout);
    std::printf(usage_text, data_dir.c_str(), there ? "" : " (not there: this viewer is not installed)");
  } else {
    return false;
  }
  code = std::fflush(stdout) == 0 ? 0 : 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Pages that a run does not read are kept out of memory.
  set_embedded_document_aside();
  keep_unwind_tables_out_of_memory();
  if (int code = 0; answers_alone(argc, argv, code)) return code;
  std::vector<std::string> parameters(argv + 1, argv + argc);
  std::string message;
  // Only the docview program looks for a file; a document's own viewer shows that alone.
  FileOpened opened = FileOpened::no_file;
  if (file_may_be_asked(argc) && embedded_opens_files())
    opened = open_file_from_command_line(argc, argv, parameters, message);
  if (opened == FileOpened::failed) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  if (opened == FileOpened::no_file && !embedded_document_present()) {
    std::fputs("docview: this viewer carries no document; make one with docpack (see docpack --help).\n",
               stderr);
    return 1;
  }
  if (!start_pc_on_terminal(parameters, message)) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  run_viewer();
}
