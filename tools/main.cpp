// docpack's command line: the options, and the table of modes that they select. A new mode is
// one entry in `options` for each option it adds and one entry in `modes`.
//
// Exit code 0 on success; 1 with a one-line message on standard error on any failure.
#include <cstdio>
#include <string>
#include <vector>

#include "docpack_image.h"
#include "docpack_raw.h"

namespace {

struct Options {
  bool help = false;
  std::string out;       // -o
  std::string viewer;    // --viewer; default_viewer_path() when empty
  std::string raw_text;  // --raw-text
  std::string raw_info;  // --raw-info
  std::string extract;   // --extract VIEWER
  std::vector<std::string> operands;
};

struct OptionSpec {
  const char* name;
  bool Options::*flag;         // set when the option stands alone
  std::string Options::*value;  // set from the argument that follows
};

constexpr OptionSpec options[] = {
    {"--help", &Options::help, nullptr},
    {"-h", &Options::help, nullptr},
    {"-o", nullptr, &Options::out},
    {"--viewer", nullptr, &Options::viewer},
    {"--raw-text", nullptr, &Options::raw_text},
    {"--raw-info", nullptr, &Options::raw_info},
    {"--extract", nullptr, &Options::extract},
};

constexpr const char* usage_text =
    "usage:\n"
    "  docpack --raw-text TEXT.bin --raw-info INFO.bin [--viewer VIEWER] -o OUT\n"
    "      write a copy of VIEWER to OUT holding the two document areas from the files\n"
    "      (each padded with its fill: spaces for DocText, \"I\" for DocInfo)\n"
    "  docpack --extract VIEWER --raw-text TEXT.bin --raw-info INFO.bin\n"
    "      write the two document areas of VIEWER to the files, byte for byte\n"
    "  docpack --help\n"
    "      show this text\n"
    "VIEWER defaults to the docview beside docpack.\n";

int fail(const std::string& problem) {
  std::fprintf(stderr, "docpack: %s\n", problem.c_str());
  return 1;
}

bool parse(int argc, char** argv, Options& opts, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : options)
      if (arg == s.name) spec = &s;
    if (!spec) {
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
      opts.*(spec->value) = argv[++i];
    }
  }
  return true;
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

int run_raw_extract(const Options& opts) {
  std::string problem;
  if (opts.raw_text.empty() || opts.raw_info.empty())
    return fail("--extract with raw areas needs both --raw-text and --raw-info");
  if (!opts.out.empty() || !opts.viewer.empty()) return fail("--extract takes no -o or --viewer");
  if (!no_operands(opts, problem)) return fail(problem);
  if (!extract_raw(opts.extract, opts.raw_text, opts.raw_info, problem)) return fail(problem);
  return 0;
}

int run_raw_pack(const Options& opts) {
  std::string problem;
  if (opts.raw_text.empty() || opts.raw_info.empty()) return fail("raw mode needs both --raw-text and --raw-info");
  if (opts.out.empty()) return fail("raw mode needs -o OUT");
  if (!no_operands(opts, problem)) return fail(problem);
  const std::string viewer = opts.viewer.empty() ? default_viewer_path() : opts.viewer;
  if (!pack_raw(opts.raw_text, opts.raw_info, viewer, opts.out, problem)) return fail(problem);
  return 0;
}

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
};

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  std::string problem;
  if (!parse(argc, argv, opts, problem)) return fail(problem);
  for (const Mode& mode : modes)
    if (mode.selected(opts)) return mode.run(opts);
  if (argc <= 1) {
    std::fputs(usage_text, stderr);
    return 1;
  }
  return fail("nothing to do (see docpack --help)");
}
