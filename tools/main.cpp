// docpack's command line: the options, and the table of modes that they select. A new mode is
// one entry in `options` for each option it adds and one entry in `modes`.
//
// Exit code 0 on success; 1 with a one-line message on standard error on any failure.
#include <cstdio>
#include <string>
#include <vector>

#include "docpack_extract.h"
#include "docpack_image.h"
#include "docpack_page.h"
#include "docpack_raw.h"
#include "docpack_source.h"

namespace {

// Turns the command line into one run of docpack. The parser fills a single Options value, then
// the first entry in the mode table whose test accepts it runs and returns the exit code. Which
// mode runs depends only on which fields are set, so an empty string means that an option was not
// given. Modes check their own options and operands before they touch a file, and they pass errors
// up as text in a `problem` string until one call prints it.
struct Options {
  bool help = false;
  bool html = false;     // --html: the viewer is the page docview.html, and so is OUT
  std::string out;       // -o
  std::string viewer;    // --viewer; default_viewer_path() when empty
  std::string raw_text;  // --raw-text
  std::string raw_info;  // --raw-info
  std::string extract;   // --extract VIEWER
  std::string check;     // --check SOURCE
  std::vector<std::string> operands;
};

// Exactly one of the two member pointers is set in each entry. The parser tests `flag` first and
// otherwise writes through `value`, so an entry with both null would dereference a null member
// pointer.
struct OptionSpec {
  const char* name;
  bool Options::*flag;          // set when the option stands alone
  std::string Options::*value;  // set from the argument that follows
};

// Two names may share a field, as --help and -h do.
constexpr OptionSpec options[] = {
    {"--help", &Options::help, nullptr},         {"-h", &Options::help, nullptr},
    {"--html", &Options::html, nullptr},         {"-o", nullptr, &Options::out},
    {"--viewer", nullptr, &Options::viewer},     {"--raw-text", nullptr, &Options::raw_text},
    {"--raw-info", nullptr, &Options::raw_info}, {"--extract", nullptr, &Options::extract},
    {"--check", nullptr, &Options::check},
};

constexpr const char* usage_text =
    "usage:\n"
    "  docpack SOURCE -o OUT [--viewer VIEWER]\n"
    "      build: write a copy of VIEWER to OUT that carries the document written in SOURCE\n"
    "      (the source format is described in docs/document-format.md)\n"
    "  docpack SOURCE --html -o OUT.html [--viewer PAGE]\n"
    "      build a web page: one HTML file that is the viewer with the document, for any\n"
    "      browser, from file:// too (PAGE defaults to the docview.html beside docpack)\n"
    "  docpack --check SOURCE\n"
    "      check SOURCE against the format and every limit and show the sizes; write nothing\n"
    "  docpack --extract VIEWER [-o FILE]\n"
    "      print the document that VIEWER carries in the source format (or write it to FILE)\n"
    "  docpack --raw-text TEXT.bin --raw-info INFO.bin [--viewer VIEWER] -o OUT\n"
    "      write a copy of VIEWER to OUT holding the two document areas from the files\n"
    "      (each padded with its fill: spaces for DocText, \"I\" for DocInfo)\n"
    "  docpack --extract VIEWER --raw-text TEXT.bin --raw-info INFO.bin\n"
    "      write the two document areas of VIEWER to the files, byte for byte\n"
    "  docpack --help\n"
    "      show this text\n"
    "VIEWER defaults to the docview beside docpack (with --html, the docview.html beside it); a\n"
    "page made by --html is a VIEWER like any other for --extract and the raw modes.\n";

// The viewer that a build writes a copy of: --viewer, else the executable or, with --html, the
// page beside docpack.
std::string viewer_of(const Options& opts) {
  // An explicit --viewer wins even with --html, so the flag then changes only the checks that a
  // build makes.
  if (!opts.viewer.empty()) return opts.viewer;
  return opts.html ? default_page_path() : default_viewer_path();
}

// Returns the exit code so that a mode can report and leave in one statement, as in `return
// fail(problem)`.
int fail(const std::string& problem) {
  std::fprintf(stderr, "docpack: %s\n", problem.c_str());
  return 1;
}

// Walks the arguments once, left to right, and stops at the first error. Options and operands may
// be mixed in any order. When an option with a value is repeated, the last value stays: `-o a -o
// b` leaves `out` as "b".
bool parse(int argc, char** argv, Options& opts, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : options)
      if (arg == s.name) spec = &s;
    if (!spec) {
      // A lone "-" is too short to count as an option and becomes an operand, as does an empty
      // argument.
      if (arg.size() > 1 && arg[0] == '-') {
        problem = "unknown option " + arg + " (see docpack --help)";
        return false;
      }
      opts.operands.push_back(arg);
    } else if (spec->flag) {
      opts.*(spec->flag) = true;
    } else {
      if (i + 1 >= argc) {
        problem = arg + " needs a value";
        return false;
      }
      // The next argument is taken as it stands, even when it looks like an option: `-o --html`
      // sets `out` to "--html" and leaves `html` false. The increment keeps the loop from reading
      // the value again as an argument of its own.
      opts.*(spec->value) = argv[++i];
    }
  }
  return true;
}

// For modes that take all their input from options; a stray argument is reported, not ignored.
bool no_operands(const Options& opts, std::string& problem) {
  if (opts.operands.empty()) return true;
  problem = "unexpected argument " + opts.operands.front();
  return false;
}

int run_help(const Options&) {
  std::fputs(usage_text, stdout);
  return 0;
}

int run_raw_extract(const Options& opts) {
  std::string problem;
  // The mode is selected when either raw option is present, so a missing partner is caught here.
  if (opts.raw_text.empty() || opts.raw_info.empty())
    return fail("--extract with raw areas needs both --raw-text and --raw-info");
  if (!opts.out.empty() || !opts.viewer.empty()) return fail("--extract takes no -o or --viewer");
  if (!no_operands(opts, problem)) return fail(problem);
  if (!extract_raw(opts.extract, opts.raw_text, opts.raw_info, problem)) return fail(problem);
  return 0;
}

int run_raw_pack(const Options& opts) {
  std::string problem;
  if (opts.raw_text.empty() || opts.raw_info.empty())
    return fail("raw mode needs both --raw-text and --raw-info");
  if (opts.out.empty()) return fail("raw mode needs -o OUT");
  if (!no_operands(opts, problem)) return fail(problem);
  // With --html and no --viewer this is the page, so raw areas can go into a page as well as an
  // executable.
  const std::string viewer = viewer_of(opts);
  if (!pack_raw(opts.raw_text, opts.raw_info, viewer, opts.out, problem)) return fail(problem);
  return 0;
}

// Reads and checks a source file into `doc`; the message names file, line and column.
bool load_source(const std::string& path, PackedDocument& doc, std::string& problem) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, bytes, problem)) return false;
  SourceProblem where;
  // The string view borrows `bytes`, which lives until this function returns; `doc` holds strings
  // of its own and can outlive it.
  if (parse_source(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, doc,
                   where))
    return true;
  problem = format_problem(where);
  return false;
}

// Runs the same loading step as a build, so a source that fails here fails there with the same
// message.
int run_check(const Options& opts) {
  std::string problem;
  if (!opts.out.empty() || !opts.viewer.empty()) return fail("--check takes no -o or --viewer");
  if (!no_operands(opts, problem)) return fail(problem);
  PackedDocument doc;
  if (!load_source(opts.check, doc, problem)) return fail(problem);
  std::fputs(size_report(doc, opts.check).c_str(), stdout);
  return 0;
}

int run_source_extract(const Options& opts) {
  std::string problem;
  if (!opts.viewer.empty()) return fail("--extract takes no --viewer");
  if (!no_operands(opts, problem)) return fail(problem);
  DocumentAreas areas;
  if (!read_viewer_areas(opts.extract, areas, problem)) return fail(problem);
  PackedDocument doc;
  // The message from read_areas is given no file name to work with, so the path is put in front
  // here.
  if (!read_areas(areas, doc, problem)) return fail(opts.extract + ": " + problem);
  std::vector<std::string> warnings;
  const std::string source = extract_source(doc, warnings);
  // Warnings go to standard error, so redirected standard output holds just the source text, and
  // they don't change the exit code.
  for (const std::string& w : warnings)
    std::fprintf(stderr, "docpack: %s: warning: %s\n", opts.extract.c_str(), w.c_str());
  if (opts.out.empty()) {
    std::fputs(source.c_str(), stdout);
    // Output may still sit in the buffer after fputs, so a full disk can show up only at the
    // flush; its result decides the exit code.
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write the source to standard output");
  }
  if (!write_whole_file(opts.out, std::vector<uint8_t>(source.begin(), source.end()), false, problem))
    return fail(problem);
  return 0;
}

// Everything is loaded and checked before the output is written, so a bad source leaves an
// existing OUT untouched.
int run_build(const Options& opts) {
  std::string problem;
  if (opts.operands.size() != 1) return fail("give one SOURCE to build (see docpack --help)");
  if (opts.out.empty()) return fail("building needs -o OUT");
  PackedDocument doc;
  if (!load_source(opts.operands[0], doc, problem)) return fail(problem);
  DocumentAreas areas;
  // write_areas relies on its caller to have kept every limit, so it must follow a successful
  // load_source.
  write_areas(doc, areas);
  const std::string viewer = viewer_of(opts);
  // The writing step accepts an executable or a page, so without this test `--html --viewer`
  // naming an executable would put an executable in OUT.
  if (opts.html) {
    std::vector<uint8_t> page;
    if (!read_whole_file(viewer, page, problem)) return fail(problem);
    if (!is_viewer_page(page)) return fail(viewer + " is not a viewer page (docview.html)");
  }
  if (!write_viewer_with_areas(viewer, opts.out, areas, problem)) return fail(problem);
  return 0;
}

// Order matters because the tests overlap: --extract with raw options also satisfies the plain
// --extract test, so the raw entry has to come first. Operands are tested last, which lets earlier
// modes reject them by name.
struct Mode {
  bool (*selected)(const Options&);
  int (*run)(const Options&);
};

// The first mode whose test holds runs.
constexpr Mode modes[] = {
    {[](const Options& o) { return o.help; }, run_help},
    {[](const Options& o) { return !o.extract.empty() && (!o.raw_text.empty() || !o.raw_info.empty()); },
     run_raw_extract},
    {[](const Options& o) { return o.extract.empty() && (!o.raw_text.empty() || !o.raw_info.empty()); },
     run_raw_pack},
    {[](const Options& o) { return !o.check.empty(); }, run_check},
    {[](const Options& o) { return !o.extract.empty(); }, run_source_extract},
    {[](const Options& o) { return !o.operands.empty(); }, run_build},
};

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  std::string problem;
  // Parsing finishes before a mode is chosen, so an unknown option fails even beside --help.
  if (!parse(argc, argv, opts, problem)) return fail(problem);
  for (const Mode& mode : modes)
    if (mode.selected(opts)) return mode.run(opts);
  // A bare call prints the usage as an error, on standard error with code 1, while --help prints
  // it to standard output with code 0.
  if (argc <= 1) {
    std::fputs(usage_text, stderr);
    return 1;
  }
  // Reached when options were given but none selects a mode, as with `docpack --html` alone.
  return fail("nothing to do (see docpack --help)");
}
