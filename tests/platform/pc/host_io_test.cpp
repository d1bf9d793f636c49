// The program's own pages kept out of memory: let go, still read back whole, and the unwind
// tables still there for a throw.
#include "platform/pc/host_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr size_t pattern_bytes = 256 * 1024;

struct Pattern {
  uint8_t bytes[pattern_bytes];
};

constexpr Pattern make_pattern() {
  Pattern p{};
  for (size_t i = 0; i < pattern_bytes; ++i) p.bytes[i] = uint8_t(i * 7 + i / 4096);
  return p;
}

// Initialised data, so that its pages are the program file's.
constinit Pattern pattern = make_pattern();

// Whether the page at `address` is in this process's memory (the present bit of its entry).
bool page_present(const void* address) {
  FILE* f = std::fopen("/proc/self/pagemap", "rb");
  if (f == nullptr) return true;
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  uint64_t entry = 0;
  const bool read = std::fseek(f, long(reinterpret_cast<uintptr_t>(address) / page * 8), SEEK_SET) == 0 &&
                    std::fread(&entry, sizeof entry, 1, f) == 1;
  std::fclose(f);
  return !read || (entry >> 63) != 0;
}

TEST(OwnPages, AreLetGoAndComeBackWhole) {
  const volatile uint8_t* bytes = pattern.bytes;
  unsigned sum = 0;
  for (size_t i = 0; i < pattern_bytes; i += 512) sum += bytes[i];  // every page in
  EXPECT_NE(sum, 0u);
  const size_t middle = pattern_bytes / 2;
  ASSERT_TRUE(page_present(&pattern.bytes[middle]));

  keep_own_data_out_of_memory(pattern.bytes, pattern_bytes);
  EXPECT_FALSE(page_present(&pattern.bytes[middle]));
  EXPECT_FALSE(page_present(&pattern.bytes[8192]));
  // A page at either end that the object shares with its neighbours stays.
  for (size_t i = 0; i < pattern_bytes; ++i) ASSERT_EQ(bytes[i], uint8_t(i * 7 + i / 4096)) << i;
  EXPECT_TRUE(page_present(&pattern.bytes[middle]));
}

TEST(OwnPages, UnwindTablesStillServeAThrow) {
  keep_unwind_tables_out_of_memory();
  bool caught = false;
  try {
    throw std::runtime_error("thrown after the tables were let go");
  } catch (const std::runtime_error& e) {
    caught = std::string(e.what()) == "thrown after the tables were let go";
  }
  EXPECT_TRUE(caught);
}

}  // namespace
