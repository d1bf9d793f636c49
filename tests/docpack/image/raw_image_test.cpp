// docpack's image handling in process: finding the areas in a file's bytes, padding, and writing
// files whole or not at all.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "docpack/image/image.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// An image laid out as a linker would place the embedded object: bytes before and after it.
std::vector<uint8_t> synthetic_image(size_t before, size_t after) {
  // The layout is filler, text marker, DocText, info marker, DocInfo, filler. The two fillers
  // differ, 0xCC before and 0xDD after, so a test can tell which side of the object it is looking
  // at.
  std::vector<uint8_t> image(before, 0xCC);
  const AreaMarker text = text_marker(), info = info_marker();
  image.insert(image.end(), text.begin(), text.end());
  image.insert(image.end(), doc_text_bytes, doc_text_fill);
  image.insert(image.end(), info.begin(), info.end());
  image.insert(image.end(), doc_info_bytes, doc_info_fill);
  image.insert(image.end(), after, 0xDD);
  return image;
}

// A file that cannot be opened gives an empty string, not an error, so comparisons should expect
// some content.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test has a directory of its own, which lets tests count its entries to detect a leftover
// temporary file.
class DocpackFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path(); }
  TempDir tmp_{"docpack-image"};
  fs::path dir_;
};

TEST(FindAreas, FindsTheObjectWhereverItLies) {
  // The offsets 1 and 12345 are odd, so a search that assumed the object to be aligned would fail
  // here.
  for (size_t before : {size_t(0), size_t(1), size_t(4096), size_t(12345)}) {
    const std::vector<uint8_t> image = synthetic_image(before, 77);
    AreaPlacement where;
    std::string problem;
    ASSERT_TRUE(find_areas(image, "viewer", where, problem)) << problem;
    // The positions are those of the contents, just past each 32-byte marker. With 4096 bytes in
    // front, text_at is 4096 + 32 = 4128.
    EXPECT_EQ(where.text_at, before + 32);
    EXPECT_EQ(where.info_at, before + 32 + doc_text_bytes + 32);
  }
}

TEST(FindAreas, RefusesImagesWithoutOneWholeObject) {
  // With 100 bytes in front, the text marker starts at 100 and DocText at 132; the cases below
  // count from there.
  const std::vector<uint8_t> good = synthetic_image(100, 100);
  const AreaMarker text = text_marker();
  struct {
    const char* name;
    std::vector<uint8_t> image;
  } cases[] = {
      {"empty", {}},
      {"no markers", std::vector<uint8_t>(200000, 0x20)},
      {"text marker only",
       std::vector<uint8_t>(good.begin(), good.begin() + 100 + 32 + long(doc_text_bytes))},
      {"cut inside DocInfo", std::vector<uint8_t>(good.begin(), good.end() - 200)},
      {"two objects",
       [&] {
         // Both copies are whole, so the refusal is for there being two and not for damage.
         std::vector<uint8_t> two = good;
         two.insert(two.end(), good.begin(), good.end());
         return two;
       }()},
      {"second text marker inside DocText",
       [&] {
         // The copy overwrites bytes inside DocText without moving anything, so the first object
         // still has its info marker at the right distance. The second text marker alone must
         // cause the refusal.
         std::vector<uint8_t> moved = good;
         std::copy(text.begin(), text.end(), moved.begin() + 100 + 32 + 500);
         return moved;
       }()},
      {"info marker at the wrong distance",
       [&] {
         // One byte inserted in DocText pushes the info marker one place too far. Both markers
         // still occur once, so finding them is not enough: the distance between them must be
         // checked.
         std::vector<uint8_t> shifted = good;
         shifted.insert(shifted.begin() + 100 + 32 + 10, uint8_t(0));
         return shifted;
       }()},
  };
  for (const auto& c : cases) {
    AreaPlacement where;
    std::string problem;
    EXPECT_FALSE(find_areas(c.image, "the-viewer", where, problem)) << c.name;
    // The message must name the image by the label passed in, since that is how a user learns
    // which file was refused.
    EXPECT_NE(problem.find("the-viewer"), std::string::npos) << c.name << ": " << problem;
  }
}

TEST(FindAreas, GetAndPutTouchOnlyTheAreas) {
  std::vector<uint8_t> image = synthetic_image(10, 10);
  AreaPlacement where;
  std::string problem;
  ASSERT_TRUE(find_areas(image, "v", where, problem));
  // The two areas get different letters, so an exchange of text and info would show.
  DocumentAreas areas{std::vector<uint8_t>(doc_text_bytes, 'T'), std::vector<uint8_t>(doc_info_bytes, 'N')};
  put_areas(image, where, areas);
  const DocumentAreas back = get_areas(image, where);
  EXPECT_EQ(back.text, areas.text);
  EXPECT_EQ(back.info, areas.info);
  // With 10 bytes on either side, index 9 is the last byte before the text marker and size - 10
  // the first after DocInfo. A write one byte too far at the end would change the latter.
  EXPECT_EQ(image[9], 0xCC);
  EXPECT_EQ(image[image.size() - 10], 0xDD);
  // The markers stay, so the copy can be found and filled again.
  AreaPlacement again;
  EXPECT_TRUE(find_areas(image, "v", again, problem));
  EXPECT_EQ(again.text_at, where.text_at);
}

TEST(PadArea, PadsWithFillAndRefusesLonger) {
  std::string problem;
  std::vector<uint8_t> bytes = {1, 2, 3};
  // Three bytes padded to 8 gain five fill bytes at the end; the vector is changed in place.
  ASSERT_TRUE(pad_area(bytes, 8, 'I', "info.bin", "DocInfo", problem));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 'I', 'I', 'I', 'I', 'I'}));
  // Exactly the area's size is still accepted; the 9 bytes below are the first length refused.
  std::vector<uint8_t> exact(8, 9);
  EXPECT_TRUE(pad_area(exact, 8, 'I', "info.bin", "DocInfo", problem));
  std::vector<uint8_t> longer(9, 9);
  EXPECT_FALSE(pad_area(longer, 8, 'I', "info.bin", "DocInfo", problem));
  EXPECT_EQ(problem, "info.bin is 9 bytes, longer than DocInfo (8 bytes)");
}

TEST_F(DocpackFiles, WriteWholeFileReplacesTheTargetAndLeavesNoTemporary) {
  const fs::path target = dir_ / "out";
  std::ofstream(target) << "old";
  std::string problem;
  ASSERT_TRUE(write_whole_file(target.string(), {'n', 'e', 'w'}, true, problem)) << problem;
  EXPECT_EQ(slurp(target), "new");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The third argument decides whether the file is executable: true must set the owner's execute
  // bit, and false, below, must leave all three execute bits clear.
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  ASSERT_TRUE(write_whole_file((dir_ / "data").string(), {'d'}, false, problem)) << problem;
  ASSERT_EQ(stat((dir_ / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
  // Just "out" and "data" may be there; a temporary left by either write would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(DocpackFiles, WriteWholeFileReplacesALinkNotItsTarget) {
  // Opening "out" for writing would follow the link and overwrite this file. Renaming a finished
  // file over the name replaces the link itself, so the victim keeps its text.
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir_ / "out");
  std::string problem;
  ASSERT_TRUE(write_whole_file((dir_ / "out").string(), {'x'}, true, problem)) << problem;
  EXPECT_EQ(slurp(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(dir_ / "out"));
  EXPECT_EQ(slurp(dir_ / "out"), "x");
}

TEST_F(DocpackFiles, WriteWholeFileFailsCleanly) {
  std::string problem;
  // The parent directory does not exist, so no file can be created there; the message must still
  // name the path asked for.
  EXPECT_FALSE(write_whole_file((dir_ / "missing" / "out").string(), {'x'}, true, problem));
  EXPECT_NE(problem.find("missing/out"), std::string::npos) << problem;
  // A directory in the way: the rename fails and the temporary goes.
  fs::create_directory(dir_ / "taken");
  std::ofstream(dir_ / "taken" / "f") << "f";
  EXPECT_FALSE(write_whole_file((dir_ / "taken").string(), {'x'}, true, problem));
  // The iterator does not descend, so "taken" counts as one entry and the file inside it is not
  // counted. A temporary left next to it would make two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(DocpackFiles, ReadWholeFileReportsWhatIsWrong) {
  std::vector<uint8_t> bytes;
  std::string problem;
  // The limit carries its own wording, which ends up in the message: "longer than a test file (8
  // bytes)".
  constexpr FileLimit limit{8, "longer than a test file"};
  // The length 3 is given because a string built from the literal alone would end at the zero byte
  // and hold just "a".
  std::ofstream(dir_ / "f", std::ios::binary) << std::string("a\0b", 3);
  ASSERT_TRUE(read_whole_file((dir_ / "f").string(), limit, bytes, problem));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 0, 'b'}));
  std::ofstream(dir_ / "full", std::ios::binary) << std::string(8, 'x');
  EXPECT_TRUE(read_whole_file((dir_ / "full").string(), limit, bytes, problem)) << problem;
  // A file past the limit is refused by its size alone: a sparse one of a gigabyte is not read.
  ASSERT_EQ(truncate((dir_ / "full").c_str(), off_t(1) << 30), 0);
  // An ordinary open of a FIFO for reading waits for a writer, and none comes here, so a reader
  // that did not look at the file type first would hang the test.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir_ / "socket").string();
  // sun_path is a small fixed array, so the length must be checked before the copy. Being strictly
  // shorter also leaves a terminating zero from the zeroed structure.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // It is bind that creates the socket's name in the directory; no connection is needed for the
  // file type to be seen.
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string path, message;
  };
  // By now "full" has been stretched from 8 bytes to 1 << 30, which is the 1,073,741,824 in the
  // last message.
  const Case cases[] = {
      {(dir_ / "none").string(), (dir_ / "none").string() + ": No such file or directory"},
      {dir_.string(), dir_.string() + " is a directory, not a file that docpack reads"},
      {(dir_ / "fifo").string(),
       (dir_ / "fifo").string() + " is a FIFO (named pipe), not a file that docpack reads"},
      {socket_path, socket_path + " is a socket, not a file that docpack reads"},
      {"/dev/null", "/dev/null is a character device, not a file that docpack reads"},
      {(dir_ / "full").string(),
       (dir_ / "full").string() + " is 1,073,741,824 bytes, longer than a test file (8 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_whole_file(c.path, limit, bytes, problem)) << c.path;
    EXPECT_NE(problem.find(c.message), std::string::npos) << problem;
  }
  close(listening);
}

}  // namespace
