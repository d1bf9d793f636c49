// Sending the whole document to a file (T, whole manuscript) for a document at the limits
// (16,800 lines, DocText full) and a typical one: time per command and bytes per second, with
// the same bytes written to a file in one host write as the floor.
//
//   bench/send_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "output/send.h"
#include "search_bench_doc.h"

namespace {

using namespace bench_doc;

const Areas limits_doc = make_document(max_lines, doc_text_bytes);
const Areas typical_doc = make_document(1200, 36000);

std::string bench_file() { return "/tmp/docview_send_bench_" + std::to_string(getpid()) + ".txt"; }

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void bm_send_whole(benchmark::State& state, const Areas& a) {
  start_pc(a);
  const std::string name = bench_file();
  std::ofstream(name) << "x";  // so that every command asks to overwrite
  for (auto _ : state) {
    push_text("W" + name + "\ry");
    SendToFile();
  }
  const std::string written = read_all(name);
  unlink(name.c_str());
  state.counters["file_bytes"] = double(written.size());
  state.counters["bytes_per_second"] =
      benchmark::Counter(double(written.size()), benchmark::Counter::kIsIterationInvariantRate);
  if (written.size() < 4) state.SkipWithError("nothing was written");
}

void bm_write_floor(benchmark::State& state, const Areas& a) {
  start_pc(a);
  const std::string name = bench_file();
  std::ofstream(name) << "x";
  push_text("W" + name + "\ry");
  SendToFile();
  const std::string bytes = read_all(name);
  for (auto _ : state) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    close(fd);
  }
  unlink(name.c_str());
  state.counters["file_bytes"] = double(bytes.size());
  state.counters["bytes_per_second"] =
      benchmark::Counter(double(bytes.size()), benchmark::Counter::kIsIterationInvariantRate);
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

// The fastest of several repetitions: other work on the machine only slows a run down.
BENCHMARK_CAPTURE(bm_send_whole, limits, limits_doc)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_write_floor, limits, limits_doc)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_send_whole, typical, typical_doc)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_write_floor, typical, typical_doc)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();

BENCHMARK_MAIN();
