// A failing search (case ignored) over a document at the limits (16,800 lines, DocText full)
// and over a typical one, side by side with the same search done by `less -I` on the decoded
// text in a pseudo-terminal and with a plain memmem over the decoded, upper-cased text, which
// is the floor: no decoding at all.
//
//   bench/search_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "search/find.h"
#include "search_bench_doc.h"
#include "viewer/display/display.h"

namespace {

using namespace bench_doc;

// Two words that the documents do not hold: one with letters that no letter group holds, and
// one of common letters, which many bytes of the text can add.
constexpr const char* rare_letters = "zqxjvw";
constexpr const char* common_letters = "tehnas";

const Areas limits_doc = make_document(max_lines, doc_text_bytes);
const Areas typical_doc = make_document(1200, 36000);

void bm_find_text(benchmark::State& state, const Areas& a, const char* missing_word) {
  start_pc(a);
  search.SearchText = missing_word;
  search.SearchKey = UpperCase(missing_word);
  for (auto _ : state) {
    search.LastMatch = 1;
    viewer.RangeFirst = 1;
    viewer.RangeLast = LineCount();
    FindText(true);
  }
  const std::string text = decoded_text(false);
  state.counters["lines"] = LineCount();
  state.counters["decoded_bytes"] = double(text.size());
  state.counters["bytes_per_second"] =
      benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
  if (search.LastMatch != 1) state.SkipWithError("the missing word was found");
}

void bm_memmem_floor(benchmark::State& state, const Areas& a, const char* missing_word) {
  start_pc(a);
  const std::string text = decoded_text(true);
  const std::string key = UpperCase(missing_word);
  for (auto _ : state) {
    const void* hit = memmem(text.data(), text.size(), key.data(), key.size());
    benchmark::DoNotOptimize(hit);
  }
  state.counters["decoded_bytes"] = double(text.size());
}

// Reads from the pty until `needle` appears or the time runs out; true when it appeared.
bool wait_for(int fd, const std::string& needle, std::string& seen, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[8192];
  while (seen.find(needle) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, size_t(n));
  }
  return true;
}

// less on the decoded text: started and shown first (not timed), then "/word" Enter, timed
// until its "Pattern not found" message arrives.
void bm_less(benchmark::State& state, const Areas& a, const char* missing_word) {
  start_pc(a);
  char path[] = "/tmp/docview_search_benchXXXXXX";
  const int file = mkstemp(path);
  const std::string text = decoded_text(false);
  if (file < 0 || write(file, text.data(), text.size()) != ssize_t(text.size())) {
    state.SkipWithError("cannot write the decoded text");
    return;
  }
  close(file);
  for (auto _ : state) {
    winsize ws{25, 80, 0, 0};
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      unsetenv("LESS");
      unsetenv("LESSOPEN");
      unsetenv("LESSCLOSE");
      execlp("less", "less", "-I", path, static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string seen;
    // The first page is up when the prompt, which names the file, is shown.
    if (pid < 0 || !wait_for(master, path, seen, 5000)) {
      state.SkipWithError("less did not start");
      break;
    }
    seen.clear();
    const std::string command = std::string("/") + missing_word + "\r";
    const auto t0 = std::chrono::steady_clock::now();
    if (write(master, command.data(), command.size()) < 0 ||
        !wait_for(master, "Pattern not found", seen, 20000)) {
      state.SkipWithError("less did not report the missing pattern");
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      close(master);
      break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
  }
  unlink(path);
  state.counters["decoded_bytes"] = double(text.size());
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

// Other work on the machine only ever slows a run down, so the fastest of several repetitions
// is the figure to compare.
BENCHMARK_CAPTURE(bm_find_text, limits_rare, limits_doc, rare_letters)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_memmem_floor, limits_rare, limits_doc, rare_letters)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_less, limits_rare, limits_doc, rare_letters)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(bm_find_text, limits_common, limits_doc, common_letters)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_memmem_floor, limits_common, limits_doc, common_letters)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_less, limits_common, limits_doc, common_letters)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(bm_find_text, typical_rare, typical_doc, rare_letters)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_memmem_floor, typical_rare, typical_doc, rare_letters)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_less, typical_rare, typical_doc, rare_letters)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(bm_find_text, typical_common, typical_doc, common_letters)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_memmem_floor, typical_common, typical_doc, common_letters)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(bm_less, typical_common, typical_doc, common_letters)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(20);

BENCHMARK_MAIN();
