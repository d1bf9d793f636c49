// docpack's command line: the options, and the table of modes that they select. A new mode is
// one entry in `options` for each option it adds and one entry in `modes`.
//
// Exit code 0 on success; 1 with a one-line message on standard error on any failure.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "docpack/encode/encode.h"
#include "docpack/image/help.h"
#include "docpack/image/image.h"
#include "docpack/image/page.h"
#include "docpack/image/raw.h"
#include "docpack/import/import.h"
#include "docpack/import/info.h"
#include "docpack/import/man.h"
#include "docpack/import/summary.h"
#include "docpack/source/extract.h"
#include "docpack/source/source.h"
#include "docview_release.h"

namespace {

struct Options {
  bool help = false;
  bool version = false;       // --version
  bool html = false;          // --html: the viewer is the page docview.html, and so is OUT
  std::string out;            // -o
  std::string viewer;         // --viewer; default_viewer_path() when empty
  std::string raw_text;       // --raw-text
  std::string raw_info;       // --raw-info
  std::string extract;        // --extract VIEWER
  std::string check;          // --check SOURCE
  std::string help_file;      // --help-file FILE: the help text to carry (with --extract: where to write it)
  bool no_help_file = false;  // --no-help-file
  bool opens_files = false;   // --opens-files: the viewer written also shows files (the docview program)
  bool areas = false;         // --areas: write the two areas alone, for docview FILE
  std::vector<std::string> operands;
  // Reading Markdown and plain text.
  std::string from;            // --from FORM; by the extension when empty
  std::string section_levels;  // --section-levels
  std::string sections;        // --sections PATTERN
  bool wrap = false;           // --wrap
  bool keep_badges = false;    // --keep-badges
  std::string info_from;       // --info-from DIR: the package files that name the information screen
  bool strict = false;         // --strict: warnings are errors
  bool verbose = false;        // -v: every warning on its own line, not one line for each kind
  std::string title, colour_scheme, left_margin, output_rights;
  std::vector<std::string> subtitles, info;
};

struct OptionSpec {
  const char* name;
  bool Options::*flag;                                // set when the option stands alone
  std::string Options::*value;                        // set from the argument that follows
  std::vector<std::string> Options::*list = nullptr;  // gathers the arguments that follow each use
};

constexpr OptionSpec options[] = {
    {"--help", &Options::help, nullptr},
    {"-h", &Options::help, nullptr},
    {"--version", &Options::version, nullptr},
    {"--html", &Options::html, nullptr},
    {"-o", nullptr, &Options::out},
    {"--viewer", nullptr, &Options::viewer},
    {"--raw-text", nullptr, &Options::raw_text},
    {"--raw-info", nullptr, &Options::raw_info},
    {"--extract", nullptr, &Options::extract},
    {"--check", nullptr, &Options::check},
    {"--from", nullptr, &Options::from},
    {"--section-levels", nullptr, &Options::section_levels},
    {"--sections", nullptr, &Options::sections},
    {"--wrap", &Options::wrap, nullptr},
    {"--keep-badges", &Options::keep_badges, nullptr},
    {"--info-from", nullptr, &Options::info_from},
    {"--strict", &Options::strict, nullptr},
    {"-v", &Options::verbose, nullptr},
    {"--verbose", &Options::verbose, nullptr},
    {"--title", nullptr, &Options::title},
    {"--subtitle", nullptr, nullptr, &Options::subtitles},
    {"--info", nullptr, nullptr, &Options::info},
    {"--colour-scheme", nullptr, &Options::colour_scheme},
    {"--color-scheme", nullptr, &Options::colour_scheme},
    {"--left-margin", nullptr, &Options::left_margin},
    {"--output-rights", nullptr, &Options::output_rights},
    {"--help-file", nullptr, &Options::help_file},
    {"--no-help-file", &Options::no_help_file, nullptr},
    {"--opens-files", &Options::opens_files, nullptr},
    {"--areas", &Options::areas, nullptr},
};

constexpr const char* usage_text =
    "usage:\n"
    "  docpack SOURCE -o OUT [--viewer VIEWER] [--help-file FILE | --no-help-file]\n"
    "      build: write a copy of VIEWER to OUT that carries the document written in SOURCE\n"
    "      (the source format is described in docs/document-format.md), and a help text\n"
    "  docpack SOURCE --html -o OUT.html [--viewer PAGE] [--help-file FILE | --no-help-file]\n"
    "      build a web page: one HTML file that is the viewer with the document, for any\n"
    "      browser, from file:// too (PAGE defaults to the docview.html of the build tree)\n"
    "  docpack SOURCE --areas -o OUT\n"
    "      write the document's two areas alone, DocText then DocInfo, as docview FILE reads\n"
    "      them (OUT - is standard output)\n"
    "  docpack --check SOURCE [--help-file FILE | --no-help-file]\n"
    "      check SOURCE against the format and every limit and show the sizes; write nothing\n"
    "  docpack --extract VIEWER [-o FILE] [--help-file HELP]\n"
    "      print the document that VIEWER carries in the source format (or write it to FILE;\n"
    "      -o - is standard output); say whether it carries a help text, and write that to HELP\n"
    "  docpack --raw-text TEXT.bin --raw-info INFO.bin [--viewer VIEWER] -o OUT\n"
    "      write a copy of VIEWER to OUT holding the two document areas from the files\n"
    "      (each padded with its fill: spaces for DocText, \"I\" for DocInfo)\n"
    "  docpack --extract VIEWER --raw-text TEXT.bin --raw-info INFO.bin [--help-file HELP]\n"
    "      write the two document areas of VIEWER to the files, byte for byte (and its help\n"
    "      text to HELP)\n"
    "  docpack --help\n"
    "      show this text\n"
    "  docpack --version\n"
    "      show docpack's version\n"
    "VIEWER defaults to the bare viewer of docpack's installation or build tree (with --html, to\n"
    "docview.html beside it); a page made by --html is a VIEWER like any other. OUT may be -\n"
    "for standard output when that is not a terminal; SOURCE may be - for standard input.\n"
    "--opens-files marks the viewer written as one that also shows a file named on its command\n"
    "line (docview FILE), as the build marks the docview program; no other viewer does.\n"
    "Each viewer written carries a help text that F1 shows when no HELP.DOC is found on the\n"
    "reader's disk: the HELP.DOC of docpack's installation or build tree, unless --help-file\n"
    "FILE names another (at most 8,190 bytes) or --no-help-file asks for none.\n"
    "SOURCE may be Markdown (.md, .markdown, .mdown, .mkd) or plain text (.txt, .text) as\n"
    "well as the source format (docs/importing.md), and a manual page with --from man; for\n"
    "those:\n"
    "  --from markdown|text|source   the form, whatever the extension\n"
    "  --from man                    a manual page's source, formatted by man -l (or mandoc),\n"
    "                                its headings sections\n"
    "  --section-levels 1,2          Markdown heading levels that start sections (1-3)\n"
    "  --sections PATTERN            text: lines matching PATTERN start sections\n"
    "  --wrap                        text: re-flow paragraphs to the screen (headings in\n"
    "                                capitals and option tags kept apart, hyphenated words\n"
    "                                at line ends joined)\n"
    "  --keep-badges                 Markdown: keep badges and lines of image links\n"
    "  --info-from DIR               the information screen names the package that DIR's\n"
    "                                package.json, pyproject.toml or copyright file names\n"
    "  --title T, --subtitle S, --info I, --colour-scheme N, --left-margin N,\n"
    "  --output-rights none|print|print,file\n"
    "                                settings, in place of those in the front matter\n"
    "  --strict                      warnings are errors\n"
    "  -v, --verbose                 every warning on its own line (else one line for each\n"
    "                                kind, with its count and first places)\n";

int fail(const std::string& problem) {
  std::fprintf(stderr, "docpack: %s\n", problem.c_str());
  return 1;
}

const OptionSpec* option_named(const std::string& arg) {
  for (const OptionSpec& s : options)
    if (arg == s.name) return &s;
  return nullptr;
}

// The argument after an option that takes a value; an option name there means the value was
// left out ("--check --from text FILE"), which is said as such rather than taking the option as
// the value and leaving its own value over.
bool value_after(int argc, char** argv, int& i, std::string& value, std::string& problem) {
  const std::string arg = argv[i];
  if (i + 1 >= argc) {
    problem = arg + " needs a value";
    return false;
  }
  if (option_named(argv[i + 1])) {
    problem = arg + " needs a value before " + argv[i + 1];
    return false;
  }
  value = argv[++i];
  return true;
}

bool parse(int argc, char** argv, Options& opts, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionSpec* spec = option_named(arg);
    if (!spec) {
      if (arg.size() > 1 && arg[0] == '-') {
        problem = "unknown option " + arg + " (see docpack --help)";
        return false;
      }
      opts.operands.push_back(arg);
    } else if (spec->flag) {
      opts.*(spec->flag) = true;
    } else if (spec->list) {
      std::string value;
      if (!value_after(argc, argv, i, value, problem)) return false;
      (opts.*(spec->list)).push_back(value);
    } else {
      if (!value_after(argc, argv, i, opts.*(spec->value), problem)) return false;
    }
  }
  return true;
}

// The viewer that a build writes a copy of: --viewer, else the bare viewer or, with --html, the
// viewer page. With --html it must be a page.
bool viewer_of(const Options& opts, std::string& viewer, std::string& problem) {
  viewer = !opts.viewer.empty() ? opts.viewer : opts.html ? default_page_path() : default_viewer_path();
  if (!opts.html) return true;
  std::vector<uint8_t> page;
  if (!read_whole_file(viewer, viewer_limit, page, problem)) return false;
  if (is_viewer_page(page)) return true;
  problem = viewer + " is not a viewer page (docview.html)";
  return false;
}

bool no_operands(const Options& opts, std::string& problem) {
  if (opts.operands.empty()) return true;
  problem = "unexpected argument " + opts.operands.front();
  return false;
}

int run_help(const Options&) {
  std::fputs(usage_text, stdout);
  return 0;
}

int run_version(const Options&) {
  std::printf("docpack %s\n", docview_version);
  return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
}

// The help text that a build carries, as the options choose it.
bool load_help(const Options& opts, HelpText& help, std::string& problem) {
  if (opts.no_help_file && !opts.help_file.empty()) {
    problem = "--help-file and --no-help-file exclude each other";
    return false;
  }
  return load_help_text(HelpChoice{opts.help_file, opts.no_help_file}, help, problem);
}

// --extract: what the viewer carries beside the document, on standard error (standard output
// holds the source), and the text itself to --help-file HELP.
bool report_carried_help(const Options& opts, const ViewerHelp& help, std::string& problem) {
  if (help.text.empty()) {
    std::fprintf(stderr, "docpack: %s carries no help text\n", opts.extract.c_str());
    if (!opts.help_file.empty()) {
      problem = opts.help_file + " is not written: " + opts.extract + " carries no help text";
      return false;
    }
    return true;
  }
  if (opts.help_file.empty()) {
    std::fprintf(stderr, "docpack: %s carries a help text of %s bytes (--help-file FILE writes it out)\n",
                 opts.extract.c_str(), with_commas(help.text.size()).c_str());
    return true;
  }
  if (!write_whole_file(opts.help_file, help.text, false, problem)) return false;
  std::fprintf(stderr, "docpack: %s carries a help text of %s bytes, written to %s\n", opts.extract.c_str(),
               with_commas(help.text.size()).c_str(), opts.help_file.c_str());
  return true;
}

int run_raw_extract(const Options& opts) {
  std::string problem;
  if (opts.raw_text.empty() || opts.raw_info.empty())
    return fail("--extract with raw areas needs both --raw-text and --raw-info");
  if (!opts.out.empty() || !opts.viewer.empty()) return fail("--extract takes no -o or --viewer");
  if (!no_operands(opts, problem)) return fail(problem);
  if (!extract_raw(opts.extract, opts.raw_text, opts.raw_info, problem)) return fail(problem);
  if (opts.help_file.empty()) return 0;
  DocumentAreas areas;
  ViewerHelp help;
  if (!read_viewer_areas_and_help(opts.extract, areas, help, problem)) return fail(problem);
  if (!report_carried_help(opts, help, problem)) return fail(problem);
  return 0;
}

int run_raw_pack(const Options& opts) {
  std::string problem;
  if (opts.raw_text.empty() || opts.raw_info.empty())
    return fail("raw mode needs both --raw-text and --raw-info");
  if (opts.out.empty()) return fail("raw mode needs -o OUT");
  if (!no_operands(opts, problem)) return fail(problem);
  std::string viewer;
  if (!viewer_of(opts, viewer, problem)) return fail(problem);
  HelpText help;
  if (!load_help(opts, help, problem)) return fail(problem);
  if (!pack_raw(opts.raw_text, opts.raw_info, viewer, opts.out, help.bytes, problem)) return fail(problem);
  return 0;
}

bool import_options(const Options& opts, InputForm& form, ImportOptions& import, const std::string& path,
                    std::string& problem) {
  form = input_form_for_path(path);
  if (!opts.from.empty() && !input_form_named(opts.from, form)) {
    problem = "--from takes markdown, text, man or source, not \"" + opts.from + "\"";
    return false;
  }
  if (!opts.section_levels.empty() && !parse_section_levels(opts.section_levels, import.section_levels)) {
    problem = "--section-levels takes heading levels such as 1,2 or 1-3, not \"" + opts.section_levels + "\"";
    return false;
  }
  const bool import_settings = !opts.section_levels.empty() || !opts.sections.empty() || opts.wrap ||
                               opts.keep_badges || !opts.title.empty() || !opts.colour_scheme.empty() ||
                               !opts.left_margin.empty() || !opts.output_rights.empty() ||
                               !opts.subtitles.empty() || !opts.info.empty() || !opts.info_from.empty();
  if (form == InputForm::source && import_settings) {
    problem = path +
              " is read as a document source, which sets these itself: the import options are for "
              "Markdown and text (see --from)";
    return false;
  }
  auto set = [](const std::string& v, std::optional<std::string>& field) {
    if (!v.empty()) field = v;
  };
  set(opts.title, import.title);
  set(opts.colour_scheme, import.colour_scheme);
  set(opts.left_margin, import.left_margin);
  set(opts.output_rights, import.output_rights);
  import.subtitles = opts.subtitles;
  import.info = opts.info;
  import.wrap = opts.wrap;
  import.keep_badges = opts.keep_badges;
  import.sections = opts.sections;
  if (!opts.info_from.empty() && !read_package_info(opts.info_from, import.package, problem)) return false;
  return true;
}

// Reads an input of any form into `doc`, telling every warning, and every problem when it
// fails, on standard error with its file, line and column.
bool load_input(const Options& opts, const std::string& path, PackedDocument& doc, LoadReport& report,
                std::string& problem) {
  InputForm form;
  ImportOptions import;
  if (!import_options(opts, form, import, path, problem)) return false;
  if (form == InputForm::man && path == "-") {
    problem = "--from man formats a file: give the page's path, not standard input";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (path == "-" ? !read_standard_input(input_limit(form), bytes, problem)
                  : !read_whole_file(path, input_limit(form), bytes, problem))
    return false;
  const std::string name = path == "-" ? "standard input" : path;
  if (form == InputForm::man) {
    // What is read is the page as man shows it, as wide as the screen beside the margin.
    std::string shown;
    const int margin = import.left_margin ? std::atoi(import.left_margin->c_str()) : 0;
    if (!format_man_page(path, std::max(20, screen_columns - margin), input_limit(form).max_bytes, shown,
                         problem))
      return false;
    bytes.assign(shown.begin(), shown.end());
  }
  const bool ok =
      read_input_document(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name,
                          form, import, opts.strict, doc, report);
  if (!opts.strict)
    for (const std::string& line : summarize_problems(report.warnings, name, "warning: ", opts.verbose))
      std::fprintf(stderr, "docpack: %s\n", line.c_str());
  if (ok) {
    const std::string stand_ins = std::to_string(report.stand_ins) +
                                  (report.stand_ins == 1 ? " character" : " characters") +
                                  " shown by stand-ins";
    if (!report.warnings.empty())
      std::fprintf(stderr, "docpack: %s: %zu warning%s, %s\n", name.c_str(), report.warnings.size(),
                   report.warnings.size() == 1 ? "" : "s", stand_ins.c_str());
    else if (report.stand_ins > 0)
      std::fprintf(stderr, "docpack: %s: %s\n", name.c_str(), stand_ins.c_str());
    return true;
  }
  const std::vector<std::string> lines = summarize_problems(report.errors, name, "", opts.verbose);
  for (size_t i = 0; i + 1 < lines.size(); ++i) std::fprintf(stderr, "docpack: %s\n", lines[i].c_str());
  problem = lines.back();
  if (report.errors.size() > 1)
    problem +=
        "\ndocpack: " + name + ": " + std::to_string(report.errors.size()) + " problems; nothing was written";
  return false;
}

int run_check(const Options& opts) {
  std::string problem;
  if (!opts.out.empty() || !opts.viewer.empty()) return fail("--check takes no -o or --viewer");
  if (!no_operands(opts, problem)) return fail(problem);
  PackedDocument doc;
  LoadReport report;
  if (!load_input(opts, opts.check, doc, report, problem)) return fail(problem);
  HelpText help;
  if (!load_help(opts, help, problem)) return fail(problem);
  std::fputs((size_report(doc, opts.check) + help_report(help)).c_str(), stdout);
  if (report.form != InputForm::source)
    std::printf("  import:       from %s, %zu warning%s, %zu character%s shown by stand-ins\n",
                input_form_name(report.form), report.warnings.size(), report.warnings.size() == 1 ? "" : "s",
                report.stand_ins, report.stand_ins == 1 ? "" : "s");
  return 0;
}

int run_source_extract(const Options& opts) {
  std::string problem;
  if (!opts.viewer.empty()) return fail("--extract takes no --viewer");
  if (!no_operands(opts, problem)) return fail(problem);
  const bool to_stdout = opts.out.empty() || opts.out == "-";
  if (!to_stdout && same_file(opts.out, opts.extract))
    return fail(opts.out + " is the viewer being read: writing its source there would lose the document");
  DocumentAreas areas;
  ViewerHelp help;
  if (!read_viewer_areas_and_help(opts.extract, areas, help, problem)) return fail(problem);
  PackedDocument doc;
  if (!read_areas(areas, doc, problem)) return fail(opts.extract + ": " + problem);
  std::vector<std::string> warnings;
  std::string source;
  const bool buildable = extract_buildable_source(doc, source, warnings, problem);
  for (const std::string& w : warnings)
    std::fprintf(stderr, "docpack: %s: warning: %s\n", opts.extract.c_str(), w.c_str());
  if (!buildable) return fail(opts.extract + ": " + problem);
  if (!report_carried_help(opts, help, problem)) return fail(problem);
  if (to_stdout) {
    std::fputs(source.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write the source to standard output");
  }
  if (!write_whole_file(opts.out, std::vector<uint8_t>(source.begin(), source.end()), false, problem))
    return fail(problem);
  return 0;
}

// The one SOURCE read and laid out as the document's areas, for a build and for --areas.
bool read_source_areas(const Options& opts, DocumentAreas& areas, std::string& problem) {
  if (same_file(opts.out, opts.operands[0])) {
    problem = opts.out + " is the document being read: give another -o";
    return false;
  }
  PackedDocument doc;
  LoadReport report;
  if (!load_input(opts, opts.operands[0], doc, report, problem)) return false;
  write_areas(doc, areas);
  return true;
}

int run_build(const Options& opts) {
  std::string problem;
  if (opts.operands.size() != 1) return fail("give one SOURCE to build (see docpack --help)");
  if (opts.out.empty()) return fail("building needs -o OUT");
  DocumentAreas areas;
  if (!read_source_areas(opts, areas, problem)) return fail(problem);
  HelpText help;
  if (!load_help(opts, help, problem)) return fail(problem);
  std::string viewer;
  if (!viewer_of(opts, viewer, problem)) return fail(problem);
  if (!write_viewer_with_areas_and_help(viewer, opts.out, areas, help.bytes, problem, opts.opens_files))
    return fail(problem);
  return 0;
}

// --areas: the document's areas alone, DocText then DocInfo, for docview to show in place of
// its own; nothing else of a build (viewer, help) is asked for.
int run_areas(const Options& opts) {
  std::string problem;
  if (opts.operands.size() != 1) return fail("give one SOURCE to read (see docpack --help)");
  if (opts.out.empty()) return fail("--areas needs -o OUT");
  if (!opts.viewer.empty() || opts.html || opts.opens_files || !opts.help_file.empty() || opts.no_help_file)
    return fail("--areas writes the areas alone: it takes no --viewer, --html, --opens-files or help file");
  DocumentAreas areas;
  if (!read_source_areas(opts, areas, problem)) return fail(problem);
  std::vector<uint8_t> bytes = areas.text;
  bytes.insert(bytes.end(), areas.info.begin(), areas.info.end());
  if (!write_whole_file(opts.out, bytes, false, problem)) return fail(problem);
  return 0;
}

struct Mode {
  bool (*selected)(const Options&);
  int (*run)(const Options&);
};

// The first mode whose test holds runs.
constexpr Mode modes[] = {
    {[](const Options& o) { return o.help; }, run_help},
    {[](const Options& o) { return o.version; }, run_version},
    {[](const Options& o) { return !o.extract.empty() && (!o.raw_text.empty() || !o.raw_info.empty()); },
     run_raw_extract},
    {[](const Options& o) { return o.extract.empty() && (!o.raw_text.empty() || !o.raw_info.empty()); },
     run_raw_pack},
    {[](const Options& o) { return !o.check.empty(); }, run_check},
    {[](const Options& o) { return !o.extract.empty(); }, run_source_extract},
    {[](const Options& o) { return !o.operands.empty() && o.areas; }, run_areas},
    {[](const Options& o) { return !o.operands.empty(); }, run_build},
};

// The file that a mode works on, for a message that has no file of its own.
std::string working_file(const Options& o) {
  for (const std::string* f : {&o.check, &o.extract, &o.raw_text})
    if (!f->empty()) return *f;
  return o.operands.empty() ? std::string() : o.operands.front();
}

}  // namespace

int main(int argc, char** argv) {
  // Test-only (tests/docpack/cli_test.cpp): with this variable set, docpack stops itself
  // in the middle of writing its output, so that a test can end it there. Not for users.
  if (std::getenv("DOCPACK_TESTING_STOP_MID_WRITE")) file_write_testing().stop_mid_write = true;
  Options opts;
  std::string problem;
  if (!parse(argc, argv, opts, problem)) return fail(problem);
  // The limits on what docpack reads keep its memory small; should it run out all the same, it
  // says so, and what it was writing is gone with the unwinding (see write_whole_file).
  try {
    for (const Mode& mode : modes)
      if (mode.selected(opts)) return mode.run(opts);
  } catch (const std::bad_alloc&) {
    const std::string file = working_file(opts);
    return fail("out of memory" + (file.empty() ? std::string() : " while working on " + file));
  }
  if (argc <= 1) {
    std::fputs(usage_text, stderr);
    return 1;
  }
  return fail("nothing to do (see docpack --help)");
}
