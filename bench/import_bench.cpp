// docpack's importers: packing a Markdown file of 100 KB and a Markdown document at the limits
// of the areas, each against packing the document source that the import makes of it (the
// same document, written by hand in the source format). The text is licence text that nobody
// here wrote, from /usr/share/common-licenses, dressed in Markdown.
//
// bench_pack/markdown_100k against bench_pack/source_100k is the cost of the import; the counters give
// the input's size and the document's lines and DocText bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "doc/document.h"
#include "docpack/encode/encode.h"
#include "docpack/import/import.h"
#include "licence_texts.h"

namespace {

// The paragraphs of the licence texts, each joined into one line.
std::vector<std::string> licence_paragraphs() {
  std::vector<std::string> out;
  for (const std::string& path : licence_files()) {
    std::ifstream in(path);
    std::string paragraph;
    for (std::string line; std::getline(in, line);) {
      size_t a = line.find_first_not_of(" \t");
      if (a == std::string::npos) {
        if (!paragraph.empty()) out.push_back(paragraph);
        paragraph.clear();
        continue;
      }
      if (!paragraph.empty()) paragraph += ' ';
      paragraph += line.substr(a);
    }
    if (!paragraph.empty()) out.push_back(paragraph);
  }
  return out;
}

// Markdown of `bytes` bytes in `sections` sections: paragraphs with strong words and a code
// span, a list and a code block now and then, and links to a few addresses, as in a project's
// README (each address is listed once in its section).
std::string markdown_of(size_t bytes, int sections, bool menu_header) {
  const std::vector<std::string> paragraphs = licence_paragraphs();
  std::string md = "---\ntitle: Licences\n";
  if (menu_header) {
    md += "subtitle:\n";
    for (int i = 0; i < 3; ++i) md += "  - " + std::string(40, 'H') + "\n";
    md += "info:\n";
    for (int i = 0; i < 10; ++i) md += "  - " + std::string(58, 'i') + "\n";
  }
  md += "---\n";
  const size_t start = md.size();
  size_t next = 0;
  for (int k = 1; k <= sections; ++k) {
    md += "## Section " + std::to_string(k) + "\n\n";
    for (int n = 0; md.size() < start + bytes * size_t(k) / size_t(sections) && !paragraphs.empty(); ++n) {
      std::string p = paragraphs[next++ % paragraphs.size()];
      const size_t blank = p.find(' ', p.size() / 3);
      const size_t after = blank == std::string::npos ? blank : p.find(' ', blank + 1);
      if (after != std::string::npos) {
        p.insert(after, "**");
        p.insert(blank + 1, "**");
      }
      p += " See [the licence text](https://www.example.org/licences/texts/" + std::to_string(n % 4) +
           "/index.html) and `COPYING`.";
      if (n % 5 == 4) p = "- " + p + "\n- *another* item\n  - nested";
      if (n % 7 == 6) p = "```\n" + p.substr(0, 70) + "\n    indented code\n```";
      md += p + "\n\n";
    }
  }
  md.resize(std::min(md.size(), start + bytes));
  return md + "\n";
}

bool fits(const std::string& markdown) {
  PackedDocument doc;
  LoadReport report;
  return read_input_document(markdown, "bench.md", InputForm::markdown, {}, false, doc, report);
}

// The largest Markdown of that kind, to the KB, in 140 sections with full header and
// information lines, that still fits.
std::string markdown_at_limits() {
  size_t low = 1, high = 200;  // KB: `low` fits, `high` does not
  while (high - low > 1) {
    const size_t mid = (low + high) / 2;
    (fits(markdown_of(mid * 1024, max_sections, true)) ? low : high) = mid;
  }
  return markdown_of(low * 1024, max_sections, true);
}

// The most lines: 140 sections of one-letter lines joined by hard breaks, as many as fit.
std::string markdown_of_lines(size_t lines) {
  std::string md;
  for (size_t k = 0; k < max_sections; ++k) {
    md += "## S" + std::to_string(k + 1) + "\n\n";
    const size_t share = lines / max_sections + (k < lines % max_sections ? 1 : 0);
    for (size_t i = 0; i < share; ++i) md += i + 1 < share ? "x\\\n" : "x\n\n";
  }
  return md;
}

std::string markdown_of_most_lines() {
  size_t low = 0, high = max_lines;
  while (high - low > 1) {
    const size_t mid = (low + high) / 2;
    (fits(markdown_of_lines(mid)) ? low : high) = mid;
  }
  return markdown_of_lines(low);
}

struct Case {
  const char* label;
  std::string markdown;
};

const Case& case_for(int which) {
  static const std::vector<Case> cases = {
      {"100 KB", markdown_of(100 * 1024, 40, false)},
      {"at the limits", markdown_at_limits()},
      {"16,800 lines", markdown_of_most_lines()},
  };
  return cases[size_t(which)];
}

void bench_pack(benchmark::State& state) {
  if (licence_paragraphs().empty()) {
    state.SkipWithError("no licence texts in /usr/share/common-licenses");
    return;
  }
  const Case& c = case_for(int(state.range(0)));
  const bool from_markdown = state.range(1) != 0;
  PackedDocument doc;
  LoadReport made;
  const bool whole = read_input_document(c.markdown, "bench.md", InputForm::markdown, {}, false, doc, made);
  const std::string& input = from_markdown ? c.markdown : made.source;
  const InputForm form = from_markdown ? InputForm::markdown : InputForm::source;
  for (auto _ : state) {
    PackedDocument built;
    LoadReport report;
    read_input_document(input, "bench", form, {}, false, built, report);
    DocumentAreas areas;
    if (whole) write_areas(built, areas);
    benchmark::DoNotOptimize(areas.text.data());
  }
  state.SetLabel(std::string(from_markdown ? "Markdown, " : "its source, ") + c.label +
                 (whole ? "" : " (does not fit)"));
  state.counters["input_bytes"] = double(input.size());
  state.counters["lines"] = double(doc.lines.size());
  state.counters["sections"] = double(doc.section_starts.size());
  state.counters["text_bytes"] = double(whole ? text_bytes_used(doc) : 0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(bench_pack)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->ArgNames({"case", "markdown"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
