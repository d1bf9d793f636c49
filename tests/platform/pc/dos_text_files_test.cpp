// Text files: line reading with either line end, long lines, the write buffer, CR LF line ends,
// FileResult codes for the failures a reader meets, opens that never wait, erasing, and the
// attributes of the file named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dos_test_support.h"
#include "platform/pc/dos.h"
#include "support/fifo_guard.h"
#include "support/pc_test.h"

namespace {

// Drives the text file calls against real files in a temporary directory and checks both the bytes
// on the host and dos.FileResult. A typical test assigns a name, opens with ResetText for reading
// or RewriteText for writing, transfers text and closes. Small buffers set with SetTextBuffer
// force refills and flushes at chosen bytes, and the limits in dos_testing make a transfer fail
// after a given count. FileResult is shared by all the calls, so it has to be checked before the
// next call replaces it.
class TextFiles : public PcTest {
 protected:
  TempDir tmp;
};

std::vector<std::string> read_all_lines(const std::string& path, std::vector<uint16_t>* results = nullptr) {
  TextFile f;
  assign_file(f, path);
  reset_text(f);
  EXPECT_EQ(dos.FileResult, 0);
  std::vector<std::string> lines;
  while (!text_at_end(f)) {
    lines.push_back(read_text_line(f));
    if (results) results->push_back(dos.FileResult);
  }
  close_text(f);
  return lines;
}

TEST_F(TextFiles, LinesEndWithEitherLineEnd) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  };
  // Only a CR directly before the LF belongs to the line end. In "x\r\r\ny\n" the second CR goes
  // with the LF and the first stays, giving "x\r".
  const Case cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo\nthree", {"one", "two", "three"}},  // last line without a line end
      {"\n\r\n\n", {"", "", ""}},
      {"", {}},
      {"a\rb\n", {"a\rb"}},  // a lone CR is text
      {"end\r", {"end"}},    // a CR at the very end ends the line
      {"x\r\r\ny\n", {"x\r", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    write_file(tmp / "in.txt", c.bytes);
    EXPECT_EQ(read_all_lines(tmp / "in.txt"), c.lines);
  }
}

TEST_F(TextFiles, LongLinesAreCutAndTheirRestSkipped) {
  const std::string long_line(300, 'x');
  write_file(tmp / "in.txt",
             long_line + "\r\n" + "next\n" + std::string(255, 'y') + "\n" + std::string(256, 'z'));
  const std::vector<std::string> lines = read_all_lines(tmp / "in.txt");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], std::string(255, 'y'));
  EXPECT_EQ(lines[3], std::string(255, 'z'));

  TextFile f;
  assign_file(f, tmp / "in.txt");
  reset_text(f);
  EXPECT_EQ(read_text_line(f, 10), std::string(10, 'x'));
  EXPECT_EQ(read_text_line(f, 10), "next");
  close_text(f);
}

TEST_F(TextFiles, LinesSpanningTheReadBuffer) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  write_file(tmp / "in.txt", bytes);
  TextFile f;
  assign_file(f, tmp / "in.txt");
  reset_text(f);
  set_text_buffer(f, 7);  // every CR LF pair falls across a refill somewhere
  for (int i = 0; i < 200; ++i) ASSERT_EQ(read_text_line(f), "line " + std::to_string(i));
  EXPECT_TRUE(text_at_end(f));
  close_text(f);
}

TEST_F(TextFiles, WritingEndsLinesWithCrLfAndCreatesTheNameAsTyped) {
  TextFile f;
  assign_file(f, tmp / "Out.TXT");
  rewrite_text(f);
  ASSERT_EQ(dos.FileResult, 0);
  write_line_end(f);
  write_text(f, "first");
  write_line_end(f);
  write_text(f, std::string("\xC4\xB3 box", 6));
  write_line_end(f);
  close_text(f);
  EXPECT_EQ(dos.FileResult, 0);
  EXPECT_EQ(read_file(tmp / "Out.TXT"), std::string("\r\nfirst\r\n\xC4\xB3 box\r\n", 17));
  EXPECT_FALSE(exists(tmp / "out.txt"));

  // An existing file is emptied; normal files get 0666 less the umask.
  const mode_t old_mask = umask(022);
  write_file(tmp / "old.txt", "old contents that are longer");
  assign_file(f, tmp / "old.txt");
  rewrite_text(f);
  write_text(f, "new");
  close_text(f);
  EXPECT_EQ(read_file(tmp / "old.txt"), "new");
  assign_file(f, tmp / "fresh.txt");
  rewrite_text(f);
  close_text(f);
  struct stat st;
  ASSERT_EQ(stat((tmp / "fresh.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  umask(old_mask);
}

TEST_F(TextFiles, TheBufferIsWhatReachesTheFileAtOnce) {
  TextFile f;
  assign_file(f, tmp / "out.txt");
  rewrite_text(f);
  set_text_buffer(f, 1024);
  write_text(f, std::string(1000, 'a'));
  EXPECT_EQ(read_file(tmp / "out.txt").size(), 0u);
  write_text(f, std::string(500, 'b'));
  EXPECT_EQ(read_file(tmp / "out.txt").size(), 1024u);
  close_text(f);
  EXPECT_EQ(read_file(tmp / "out.txt"), std::string(1000, 'a') + std::string(500, 'b'));
}

TEST_F(TextFiles, ReopeningAnOpenFileKeepsWhatWasWritten) {
  TextFile f;
  assign_file(f, tmp / "a.txt");
  rewrite_text(f);
  write_text(f, "kept");
  reset_text(f);  // the same file, now for reading
  EXPECT_EQ(read_text_line(f), "kept");
  close_text(f);
  assign_file(f, tmp / "b.txt");
  rewrite_text(f);
  write_text(f, "also kept");
  assign_file(f, tmp / "c.txt");
  EXPECT_EQ(read_file(tmp / "b.txt"), "also kept");
  EXPECT_EQ(f.mode, TextFile::Mode::closed);
}

TEST_F(TextFiles, OpenFailuresGiveDosCodes) {
  write_file(tmp / "plain", "x");
  write_file(tmp / "star*.txt", "x");
  make_dir(tmp / "dir");
  struct Case {
    std::string name;
    bool create;
    uint16_t code;
  };
  const Case cases[] = {
      {tmp / "missing.txt", false, dos_error::file_not_found},
      {tmp / "nodir/missing.txt", false, dos_error::path_not_found},
      {tmp / "plain/inside.txt", false, dos_error::path_not_found},  // a path through a file
      {tmp / "dir", false, dos_error::access_denied},                // a directory as a file
      {tmp / "nodir/new.txt", true, dos_error::path_not_found},
      {tmp / "plain/new.txt", true, dos_error::path_not_found},
      {tmp / "dir", true, dos_error::access_denied},
      {"Q:\\FILE.TXT", false, dos_error::path_not_found},  // no such drive
      {"Q:\\FILE.TXT", true, dos_error::path_not_found},
      {tmp / "*.*", true, dos_error::path_not_found},  // DOS takes no wildcards here
      {tmp / "a?.txt", true, dos_error::path_not_found},
      {tmp / "star*.txt", false, dos_error::path_not_found},  // even when the host has it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.create ? " (create)" : " (open)"));
    TextFile f;
    assign_file(f, c.name);
    if (c.create) {
      rewrite_text(f);
    } else {
      reset_text(f);
    }
    EXPECT_EQ(dos.FileResult, c.code);
    EXPECT_EQ(f.mode, TextFile::Mode::closed);
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "*.*"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "a?.txt"));
}

// Nothing waits in an open: a FIFO with nobody at its other end cannot be created (written)
// and reads as empty, where a plain open would wait for a partner for ever (the guard ends
// such a wait and says so).
TEST_F(TextFiles, OpeningAFifoNeverWaits) {
  FifoGuard fifo(tmp / "fifo");
  ASSERT_TRUE(fifo.made());
  TextFile f;
  assign_file(f, fifo.path());
  rewrite_text(f);
  EXPECT_EQ(dos.FileResult, dos_error::access_denied);
  EXPECT_EQ(f.mode, TextFile::Mode::closed);
  reset_text(f);
  ASSERT_EQ(dos.FileResult, 0);
  EXPECT_TRUE(text_at_end(f));
  close_text(f);
  EXPECT_FALSE(fifo.fired());
}

// The attributes come from the directory entry: no read permission needed, nothing opened.
TEST_F(TextFiles, AttributesOfTheFileNamed) {
  write_file(tmp / "plain", "x");
  write_file(tmp / "read-only", "x");
  chmod((tmp / "read-only").c_str(), 0444);
  write_file(tmp / "write-only", "x");
  chmod((tmp / "write-only").c_str(), 0222);
  make_dir(tmp / "dir");
  FifoGuard fifo(tmp / "fifo");
  ASSERT_EQ(symlink((tmp / "plain").c_str(), (tmp / "link").c_str()), 0);
  struct Case {
    std::string name;
    uint16_t code;
    uint8_t attr;
  };
  const Case cases[] = {
      {tmp / "plain", 0, dos_attr::archive},
      {tmp / "read-only", 0, dos_attr::archive | dos_attr::read_only},
      {tmp / "write-only", 0, dos_attr::archive},
      {tmp / "link", 0, dos_attr::archive},  // what it names
      {tmp / "dir", 0, dos_attr::directory},
      {tmp / "fifo", 0, dos_attr::device},
      {"/dev/null", 0, dos_attr::device},
      {tmp / "missing", dos_error::file_not_found, 0},
      {tmp / "nodir/missing", dos_error::path_not_found, 0},
      {tmp / "*.txt", dos_error::path_not_found, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile f;
    assign_file(f, c.name);
    uint8_t attr = 0xFF;
    text_file_attributes(f, attr);
    EXPECT_EQ(dos.FileResult, c.code);
    EXPECT_EQ(attr, c.attr);
  }
  EXPECT_FALSE(fifo.fired());
}

TEST_F(TextFiles, OperationsOnAFileNotOpenGive103) {
  TextFile f;
  assign_file(f, tmp / "x.txt");
  read_text_line(f);
  EXPECT_EQ(dos.FileResult, dos_error::file_not_open);
  EXPECT_TRUE(text_at_end(f));
  EXPECT_EQ(dos.FileResult, dos_error::file_not_open);
  write_text(f, "x");
  EXPECT_EQ(dos.FileResult, dos_error::file_not_open);
  close_text(f);
  EXPECT_EQ(dos.FileResult, dos_error::file_not_open);

  // Reading a file open for writing, and the reverse.
  rewrite_text(f);
  read_text_line(f);
  EXPECT_EQ(dos.FileResult, dos_error::file_not_open);
  close_text(f);
  reset_text(f);
  write_text(f, "x");
  EXPECT_EQ(dos.FileResult, dos_error::file_not_open);
  close_text(f);
  EXPECT_EQ(dos.FileResult, 0);
}

TEST_F(TextFiles, AFullDiskSurfacesWhenTheBufferIsFlushed) {
  TextFile f;
  assign_file(f, "/dev/full");
  rewrite_text(f);
  ASSERT_EQ(dos.FileResult, 0);
  set_text_buffer(f, 16);
  write_text(f, "short");
  EXPECT_EQ(dos.FileResult, 0);  // still in the buffer
  write_text(f, "more than the buffer holds");
  EXPECT_EQ(dos.FileResult, dos_error::disk_write_error);
  write_text(f, "xy");  // 15 + 2: one byte waits for the close
  close_text(f);
  EXPECT_EQ(dos.FileResult, dos_error::disk_write_error);  // the close flushes and fails too
  EXPECT_EQ(f.mode, TextFile::Mode::closed);
}

TEST_F(TextFiles, AWriteFaultKeepsWhatWasWritten) {
  dos_testing.text_write_fault_after_bytes = 10;
  TextFile f;
  assign_file(f, tmp / "out.txt");
  rewrite_text(f);
  set_text_buffer(f, 4);
  write_text(f, "abcdefgh");
  EXPECT_EQ(dos.FileResult, 0);
  write_text(f, "ijkl");
  EXPECT_EQ(dos.FileResult, dos_error::disk_write_error);
  close_text(f);
  EXPECT_EQ(read_file(tmp / "out.txt"), "abcdefghij");
}

TEST_F(TextFiles, ReadErrorsGive100) {
  // Reading the start of the process's own memory image fails with EIO, for root as well.
  TextFile f;
  assign_file(f, "/proc/self/mem");
  reset_text(f);
  ASSERT_EQ(dos.FileResult, 0);
  EXPECT_TRUE(text_at_end(f));
  EXPECT_EQ(dos.FileResult, dos_error::disk_read_error);
  read_text_line(f);
  EXPECT_EQ(dos.FileResult, dos_error::disk_read_error);
  close_text(f);

  write_file(tmp / "in.txt", "first\nsecond\nthird\n");
  dos_testing.text_read_fault_after_bytes = 8;
  assign_file(f, tmp / "in.txt");
  reset_text(f);
  set_text_buffer(f, 4);
  EXPECT_EQ(read_text_line(f), "first");
  EXPECT_EQ(dos.FileResult, 0);
  EXPECT_EQ(read_text_line(f), "se");
  EXPECT_EQ(dos.FileResult, dos_error::disk_read_error);
  close_text(f);
}

TEST_F(TextFiles, Erasing) {
  TextFile f;
  write_file(tmp / "gone.txt", "x");
  assign_file(f, tmp / "gone.txt");
  erase_file(f);
  EXPECT_EQ(dos.FileResult, 0);
  EXPECT_FALSE(exists(tmp / "gone.txt"));
  erase_file(f);
  EXPECT_EQ(dos.FileResult, dos_error::file_not_found);

  make_dir(tmp / "dir");
  assign_file(f, tmp / "dir");
  erase_file(f);
  EXPECT_EQ(dos.FileResult, dos_error::access_denied);

  // An open file stays; a link goes, not what it points at.
  write_file(tmp / "open.txt", "x");
  assign_file(f, tmp / "open.txt");
  reset_text(f);
  erase_file(f);
  EXPECT_EQ(dos.FileResult, dos_error::access_denied);
  close_text(f);
  ASSERT_EQ(symlink((tmp / "open.txt").c_str(), (tmp / "link").c_str()), 0);
  assign_file(f, tmp / "link");
  erase_file(f);
  EXPECT_EQ(dos.FileResult, 0);
  EXPECT_FALSE(exists(tmp / "link"));
  EXPECT_TRUE(exists(tmp / "open.txt"));
}

TEST_F(TextFiles, DrivePathsMapOntoTheMount) {
  dos.drives[2].host_dir = tmp.path();
  make_dir(tmp / "docs");
  write_file(tmp / "docs/help.doc", "Keys: F1\n");
  EXPECT_EQ(read_all_lines("C:\\DOCS\\HELP.DOC"), std::vector<std::string>{"Keys: F1"});

  TextFile f;
  assign_file(f, "c:\\Docs\\New.Txt");
  rewrite_text(f);
  write_text(f, "x");
  close_text(f);
  EXPECT_EQ(read_file(tmp / "docs/New.Txt"), "x");
}

}  // namespace

// The host hears of each text file written whole, by its host path: not of files read, nor of
// a write that failed at the close, and drive names come as their host paths.
TEST_F(TextFiles, TheHostHearsOfEachFileWrittenWhole) {
  std::vector<std::string> written;
  machine.on_file_written = [&written](const std::string& path) { written.push_back(path); };
  TextFile f;
  assign_file(f, tmp / "sent.txt");
  rewrite_text(f);
  write_text(f, "text");
  close_text(f);
  EXPECT_EQ(written, std::vector<std::string>{tmp / "sent.txt"});

  written.clear();
  assign_file(f, tmp / "sent.txt");
  reset_text(f);
  close_text(f);
  EXPECT_TRUE(written.empty());

  dos.drives[3].host_dir = tmp.path();
  assign_file(f, "D:\\DRIVE.TXT");
  rewrite_text(f);
  close_text(f);
  EXPECT_EQ(written, std::vector<std::string>{tmp / "DRIVE.TXT"});

  written.clear();
  dos_testing.text_write_fault_after_bytes = 2;
  assign_file(f, tmp / "short.txt");
  rewrite_text(f);
  write_text(f, "longer than two bytes");
  close_text(f);
  EXPECT_NE(dos.FileResult, 0);
  EXPECT_TRUE(written.empty());
}
