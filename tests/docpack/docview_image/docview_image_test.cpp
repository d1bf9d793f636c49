// The real viewer's file as docpack sees it: each area marker exactly once, in the built viewer
// and in a stripped copy, and raw areas written into a stripped copy come back byte for byte.
// The mark of the viewer that opens files: set in the docview program alone, and in a copy only
// when a build asks for it.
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
      EXPECT_EQ(occurrences(image, opens_marker()), 1u) << file;
    }
  }
}

// The byte after the mark's marker.
uint8_t opens_flag(const fs::path& file) {
  const std::vector<uint8_t> image = read_all(file);
  const AreaMarker marker = opens_marker();
  const auto at = std::search(image.begin(), image.end(), marker.begin(), marker.end());
  EXPECT_NE(at, image.end()) << file;
  return at == image.end() ? 0 : *(at + long(embedded_opens_flag_at));
}

TEST_F(DocviewImage, OnlyABuildThatAsksMarksItsViewerAsOneThatOpensFiles) {
  EXPECT_EQ(opens_flag(DOCVIEW), opens_files_yes);
  EXPECT_EQ(opens_flag(DOCVIEW_BARE), opens_files_no);
  DocumentAreas areas{std::vector<uint8_t>(doc_text_bytes, doc_text_fill),
                      std::vector<uint8_t>(doc_info_bytes, doc_info_fill)};
  areas.info[0] = 1;
  std::string problem;
  // Copied from the docview program, a document's viewer is one that does not, unless asked.
  for (const bool asked : {false, true}) {
    const fs::path out = dir_ / (asked ? "opens" : "own");
    ASSERT_TRUE(write_viewer_with_areas_and_help(DOCVIEW, out.string(), areas, {}, problem, asked))
        << problem;
    EXPECT_EQ(opens_flag(out), asked ? opens_files_yes : opens_files_no) << out;
  }
  // A viewer without the mark takes only "does not".
  std::vector<uint8_t> unmarked = read_all(DOCVIEW_BARE);
  const AreaMarker marker = opens_marker();
  const auto at = std::search(unmarked.begin(), unmarked.end(), marker.begin(), marker.end());
  ASSERT_NE(at, unmarked.end());
  *at ^= 0xFF;
  const fs::path old = dir_ / "unmarked";
  ASSERT_TRUE(write_whole_file(old.string(), unmarked, true, problem)) << problem;
  EXPECT_TRUE(
      write_viewer_with_areas_and_help(old.string(), (dir_ / "a").string(), areas, {}, problem, false))
      << problem;
  EXPECT_FALSE(
      write_viewer_with_areas_and_help(old.string(), (dir_ / "b").string(), areas, {}, problem, true));
  EXPECT_NE(problem.find("has no mark for a viewer that opens files"), std::string::npos) << problem;
  EXPECT_FALSE(fs::exists(dir_ / "b"));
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
