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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialogs/keys.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "search/find.h"
#include "viewer/view.h"

namespace {

// Two words that the documents do not hold: one with letters that no letter group holds, and
// one of common letters, which many bytes of the text can add.
constexpr const char* rare_letters = "zqxjvw";
constexpr const char* common_letters = "tehnas";

const std::vector<std::string> vocabulary = {
    "the", "of", "and", "to", "in", "is", "you", "that", "it", "he", "was", "for", "on", "are",
    "as", "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had", "by",
    "word", "but", "not", "what", "all", "were", "we", "when", "your", "can", "said", "there",
    "use", "each", "which", "she", "do", "how", "their", "if", "will", "up", "other", "about",
    "out", "many", "then", "them", "these", "so", "some", "her", "would", "make", "like", "him",
    "into", "time", "has", "look", "two", "more", "write", "go", "see", "number", "no", "way",
    "could", "people", "my", "than", "first", "water", "been", "call", "who", "oil", "its",
    "now", "find", "long", "down", "day", "did", "get", "come", "made", "may", "part", "ever",
    "station", "nothing", "through", "enough", "Manual", "Chapter", "Section", "System",
};

// Greedy letter-group compression, longest group first, as the building step does.
std::string compress(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    int code = -1;
    for (int c = word_code_first; c <= word_code_last; ++c) {
      const WordEntry& w = word_for(uint8_t(c));
      if (text.compare(i, w.length, w.text, w.length) == 0) {
        code = c;
        break;
      }
    }
    if (code >= 0) {
      out += char(code);
      i += word_for(uint8_t(code)).length;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string sentence(std::mt19937& rng, size_t min_chars) {
  std::string s;
  while (s.size() < min_chars) {
    if (!s.empty()) s += (rng() % 9 == 0) ? ", " : " ";
    s += vocabulary[rng() % vocabulary.size()];
  }
  return s + ".";
}

struct Areas {
  std::vector<uint8_t> text = std::vector<uint8_t>(doc_text_bytes, doc_text_fill);
  std::vector<uint8_t> info = std::vector<uint8_t>(doc_info_bytes, doc_info_fill);
  int lines = 0;
  size_t text_used = 0;
};

void put_word(std::vector<uint8_t>& info, size_t at, uint16_t v) {
  info[at] = uint8_t(v);
  info[at + 1] = uint8_t(v >> 8);
}

// `lines` lines whose compressed bytes fill `text_bytes` of DocText exactly (carriage returns
// included); every fifth line is empty, no line decodes to more than 255 characters.
Areas make_document(int lines, size_t text_bytes) {
  Areas a;
  std::mt19937 rng(12345);
  constexpr size_t max_packed = 42;  // 42 letter groups of 6 stay within 255 characters
  size_t content_left = text_bytes - size_t(lines);
  size_t pos = 0;
  for (int l = 1; l <= lines; ++l) {
    put_word(a.info, 2477 + 2 * size_t(l), uint16_t(pos));
    const size_t lines_left = size_t(lines - l + 1);
    size_t target;
    if (l == lines) {
      target = content_left;
    } else if (l % 5 == 0) {
      target = 0;
    } else {
      const size_t filled_left = std::max<size_t>(1, lines_left - lines_left / 5);
      target = std::min(max_packed, (content_left + filled_left - 1) / filled_left);
    }
    std::string packed;
    while (packed.size() < target) packed += compress(sentence(rng, 12));
    packed.resize(target);
    for (char c : packed) a.text[pos++] = uint8_t(c);
    a.text[pos++] = 0x0D;
    content_left -= target;
  }
  a.lines = lines;
  a.text_used = pos;
  put_word(a.info, 2477, uint16_t(lines));
  a.info[1] = 0;      // LeftMargin
  a.info[36079] = 0;  // no sections
  a.info[36360] = 1;  // compressed
  a.info[36361] = 0;
  a.info[36952] = 2;
  a.info[10] = 5;
  std::memcpy(&a.info[11], "Bench", 5);
  return a;
}

void start_pc(const Areas& a) {
  reset_machine(AdapterKind::vga, 25);
  init_dos({});
  InitConsole();
  reset_video();
  reset_windows();
  reset_input();
  reset_prompts();
  reset_viewer();
  reset_search();
  reset_line_kind();
  InitVideo();
  InitWindows();
  InitInput();
  load_document_from(a.text.data(), a.text.size(), a.info.data(), a.info.size());
  InitScreen();
  ApplyColourScheme(0);
  UseNormalAttr();
  DrawStatusRows();
  DrawPage();
}

std::string decoded_text(bool upper) {
  std::string all;
  for (int n = 1; n <= LineCount(); ++n) {
    all += upper ? UpperCase(DecodeLine(n, false)) : DecodeLine(n, false);
    all += '\n';
  }
  return all;
}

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
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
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
    if (write(master, command.data(), command.size()) < 0 || !wait_for(master, "Pattern not found", seen, 20000)) {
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

}  // namespace

BENCHMARK_CAPTURE(bm_find_text, limits_rare, limits_doc, rare_letters)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_memmem_floor, limits_rare, limits_doc, rare_letters)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_less, limits_rare, limits_doc, rare_letters)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(bm_find_text, limits_common, limits_doc, common_letters)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_memmem_floor, limits_common, limits_doc, common_letters)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_less, limits_common, limits_doc, common_letters)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(bm_find_text, typical_rare, typical_doc, rare_letters)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_memmem_floor, typical_rare, typical_doc, rare_letters)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_less, typical_rare, typical_doc, rare_letters)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(bm_find_text, typical_common, typical_doc, common_letters)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_memmem_floor, typical_common, typical_doc, common_letters)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_less, typical_common, typical_doc, common_letters)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

BENCHMARK_MAIN();
