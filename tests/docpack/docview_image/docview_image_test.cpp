// The real viewer's file as docpack sees it: each area marker exactly once, in the built viewer
// and in a stripped copy, and raw areas written into a stripped copy come back byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "docpack/image/image.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_all(const fs::path& p) {
  std::vector<uint8_t> bytes;
  std::string problem;
  EXPECT_TRUE(read_whole_file(p.string(), viewer_limit, bytes, problem)) << problem;
  return bytes;
}

class DocviewImage : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path(); }

  fs::path stripped_copy(const char* viewer) {
    const fs::path copy = dir_ / (fs::path(viewer).filename().string() + "-stripped");
    fs::copy_file(viewer, copy);
    const pid_t pid = fork();
    if (pid == 0) {
      execl(STRIP_TOOL, STRIP_TOOL, copy.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return copy;
  }

  TempDir tmp_{"docview-image"};
  fs::path dir_;
};

TEST_F(DocviewImage, EachMarkerOccursOnce) {
  for (const char* viewer : {DOCVIEW_BARE, DOCVIEW}) {
    for (const fs::path& file : {fs::path(viewer), stripped_copy(viewer)}) {
      const std::vector<uint8_t> image = read_all(file);
      EXPECT_EQ(occurrences(image, text_marker()), 1u) << file;
      EXPECT_EQ(occurrences(image, info_marker()), 1u) << file;
    }
  }
}

TEST_F(DocviewImage, RawAreasInAStrippedViewerComeBack) {
  const fs::path viewer = stripped_copy(DOCVIEW_BARE);
  std::mt19937 random(7);
  DocumentAreas areas{std::vector<uint8_t>(doc_text_bytes), std::vector<uint8_t>(doc_info_bytes)};
  for (auto& b : areas.text) b = uint8_t(random());
  for (auto& b : areas.info) b = uint8_t(random());
  const fs::path out = dir_ / "packed";
  std::string problem;
  ASSERT_TRUE(write_viewer_with_areas(viewer.string(), out.string(), areas, problem)) << problem;
  DocumentAreas back;
  ASSERT_TRUE(read_viewer_areas(out.string(), back, problem)) << problem;
  EXPECT_TRUE(back.text == areas.text);
  EXPECT_TRUE(back.info == areas.info);
  EXPECT_EQ(fs::file_size(out), fs::file_size(viewer));
}

}  // namespace
