// The swap unit: where the swap file goes and what it is called, reserving EMS pages or the
// swap file, the save, shrink, child run, grow and restore of the memory image, the failures on
// either side of the child, and the release of the medium (also at the program's end).
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "platform/pc/host_io.h"
#include "swap_fixture.h"

namespace {

// ---- Swap path ------------------------------------------------------------------------

void touch(const std::string& host) { write_file_today(host, "old swap"); }

// The current directory is C:\SUB, yet the expected path has no SUB in it. Choosing the path must
// also leave that directory current.
TEST_F(SwapTest, SwapFileGoesToTheRootOfAFixedCurrentDrive) {
  make_dir(c_dir() + "/SUB");
  change_dir("C:\\SUB");
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "C:\\qvswap1.$$$");
  EXPECT_EQ(get_current_dir(), "C:\\SUB");
}

TEST_F(SwapTest, DisketteCurrentDriveUsesFixedDriveC) {
  // Drives are numbered from 0 for A:, so index 2 further on is C:. The false makes the mounted
  // drive removable.
  mount(0, root + "/a", false);
  make_dir(root + "/a/DOCS");
  change_dir("A:\\DOCS");
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "C:\\qvswap1.$$$");
  EXPECT_EQ(dos.current_drive, 0);  // the diskette stays current, in its directory
  EXPECT_EQ(get_current_dir(), "A:\\DOCS");
}

TEST_F(SwapTest, DisketteWithoutAFixedDriveCStaysOnTheDiskette) {
  mount(0, root + "/a", false);
  mount_c(root + "/c2", false);  // C: is removable too
  change_dir("A:\\");
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "A:\\qvswap1.$$$");

  dos.drives[2] = DriveMount{};  // no drive C: at all
  change_dir("A:\\");
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "A:\\qvswap1.$$$");
  EXPECT_EQ(dos.current_drive, 0);
}

// One date comparison: today's month and day against the full date of an existing qvswap1. Today
// has no year field because the rule does not use one. With stale set, the file is expected to be
// erased and its name taken again.
struct StaleCase {
  int today_month, today_day;
  int file_year, file_month, file_day;
  bool stale;
};

// The chosen name shows which way each case went: a stale qvswap1 is erased and reused, a fresh
// one stays and the digit moves on to 2. Age in days alone does not decide. On 5/15 a file of 5/13
// is stale, while on 5/1 one of 4/28 is still fresh although it is three days old.
TEST_F(SwapTest, StaleSwapFilesAreErasedAndFreshOnesPassedOver) {
  const StaleCase cases[] = {
      {5, 15, 2024, 5, 15, false},  // today
      {5, 15, 2024, 5, 14, false},  // yesterday
      {5, 15, 2024, 5, 13, true},   // two days earlier in the same month
      {5, 2, 2024, 4, 30, false},   // last days of the previous month count as fresh
      {5, 1, 2024, 4, 28, false},  {5, 15, 2024, 3, 20, true},  // two months back
      {5, 15, 2023, 5, 15, false},                              // the year is not compared
  };
  for (const StaleCase& c : cases) {
    // The digit stays advanced between calls, so without this reset a case that passed over
    // qvswap1 would make the next one start at 2.
    reset_swap();
    dos_testing.today_month = uint16_t(c.today_month);
    dos_testing.today_day = uint16_t(c.today_day);
    const std::string old = on_c("qvswap1.$$$");
    touch(old);
    set_file_date(old, c.file_year, c.file_month, c.file_day);
    ChooseSwapPath();
    const std::string where = std::to_string(c.file_day) + "/" + std::to_string(c.file_month);
    EXPECT_EQ(swap.SwapPath, c.stale ? "C:\\qvswap1.$$$" : "C:\\qvswap2.$$$") << where;
    EXPECT_EQ(std::filesystem::exists(old), !c.stale) << where;
    // A fresh file is still there and would disturb the next case; for a stale one, already
    // erased, remove just returns false.
    std::filesystem::remove(old);
  }
}

TEST_F(SwapTest, DigitStaysAdvancedAndStopsAtNine) {
  touch(on_c("qvswap1.$$$"));
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "C:\\qvswap2.$$$");
  // The first name is free again, but the search does not go back to it: it resumes at the digit
  // it had reached.
  std::filesystem::remove(on_c("qvswap1.$$$"));
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "C:\\qvswap2.$$$");

  // All nine names are now occupied by new files. The search starts at 2, passes over each of them
  // and ends at 9, and a further call neither wraps round to 1 nor goes on to a tenth name.
  for (char d = '1'; d <= '9'; ++d) touch(on_c(std::string("qvswap") + d + ".$$$"));
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "C:\\qvswap9.$$$");  // taken although a file of that name exists
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "C:\\qvswap9.$$$");
}

TEST_F(SwapTest, StaleEntryThatCannotBeErasedIsPassedOver) {
  // A directory cannot be erased as a file, so although its date makes it stale the name does not
  // become free and the digit has to advance.
  make_dir(on_c("qvswap1.$$$"));
  set_file_date(on_c("qvswap1.$$$"), 2024, 5, 1);
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "C:\\qvswap2.$$$");
  EXPECT_TRUE(std::filesystem::is_directory(on_c("qvswap1.$$$")));
}

TEST_F(SwapTest, StaleEraseRemovesALinkNeverItsTarget) {
  const std::string target = root + "/precious";
  std::ofstream(target) << "keep me";
  // The old date is put on the target before the link to it is made. The link under the swap name
  // is then treated as stale and removed, and the target must keep its text.
  set_file_date(target, 2024, 5, 1);
  std::filesystem::create_symlink(target, on_c("qvswap1.$$$"));
  ChooseSwapPath();
  EXPECT_EQ(swap.SwapPath, "C:\\qvswap1.$$$");
  EXPECT_FALSE(std::filesystem::is_symlink(on_c("qvswap1.$$$")));
  std::ifstream in(target);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

// ---- Reserving a medium ---------------------------------------------------------------

TEST_F(SwapTest, EmsPagesCoverTheImageWithOneMoreForARemainder) {
  reset_ems(64);
  struct Case {
    uint32_t size;
    size_t pages;
  };
  // An EMS page is 16384 bytes and a started page counts whole: 81920 bytes take 5 pages, 81921
  // take 6, and a single byte takes 1.
  for (const Case& c : {Case{5 * 16384, 5}, Case{5 * 16384 + 1, 6}, Case{1, 1}}) {
    const uint32_t top = fill_image(c.size);
    ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$")) << c.size;
    EXPECT_EQ(swap.SwapSize, int32_t(c.size));
    EXPECT_TRUE(swap.EmsInUse);
    EXPECT_FALSE(swap.DiskInUse);
    EXPECT_EQ(swap.EmsFrame, 0xE000);
    EXPECT_EQ(ems.handles[swap.EmsHandle].pages.size(), c.pages) << c.size;
    ReleaseSwap();
    EXPECT_FALSE(swap.EmsInUse);
    EXPECT_EQ(ems_free_pages(), 64);
  }
  // The path was passed in each round, but with EMS reserved no file may be made under it.
  EXPECT_FALSE(std::filesystem::exists(on_c("qvswap1.$$$")));
}

TEST_F(SwapTest, WithoutUsableEmsTheSwapFileIsCreated) {
  const uint32_t top = fill_image(40000);
  struct Case {
    const char* what;
    void (*arrange)();
  };
  // Each case spoils a different condition for EMS, and the reservation must still succeed, on
  // disk. Two pages are too few because 2 * 16384 = 32768 is less than the 40000 bytes of the
  // image; three would do.
  const Case cases[] = {
      {"no manager", [] { reset_ems(0); }},
      {"allocation refused",
       [] {
         reset_ems(64);
         ems_testing.refuse_allocation = true;
       }},
      {"too few pages", [] { reset_ems(2); }},
      {"no page frame",
       [] {
         reset_ems(64);
         ems_testing.no_page_frame = true;
       }},
      {"EMS not to be used",
       [] {
         reset_ems(64);
         swap.UseEms = false;
       }},
  };
  for (const Case& c : cases) {
    reset_swap();
    // Set before arrange is called, since the last case turns it off again.
    swap.UseEms = true;
    c.arrange();
    ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$")) << c.what;
    EXPECT_TRUE(swap.DiskInUse) << c.what;
    EXPECT_FALSE(swap.EmsInUse) << c.what;
    if (ems.installed) {
      EXPECT_EQ(ems_free_pages(), ems.total_pages) << c.what;  // nothing kept
    }
    // lstat does not follow links, so the checks apply to the directory entry itself: a regular
    // file that only its owner can read and write.
    struct stat st;
    ASSERT_EQ(lstat(on_c("qvswap1.$$$").c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    ReleaseSwap();
    EXPECT_FALSE(swap.DiskInUse);
    EXPECT_FALSE(std::filesystem::exists(on_c("qvswap1.$$$"))) << c.what;
  }
}

TEST_F(SwapTest, FreeSpaceMustExceedTheImage) {
  reset_ems(0);
  const uint32_t top = fill_image(40000);
  // The limit is strict: 40000 free bytes are refused for an image of 40000, and 40001 are enough.
  // Index 2 is drive C:, the drive named in the path.
  dos_testing.free_bytes_cap[2] = 40000;
  EXPECT_FALSE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  EXPECT_FALSE(swap.DiskInUse);
  EXPECT_FALSE(std::filesystem::exists(on_c("qvswap1.$$$")));
  dos_testing.free_bytes_cap[2] = 40001;
  EXPECT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  ReleaseSwap();
}

TEST_F(SwapTest, PrepareRefuses) {
  reset_ems(0);
  const uint32_t top = fill_image(40000);
  EXPECT_FALSE(PrepareSwap(top, ""));                                                // no swap path
  EXPECT_FALSE(PrepareSwap(top, "Q:\\qvswap1.$$$"));                                 // no such drive
  EXPECT_FALSE(PrepareSwap(far_pointer(swap_start_segment, 0), "C:\\qvswap1.$$$"));  // empty image
  EXPECT_FALSE(PrepareSwap(far_pointer(0x1000, 0), "C:\\qvswap1.$$$"));
  // A fault names the DOS function (3Ch creates a file), a subfunction or -1 for whichever comes,
  // the error to report, and how many matching calls go through first. With 0 the very next create
  // fails; the creates further down work again.
  dos_testing.faults.push_back(DosFault{0x3C, -1, dos_error::access_denied, 0});
  EXPECT_FALSE(PrepareSwap(top, "C:\\qvswap1.$$$"));  // cannot be created
  EXPECT_FALSE(swap.DiskInUse);
  // A path the DOS name buffer cannot hold whole (80 characters and the NUL): never cut to a
  // shorter one that the file would be made under.
  const std::string long_name(77, 'q');
  // 3 + 77 makes 80 characters, which with the NUL is one byte too many. Cut to 79 characters the
  // name would have 76 letters, so that is the file looked for next.
  EXPECT_FALSE(PrepareSwap(top, "C:\\" + long_name));
  EXPECT_FALSE(std::filesystem::exists(on_c(long_name.substr(0, 76))));
  EXPECT_FALSE(swap.DiskInUse);

  ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  // A second reservation is refused while the first is held, whichever medium that is, and must
  // leave no file of its own behind. ReleaseSwap has to come before the next PrepareSwap.
  EXPECT_FALSE(PrepareSwap(top, "C:\\qvswap2.$$$"));  // a medium is already reserved
  EXPECT_FALSE(std::filesystem::exists(on_c("qvswap2.$$$")));
  ReleaseSwap();

  reset_ems(64);
  ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  EXPECT_FALSE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  ReleaseSwap();
}

TEST_F(SwapTest, DriveOfThePathDecidesTheFreeSpace) {
  reset_ems(0);
  const uint32_t top = fill_image(40000);
  mount(0, root + "/a", false);
  // The current drive A: has no free space at all, so the first call can succeed only if the space
  // is looked up on the drive in the path, and the second must fail because its path names none.
  dos_testing.free_bytes_cap[0] = 0;
  change_dir("A:\\");
  EXPECT_TRUE(PrepareSwap(top, "c:\\qvswap1.$$$"));  // lower-case drive letter
  ReleaseSwap();
  EXPECT_FALSE(PrepareSwap(top, "qvswap1.$$$"));  // no drive: the current one, which is full
}

TEST_F(SwapTest, SwapFileIsNeverCreatedThroughALinkOrInAShareableDirectory) {
  reset_ems(0);
  const uint32_t top = fill_image(40000);
  const std::string target = root + "/target";
  std::ofstream(target) << "untouched";
  std::filesystem::create_symlink(target, on_c("qvswap1.$$$"));
  // Creating a file through the link would empty the target, so its size must still be the 9 bytes
  // of "untouched".
  EXPECT_FALSE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  EXPECT_EQ(std::filesystem::file_size(target), 9u);

  // Here the link points to nothing. An ordinary create would follow it and make a new file at the
  // far end, which is what the check for nowhere rules out.
  const std::string dangling = on_c("qvswap2.$$$");
  std::filesystem::create_symlink(root + "/nowhere", dangling);
  EXPECT_FALSE(PrepareSwap(top, "C:\\qvswap2.$$$"));
  EXPECT_FALSE(std::filesystem::exists(root + "/nowhere"));

  // Mode 0777 lets other users add and replace entries in the directory, and then even an unused
  // name is refused. The mode is set back afterwards.
  chmod(c_dir().c_str(), 0777);
  EXPECT_FALSE(PrepareSwap(top, "C:\\qvswap3.$$$"));
  EXPECT_FALSE(std::filesystem::exists(on_c("qvswap3.$$$")));
  chmod(c_dir().c_str(), 0700);
}

// ---- Save, run, restore ---------------------------------------------------------------

class KernelTest : public SwapTest {
 protected:
  // Puts both strings inside the image, so they are saved and restored with it; program_strings
  // updates the expected copy as well. Call fill_image first, with at least 0x300 bytes, because
  // the strings take the 512 bytes from offset 0x100.
  uint16_t run(const std::string& program, const std::string& arguments = "") {
    uint32_t p, a;
    program_strings(program, arguments, p, a);
    return SwapAndRun(p, a);
  }
  uint32_t children_before = 0;
  uint16_t block_before = 0;
  // Call this after PrepareSwap and just before the run, so that the later comparison covers the
  // run alone.
  void note_start() {
    children_before = dos_testing.children_run;
    block_before = block_paragraphs();
  }
  // True if the run stopped before the child: no child counted, the memory block at its old size,
  // the image unchanged, and the sentinel still above it. A child that ran would have overwritten
  // the sentinel.
  bool untouched_after_failure() const {
    return dos_testing.children_run == children_before && block_paragraphs() == block_before &&
           image_intact() && sentinel_intact();
  }
};

TEST_F(KernelTest, EmsRoundTripBringsTheImageBack) {
  reset_ems(64);
  // Five full pages and a single byte in a sixth, so a wrong page count or a wrong length for the
  // last page shows up.
  const uint32_t size = 5 * 16384 + 1;
  const uint32_t top = fill_image(size);
  ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  note_start();
  EXPECT_EQ(run("/bin/true"), 0);
  EXPECT_EQ(dos_testing.children_run, children_before + 1);
  EXPECT_TRUE(image_intact());
  // The child really had the memory: it overwrote what lies above the image, and the restore
  // did not reach past the image's end.
  EXPECT_TRUE(above_image_is(child_fill_byte));
  EXPECT_EQ(block_paragraphs(), block_before);
  // Each logical page holds its piece of the image; the last only the remainder.
  for (int k = 0; k < 6; ++k) {
    // The pages can be inspected here because the reservation lasts until ReleaseSwap; the run
    // itself does not give them back.
    const std::span<const uint8_t> page = ems_page(swap.EmsHandle, k);
    ASSERT_FALSE(page.empty());
    const size_t n = k < 5 ? 16384 : 1;
    EXPECT_TRUE(std::equal(image.begin() + k * 16384, image.begin() + k * 16384 + n, page.begin())) << k;
    // The rest of the last page must be zero. If a whole page had been copied, the 0xA5 sentinel
    // from above the image would be in it.
    if (k == 5) {
      EXPECT_TRUE(std::all_of(page.begin() + 1, page.end(), [](uint8_t b) { return b == 0; }));
    }
  }
  EXPECT_EQ(ems_testing.map_calls, 12u);
  EXPECT_EQ(machine.interrupts_off, 0);
  EXPECT_FALSE(machine.interrupts_left_off);
  ReleaseSwap();
  EXPECT_EQ(ems_free_pages(), 64);
}

TEST_F(KernelTest, FileRoundTripBringsTheImageBack) {
  reset_ems(0);
  // 98305 bytes are more than one DOS write can take, its count being 16 bits wide, so the image
  // must go out and come back in several pieces with a remainder.
  const uint32_t size = 3 * 32768 + 1;
  const uint32_t top = fill_image(size);
  ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  note_start();
  EXPECT_EQ(run("/bin/true"), 0);
  EXPECT_TRUE(image_intact());
  EXPECT_TRUE(above_image_is(child_fill_byte));
  EXPECT_EQ(block_paragraphs(), block_before);
  EXPECT_EQ(file_bytes(on_c("qvswap1.$$$")), image);  // byte for byte, no header, no padding
  ReleaseSwap();
  EXPECT_FALSE(std::filesystem::exists(on_c("qvswap1.$$$")));
}

TEST_F(KernelTest, ChildThatFailsToLoadStillCostsAFullSaveAndRestore) {
  reset_ems(64);
  const uint32_t top = fill_image(5 * 16384 + 1);
  ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  // The loader's own error is returned, unlike the plain 1 that stands for a swap that failed
  // before the child.
  EXPECT_EQ(run(root + "/no-such-program"), dos_error::file_not_found);
  EXPECT_EQ(ems_testing.map_calls, 12u);  // six pages out, six back
  EXPECT_TRUE(image_intact());
  ReleaseSwap();

  reset_ems(0);
  ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  // The limit is 81920 bytes for an image of 81921, so the read back lacks just the last byte.
  dos_testing.read_limit_bytes = 5 * 16384;  // the read back comes up short: it was attempted
  EXPECT_THROW(
      {
        try {
          run(root + "/no-such-program");
        } catch (const ProgramExited& e) {
          // The code is checked here and the exception thrown on, so that EXPECT_THROW still sees
          // it.
          EXPECT_EQ(e.code, exit_file_read_back_failed);
          throw;
        }
      },
      ProgramExited);
  reset_host_io();
}

TEST_F(KernelTest, LoaderRequestInTheResidentBuffers) {
  reset_ems(64);
  const uint32_t top = fill_image(40000);
  ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  // The longest path and the longest tail, both whole.
  const std::string long_path = "/" + std::string(62, 'p');
  // The leading piece is 13 characters long, so 113 more make 126. Together with the length byte
  // before it and the 0Dh after it, the tail fills 128 bytes.
  const std::string long_tail = " a.txt b.dat " + std::string(126 - 13, 'x');
  EXPECT_EQ(run(long_path, long_tail), dos_error::file_not_found);
  const uint32_t res = linear_address(swap_unit_segment, 0);

  std::string path;
  for (uint32_t i = 0; peek_byte(res + resident::program_path + i) != 0; ++i)
    path += char(peek_byte(res + resident::program_path + i));
  EXPECT_EQ(path, long_path);
  std::string tail;
  // The tail is counted, not ended by a NUL as the path is, so the loop runs over its known
  // length.
  for (uint32_t i = 0; i < 126; ++i) tail += char(peek_byte(res + resident::command_tail + 1 + i));
  EXPECT_EQ(tail, long_tail);

  EXPECT_EQ(peek_byte(res + resident::command_tail), 126);
  EXPECT_EQ(peek_byte(res + resident::command_tail + 1), ' ');
  EXPECT_EQ(peek_byte(res + resident::command_tail + 127), 0x0D);

  // In a DOS file control block byte 0 is the drive and bytes 1 to 11 are the name, 8 + 3
  // characters, upper case and padded with blanks without a dot. The two blocks come from the
  // first two arguments, a.txt and b.dat.
  auto fcb_name = [&](uint16_t at) {
    std::string s;
    for (uint32_t i = 1; i < 12; ++i) s += char(peek_byte(res + at + i));
    return s;
  };
  EXPECT_EQ(fcb_name(resident::fcb1), "A       TXT");
  EXPECT_EQ(fcb_name(resident::fcb2), "B       DAT");

  // The parameter block of the DOS EXEC call: the environment segment, here the program's own from
  // offset 2Ch of its PSP, then far pointers to the command tail and the two file control blocks,
  // each with the offset first and the segment after it.
  const uint32_t block = res + resident::param_block;
  EXPECT_EQ(peek_word(block), peek_word(linear_address(psp_segment, 0x2C)));
  EXPECT_EQ(peek_word(block + 2), resident::command_tail);
  EXPECT_EQ(peek_word(block + 4), swap_unit_segment);
  EXPECT_EQ(peek_word(block + 6), resident::fcb1);
  EXPECT_EQ(peek_word(block + 10), resident::fcb2);
  EXPECT_EQ(peek_word(block + 12), swap_unit_segment);
  ReleaseSwap();
}

// What the loader's buffers cannot hold whole is refused before anything moves: a cut path
// would run another program (here HEL for HELLO), a cut tail pass other arguments.
TEST_F(KernelTest, ARequestTooLongForTheLoaderIsRefusedNeverCut) {
  // "C:\" + 56 characters + "\HEL" is the longest path, 63 characters.
  const std::string dir(56, 'D');
  make_dir(on_c(dir));
  for (const char* name : {"hel", "hello"}) {
    const std::string host = on_c(dir + "/" + name);
    // Each script writes its own name and its arguments to one shared file, which tells which
    // program started and what tail it received.
    std::ofstream(host) << "#!/bin/sh\nprintf '%s:%s' " << name << " \"$*\" > " << on_c("ran") << "\n";
    chmod(host.c_str(), 0755);
  }
  const std::string hel = "C:\\" + dir + "\\HEL", hello = hel + "LO";
  ASSERT_EQ(hel.size(), 63u);
  struct Case {
    const char* what;
    std::string program, tail;
    uint16_t result;
    std::string ran;  // what the child wrote; empty: nothing ran
  };
  const Case cases[] = {
      {"path over 63", hello, "", dos_error::path_not_found, ""},
      {"path of 63", hel, "", 0, "hel:"},
      {"tail over 126", hel, std::string(127, 't'), dos_error::invalid_data, ""},
      {"tail of 126", hel, std::string(126, 't'), 0, "hel:" + std::string(126, 't')},
  };
  // Inside this loop the name ems means the flag and hides the global EMS state, so that state can
  // be reached only through functions and ems_testing.
  for (bool ems : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (ems ? ", EMS" : ", file"));
      reset_ems(ems ? 64 : 0);
      // Output left by an earlier case would look like a child that ran in this one.
      std::filesystem::remove(on_c("ran"));
      const uint32_t top = fill_image(40000);
      ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
      note_start();
      EXPECT_EQ(run(c.program, c.tail), c.result);
      if (c.ran.empty()) {
        EXPECT_TRUE(untouched_after_failure());
        // No page was mapped, so the request was refused before the save began and not after it.
        EXPECT_EQ(ems_testing.map_calls, 0u);
        EXPECT_FALSE(std::filesystem::exists(on_c("ran")));
      } else {
        const std::vector<uint8_t> ran = file_bytes(on_c("ran"));
        EXPECT_EQ(std::string(ran.begin(), ran.end()), c.ran);
        EXPECT_TRUE(image_intact());
      }
      ReleaseSwap();
    }
  }
}

TEST_F(KernelTest, ArgumentsReachTheChildWithoutAShell) {
  reset_ems(64);
  const uint32_t top = fill_image(40000);
  ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  const std::string dir = make_dir(root + "/out");
  // Three arguments: a plain path, a quoted one with a blank, a semicolon and $HOME, and one with
  // backquotes. The quotes only group; a shell would expand the other signs, but here they must
  // end up in the file names as written. The whole tail has to stay within 126 characters, so root
  // must be short.
  const std::string args = dir + "/plain \"" + dir + "/two words;$HOME\" " + dir + "/`x`";
  EXPECT_EQ(run("/usr/bin/touch", args), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/plain"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/two words;$HOME"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/`x`"));
  EXPECT_TRUE(image_intact());
  ReleaseSwap();
}

TEST_F(KernelTest, SaveFailuresLeaveTheViewerAsItWas) {
  const uint32_t size = 5 * 16384 + 1;
  struct Case {
    const char* what;
    bool ems_medium;
    void (*arrange)(uint32_t size);
  };
  // Map calls count from 1 and the image needs six pages, so 1 and 4 both fall within the save.
  // The write fault lets one write through and strikes the second, when the file already holds
  // part of the image. Function 4Ah resizes the block: its first call is the shrink, so with 0
  // skipped that one fails.
  const Case cases[] = {
      {"first EMS map fails", true, [](uint32_t) { ems_testing.fail_map_call = 1; }},
      {"a later EMS map fails", true, [](uint32_t) { ems_testing.fail_map_call = 4; }},
      {"file pointer cannot be set", false,
       [](uint32_t) {
         dos_testing.faults.push_back(DosFault{0x42, 0x00, dos_error::invalid_handle, 0});
       }},
      {"write fails", false,
       [](uint32_t) {
         dos_testing.faults.push_back(DosFault{0x40, -1, dos_error::write_fault, 1});
       }},
      {"short write", false, [](uint32_t n) { dos_testing.write_limit_bytes = n - 1; }},
      {"block cannot shrink", true,
       [](uint32_t) {
         dos_testing.faults.push_back(DosFault{0x4A, -1, dos_error::arena_destroyed, 0});
       }},
      {"block cannot shrink (file)", false,
       [](uint32_t) {
         dos_testing.faults.push_back(DosFault{0x4A, -1, dos_error::arena_destroyed, 0});
       }},
  };
  for (const Case& c : cases) {
    reset_swap();
    swap.UseEms = true;
    reset_ems(c.ems_medium ? 64 : 0);
    dos_testing.faults.clear();
    dos_testing.write_limit_bytes = -1;
    const uint32_t top = fill_image(size);
    ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$")) << c.what;
    note_start();
    // Armed only after PrepareSwap, so that the fault hits the run and not the reservation.
    c.arrange(size);
    // 1 is the answer when the swap fails on the way out, with the viewer's memory still in place
    // and the child not started.
    EXPECT_EQ(run("/bin/true"), 1) << c.what;
    EXPECT_TRUE(untouched_after_failure()) << c.what;
    EXPECT_EQ(machine.interrupts_off, 0) << c.what;
    ReleaseSwap();
    EXPECT_FALSE(std::filesystem::exists(on_c("qvswap1.$$$"))) << c.what;  // partial file removed
    if (c.ems_medium) {
      EXPECT_EQ(ems_free_pages(), 64) << c.what;
    }
  }
}

TEST_F(KernelTest, NoReservedMediumRunsNothing) {
  fill_image(40000);
  note_start();
  EXPECT_EQ(run("/bin/true"), 1);
  EXPECT_TRUE(untouched_after_failure());
}

// At namespace scope so that the exit handler, a lambda without captures, can set it.
bool exit_handler_ran = false;

// Turns the end of the program, which arrives here as an exception, into its exit code. If f
// simply returns, the result is -1, which matches none of the codes expected by the callers.
int exit_code_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramExited& e) {
    return e.code;
  }
  return -1;
}

TEST_F(KernelTest, SwapThatCannotBeUndoneEndsTheProgramAtOnceSayingWhy) {
  const uint32_t size = 5 * 16384 + 1;

  struct Case {
    const char* what;
    bool ems_medium;
    void (*arrange)();
    int code;
    const char* says;
  };
  // The exit code tells the stage: 255 for memory not regained, 254 for the swap file, 253 for
  // EMS. Each fault lets the save pass and strikes on the way back: the second resize is the grow,
  // the second seek precedes the read, and map call 7 is the first after the six of the save.
  const Case cases[] = {
      {"grow fails", true,
       [] {
         dos_testing.faults.push_back(DosFault{0x4A, -1, dos_error::arena_destroyed, 1});
       },
       255, "could not take its memory back"},
      {"grow fails (file)", false,
       [] {
         dos_testing.faults.push_back(DosFault{0x4A, -1, dos_error::arena_destroyed, 1});
       },
       255, "could not take its memory back"},
      {"short read back", false, [] { dos_testing.read_limit_bytes = 5 * 16384; }, 254,
       "memory image in its swap file was damaged"},
      {"nothing to read back", false, [] { dos_testing.read_limit_bytes = 0; }, 254,
       "memory image in its swap file was damaged"},
      {"read back fails", false,
       [] {
         dos_testing.faults.push_back(DosFault{0x3F, -1, dos_error::read_fault, 0});
       },
       254, "memory image in its swap file was damaged"},
      {"file pointer cannot be set for the read back", false,
       [] {
         dos_testing.faults.push_back(DosFault{0x42, 0x00, dos_error::invalid_handle, 1});
       },
       254, "memory image in its swap file was damaged"},
      {"EMS page cannot be mapped back", true, [] { ems_testing.fail_map_call = 7; }, 253,
       "memory image in expanded memory could not be mapped back"},
  };
  for (const Case& c : cases) {
    reset_swap();
    swap.UseEms = true;
    reset_ems(c.ems_medium ? 64 : 0);
    dos_testing.faults.clear();
    dos_testing.read_limit_bytes = -1;
    reset_host_io();
    hold_standard_output();  // as while the terminal shows the screen
    // The handler must be in place before init_swap_unit, which puts its own hook on top and keeps
    // the previous handler to chain to. Installed afterwards, it would replace the hook.
    dos.exit_proc = [] { exit_handler_ran = true; };
    init_swap_unit();
    exit_handler_ran = false;
    const uint32_t top = fill_image(size);
    ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$")) << c.what;
    c.arrange();
    EXPECT_EQ(exit_code_of([&] { run("/bin/true"); }), c.code) << c.what;
    EXPECT_FALSE(exit_handler_ran) << c.what;  // none of the program's own exit handling
    // Why, for standard error once the terminal is back; nothing else was said.
    EXPECT_NE(host_io.held_error.find(c.says), std::string::npos) << c.what << ": " << host_io.held_error;
    EXPECT_EQ(host_io.held_error.find("docview: "), 0u) << c.what;
    EXPECT_EQ(host_io.held_error.back(), '\n') << c.what;
    EXPECT_EQ(host_io.held, "") << c.what;
    // The swap file holds nothing of use now: the host removed it.
    EXPECT_FALSE(std::filesystem::exists(on_c("qvswap1.$$$"))) << c.what;
    if (c.ems_medium) {
      EXPECT_LT(ems_free_pages(), 64) << c.what;  // host memory, gone with the process
    } else {
      // The run ended without closing the swap file, so its handle is closed here with DOS
      // function 3Eh and does not stay open into the next case.
      RegisterRecord r;
      r.set_ah(0x3E);
      r.bx = swap.SwapHandle;
      CallDos(r);
    }
    reset_host_io();
  }
}

TEST_F(KernelTest, SwappedChildGetsTheMemoryThatAPlainRunLacks) {
  reset_ems(64);
  dos_testing.child_memory_need_paragraphs = 0x4000;  // 256 KiB
  // A plain run leaves the viewer's memory block as it is, so the child's need cannot be met. The
  // same need still applies to the swapped run below, which succeeds because the block is shrunk
  // first.
  PlainRun("/bin/true", "");
  EXPECT_EQ(launch.LaunchResult, dos_error::insufficient_memory);

  const uint32_t top = fill_image(5 * 16384 + 1);
  ASSERT_TRUE(PrepareSwap(top, "C:\\qvswap1.$$$"));
  EXPECT_EQ(run("/bin/true"), 0);
  EXPECT_TRUE(image_intact());
  ReleaseSwap();
}

// ---- Release at the program's end -----------------------------------------------------

TEST_F(SwapTest, ExitHookReleasesAReservedMediumAndChainsOn) {
  // Static, so that the lambda can count without a capture; set to zero separately because a
  // static keeps its value if the test is run again in the same process.
  static int chained = 0;
  chained = 0;
  for (bool ems_medium : {true, false}) {
    reset_swap();
    swap.UseEms = true;
    reset_ems(ems_medium ? 64 : 0);
    dos.exit_proc = [] { ++chained; };
    init_swap_unit();
    EXPECT_EQ(dos.exit_proc, &SwapExitHook);
    ASSERT_TRUE(PrepareSwap(fill_image(40000), "C:\\qvswap1.$$$"));
    // ReleaseSwap is not called here: ending the program has to free the medium through the hook,
    // and the exit code must still come out as 0.
    EXPECT_EQ(exit_code_of([] { EndProgram(0); }), 0);
    EXPECT_FALSE(swap.EmsInUse || swap.DiskInUse);
    if (ems_medium) {
      EXPECT_EQ(ems_free_pages(), 64);
    }
    EXPECT_FALSE(std::filesystem::exists(on_c("qvswap1.$$$")));
  }
  // One call for each medium: the hook passes control on to the earlier handler exactly once.
  EXPECT_EQ(chained, 2);
}

}  // namespace
