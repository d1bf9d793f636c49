// docpack: the size that the optimal letter-group parse gives against greedy longest match, on
// English text that nobody here wrote (the licence texts in /usr/share/common-licenses), and the
// time to build a document at the limits of the areas.
//
// The counters of bench_parse give the sizes: plain_bytes (the text as it is), stored_bytes (after
// the parse) and ratio (stored / plain); bench_parse/greedy against bench_parse/optimal is the gain.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "doc/document.h"
#include "docpack/encode/encode.h"
#include "docpack/source/source.h"
#include "licence_texts.h"

namespace {

// Every line of every licence file (links to another file left out), as the document would hold
// it: lines of plain ASCII only, since a line with other bytes is stored without letter groups.
std::vector<std::string> licence_lines() {
  std::vector<std::string> lines;
  for (const std::string& path : licence_files()) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      bool ascii = line.size() <= max_decoded_chars;
      for (char c : line) ascii = ascii && uint8_t(c) >= 32 && uint8_t(c) < 127 && c != '~';
      if (ascii) lines.push_back(line);
    }
  }
  return lines;
}

enum Parse { greedy, optimal, screen };

void bench_parse(benchmark::State& state) {
  const std::vector<std::string> lines = licence_lines();
  if (lines.empty()) {
    state.SkipWithError("no licence texts in /usr/share/common-licenses");
    return;
  }
  const Parse parse = Parse(state.range(0));
  size_t plain = 0, stored = 0;
  for (auto _ : state) {
    plain = stored = 0;
    for (const std::string& line : lines) {
      const std::string out = parse == greedy    ? compress_greedy(line)
                              : parse == optimal ? compress_optimal(line)
                                                 : compress_for_screen(line, 0);
      plain += line.size() + 1;
      stored += out.size() + 1;
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetLabel(parse == greedy ? "greedy" : parse == optimal ? "optimal" : "optimal, screen rule");
  state.counters["plain_bytes"] = double(plain);
  state.counters["stored_bytes"] = double(stored);
  state.counters["ratio"] = double(stored) / double(plain);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain));
}
BENCHMARK(bench_parse)->Arg(greedy)->Arg(optimal)->Arg(screen)->Unit(benchmark::kMillisecond);

// A source at the limits: 3 header lines, 10 information lines, 140 sections (56 in the menu),
// a page break and a picture row in every section, and `count` text lines shared out among them:
// one-letter lines for the most lines, licence text for the fullest DocText.
std::string source_at_limits(const std::vector<std::string>& text, bool most_lines, size_t count) {
  std::string s = "@title " + std::string(30, 'T') + "\n";
  for (int i = 0; i < 3; ++i) s += "@header " + std::string(40, 'H') + "\n";
  for (int i = 0; i < 10; ++i) s += "@info " + std::string(58, 'i') + "\n";
  s += "@menu-count 56\n@section-breaks on\n";
  size_t next = 0;
  for (int k = 1; k <= max_sections; ++k) {
    s += "@section Section " + std::to_string(k) + "\n";
    s += "@picture light grey on black\n@colour R red on blue\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 "
         "box\n@map\nRRR\n@end\n";
    const size_t share = count / max_sections + (size_t(k) <= count % max_sections ? 1 : 0);
    for (size_t i = 0; i < share; ++i)
      s += (most_lines ? std::string("x") : text[next++ % text.size()]) + "\n";
  }
  return s;
}

// The largest source of that kind that still fits.
std::string largest_source(bool most_lines) {
  const std::vector<std::string> text = licence_lines();
  if (most_lines) return source_at_limits(text, true, max_lines - 2 * max_sections);
  size_t low = 0, high = max_lines;  // `low` lines fit, `high` do not
  while (high - low > 1) {
    const size_t mid = (low + high) / 2;
    PackedDocument doc;
    SourceProblem problem;
    (parse_source(source_at_limits(text, false, mid), "limits.dvs", doc, problem) ? low : high) = mid;
  }
  return source_at_limits(text, false, low);
}

void bench_build_at_limits(benchmark::State& state) {
  if (licence_lines().empty()) {
    state.SkipWithError("no licence texts in /usr/share/common-licenses");
    return;
  }
  const std::string source = largest_source(state.range(0) != 0);
  PackedDocument doc;
  SourceProblem problem;
  if (!parse_source(source, "limits.dvs", doc, problem)) {
    state.SkipWithError(format_problem(problem).c_str());
    return;
  }
  for (auto _ : state) {
    PackedDocument built;
    parse_source(source, "limits.dvs", built, problem);
    DocumentAreas areas;
    write_areas(built, areas);
    benchmark::DoNotOptimize(areas.text.data());
  }
  state.SetLabel(state.range(0) ? "16,800 lines" : "licence text");
  state.counters["lines"] = double(doc.lines.size());
  state.counters["text_bytes"] = double(text_bytes_used(doc));
}
BENCHMARK(bench_build_at_limits)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
