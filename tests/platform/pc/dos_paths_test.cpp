// DOS names on the host: environment, path search, full names, drive paths, find-first,
// packed dates, the current drive and directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "dos_test_support.h"
#include "platform/pc/dos.h"
#include "support/pc_test.h"

namespace {

// Mounts C: on a temporary directory of its own and leaves tmp as plain host space, so names can
// be tried in both forms. The tests change the host's working directory, which many of the lookups
// depend on.
class DosNames : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    dos.drives[2].host_dir = drive_c.path();
    dos.drives[2].create_when_used = false;
  }
  TempDir tmp;
  TempDir drive_c;
  // Declared last and so destroyed first, before the temporary directories that a test may have
  // made current.
  CwdGuard cwd;
};

TEST_F(DosNames, EnvironmentNamesAreUpperCasedAndCut) {
  EnvGuard path("PATH", "/one:/two");
  EXPECT_EQ(GetEnvValue("path"), "/one:/two");
  EXPECT_EQ(GetEnvValue("PaTh"), "/one:/two");
  // Names are cut to 31 characters: the 36 asked for below lose EXTRA, are upper-cased and match
  // this variable.
  const std::string name31(31, 'Q');
  EnvGuard long_name(name31.c_str(), "found");
  EXPECT_EQ(GetEnvValue(std::string(31, 'q') + "EXTRA"), "found");
  EXPECT_EQ(GetEnvValue("DOCVIEW_SURELY_UNSET_NAME"), "");
  EXPECT_EQ(GetEnvValue(""), "");
}

TEST_F(DosNames, SearchPathFindsTheFirstRegularFile) {
  make_dir(tmp / "a");
  make_dir(tmp / "b");
  make_dir(tmp / "c");
  // The exact name in the first directory of the list, but as a directory; the search has to pass
  // over it and go on.
  make_dir(tmp / "a/HELP.DOC");  // a directory never counts
  write_file(tmp / "b/help.doc", "b");
  write_file(tmp / "c/HELP.DOC", "c");
  // Two names differing in case only. Upper-case letters sort before lower-case ones, so TOOL,
  // which matches neither exactly, gets Tool.
  write_file(tmp / "b/Tool", "");
  write_file(tmp / "b/tool", "");
  write_file(tmp / "c/ls", "");
  const std::string a = tmp / "a", b = tmp / "b", c = tmp / "c";
  struct Case {
    // The path is built from the list's piece and the spelling on the host; empty means not found.
    std::string name, list, found;
  };
  const Case cases[] = {
      {"HELP.DOC", a + ":" + b + ":" + c, b + "/help.doc"},  // case ignored, first directory wins
      {"HELP.DOC", a + ";" + c + ";" + b, c + "/HELP.DOC"},  // ";" separates as well
      {"HELP.DOC", ".;" + a + ":" + c, c + "/HELP.DOC"},     // the viewer's ".;" + PATH
      {"LS", b + ":" + c, c + "/ls"},                        // a document naming LS finds ls
      {"Tool", b, b + "/Tool"},                              // an exact match is preferred
      {"TOOL", b, b + "/Tool"},                              // else the first in name order
      {"nothing", a + ":" + b + ":" + c, ""},
      {"HELP.DOC", "", ""},
      {"", b, ""},
      {b + "/tool", c, b + "/tool"},                  // a name with a path: as it stands
      {"HELP.DOC", "::" + c + ":", c + "/HELP.DOC"},  // empty pieces are skipped
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name + " in " + k.list);
    EXPECT_EQ(SearchPath(k.name, k.list), k.found);
  }
}

// A directory named again, or under another name through a link, is not read again; the
// current directory, looked in first, neither.
TEST_F(DosNames, SearchPathReadsEachDirectoryOnce) {
  make_dir(tmp / "a");
  make_dir(tmp / "c");
  make_dir(tmp / "here");
  write_file(tmp / "c/help.doc", "c");
  // A second name for directory a, so repeats must be recognised by the directory itself and not
  // by its spelling.
  ASSERT_EQ(symlink((tmp / "a").c_str(), (tmp / "alias").c_str()), 0);
  const std::string a = tmp / "a", alias = tmp / "alias", c = tmp / "c", here = tmp / "here";
  ASSERT_EQ(chdir(here.c_str()), 0);
  // The counter runs on across searches, so the test looks at the difference.
  const uint32_t before = dos_testing.directories_read;
  EXPECT_EQ(SearchPath("HELP.DOC", a + ":" + alias + ":" + a + ":" + here + ":" + alias + "/:" + c),
            c + "/help.doc");
  EXPECT_EQ(dos_testing.directories_read - before, 3u);  // here (as the current directory), a, c
  // Skipping applies to directories already read in the same search; a link met first is followed
  // like any directory.
  EXPECT_EQ(SearchPath("HELP.DOC", alias + ":" + c), c + "/help.doc");  // a link alone is looked in
}

// A large directory is asked for the name's case forms instead of being read whole: the
// answers are those a small directory with the same entries gives.
TEST_F(DosNames, SearchPathInALargeDirectoryFindsWhatReadingItWould) {
  // Both directories get the same entries in each case below; the filler makes only one of them
  // large.
  for (const char* dir : {"small", "large"}) {
    make_dir(tmp / dir);
    if (std::string(dir) == "large")
      for (int i = 0; i < 1500; ++i)
        write_file(tmp / (std::string(dir) + "/filler-entry-number-" + std::to_string(i)), "");
  }
  struct stat st;
  ASSERT_EQ(stat((tmp / "large").c_str(), &st), 0);
  // HELP.DOC has seven letters and so 2 to the 7th, 128 case forms to ask for. The 21 letters of
  // the longest name would give over two million, which is why that one is read even here.
  ASSERT_GE(st.st_size, 16384);  // large enough to be asked by case forms
  struct Case {
    std::vector<std::string> entries;
    std::string name, found;  // found: the entry, or empty
  };
  const Case cases[] = {
      {{"hELP.doc", "Help.Doc"}, "HELP.DOC", "Help.Doc"},  // the smallest form that is there
      {{"hELP.doc", "HELP.DOC"}, "HELP.DOC", "HELP.DOC"},  // the name as spelt first
      {{"help.doc"}, "Help.Doc", "help.doc"},
      {{"help.doc1"}, "HELP.DOC", ""},
      {{"1-2_3.x"}, "1-2_3.X", "1-2_3.x"},  // only letters have case forms
      {{"averyveryverylongname"}, "AVERYVERYVERYLONGNAME", "averyveryverylongname"},  // too many forms: read
  };
  for (const Case& c : cases) {
    for (const char* dir : {"small", "large"}) {
      SCOPED_TRACE(c.name + " in " + dir);
      const std::string d = tmp / dir;
      for (const std::string& e : c.entries) write_file(d + "/" + e, "x");
      EXPECT_EQ(SearchPath(c.name, d), c.found.empty() ? "" : d + "/" + c.found);
      // Takes the entries away again, so that one case's spellings cannot answer the next.
      for (const std::string& e : c.entries) std::filesystem::remove(d + "/" + e);
    }
  }
}

TEST_F(DosNames, SearchPathTriesTheNameItselfFirst) {
  write_file(tmp / "HELP.DOC", "here");
  make_dir(tmp / "other");
  write_file(tmp / "other/HELP.DOC", "there");
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  // A file in the current directory wins over the list and comes back without a directory in
  // front.
  EXPECT_EQ(SearchPath("HELP.DOC", tmp / "other"), "HELP.DOC");
  EXPECT_EQ(SearchPath("help.doc", tmp / "other"), "HELP.DOC");
  // An empty list still leaves the current directory to look in; ExpandFileName then makes the
  // relative result absolute.
  EXPECT_EQ(ExpandFileName(SearchPath("help.doc", "")), tmp / "HELP.DOC");
}

TEST_F(DosNames, SearchPathKeepsDrivePiecesWhole) {
  make_dir(drive_c / "bin");
  write_file(drive_c / "bin/prog", "");
  write_file(drive_c / "root.com", "");
  make_dir(tmp / "x");
  const std::string x = tmp / "x";
  // The colon after C belongs to the drive, though colons also separate pieces. The directory
  // keeps the list's spelling and the file gets the host's.
  EXPECT_EQ(SearchPath("PROG", x + ":C:\\BIN:" + x), "C:\\BIN\\prog");
  // A piece that already ends in a backslash gets no second one.
  EXPECT_EQ(SearchPath("PROG", "C:\\BIN\\;" + x), "C:\\BIN\\prog");
  // A bare C: means that drive's current directory, so no backslash is put in; adding one would
  // turn the result into a path from the root.
  EXPECT_EQ(SearchPath("ROOT.COM", x + ";C:;" + x), "C:root.com");
  EXPECT_EQ(SearchPath("ROOT.COM", "C:\\"), "C:\\root.com");
  EXPECT_EQ(ExpandFileName(SearchPath("PROG", "C:\\BIN")), drive_c / "bin/prog");
}

TEST_F(DosNames, ExpandFileNameGivesAnAbsoluteHostPath) {
  // Relative names and the empty name are expanded against this directory.
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  make_dir(drive_c / "Sub");
  struct Case {
    // Dots are resolved even where the parts do not exist: a/./b/../C.txt becomes a/C.txt with
    // neither a nor b there. On a drive, existing parts take the host's spelling, so sub becomes
    // Sub.
    std::string name, full;
  };
  const Case cases[] = {
      {"File.Txt", tmp / "File.Txt"},
      {"a/./b/../C.txt", tmp / "a/C.txt"},
      {"../x", std::filesystem::path(tmp.path()).parent_path().string() + "/x"},
      {"/usr//bin/./ls", "/usr/bin/ls"},
      {"C:\\SUB\\..\\New.Txt", drive_c / "New.Txt"},
      {"C:\\sub\\File", drive_c / "Sub/File"},
      {"C:\\..\\..\\escape", drive_c / "escape"},  // ".." stops at the drive's root
      {"", tmp.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExpandFileName(c.name), c.full);
  }
}

TEST_F(DosNames, HostPathMatchesExistingPartsIgnoringCase) {
  make_dir(drive_c / "Docs");
  make_dir(drive_c / "docs2");
  write_file(drive_c / "Docs/Read.Me", "");
  write_file(drive_c / "Docs/read.me", "");
  // Gives C:READ.ME a directory to start from; with a backslash after the colon the name would
  // start at the root.
  dos.drives[2].current_dir = "Docs";
  struct Case {
    // A name without a drive is a host name and stays untouched, backslashes included. A drive
    // that is not mounted gives an empty path.
    std::string dos_name, host;
  };
  const Case cases[] = {
      {"C:\\DOCS\\READ.ME", drive_c / "Docs/Read.Me"},     // several match: the first in order
      {"C:\\Docs\\read.me", drive_c / "Docs/read.me"},     // an exact match wins
      {"C:\\DOCS\\NEW\\FILE", drive_c / "Docs/NEW/FILE"},  // parts that do not exist stay as given
      {"C:/docs2/x", drive_c / "docs2/x"},
      {"C:READ.ME", drive_c / "Docs/Read.Me"},  // drive-relative: its current directory
      {"C:\\", drive_c.path()},
      {"/host/path/As\\Is", "/host/path/As\\Is"},
      {"relative", "relative"},
      {"Q:\\X", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_name);
    EXPECT_EQ(host_path(c.dos_name), c.host);
  }
}

TEST_F(DosNames, TheDefaultDriveCIsMadePrivateWhenFirstUsed) {
  EnvGuard no_drive("DOCVIEW_DRIVE_C", nullptr);
  EnvGuard state("XDG_STATE_HOME", tmp.path().c_str());
  // Sets the drives up again from the environment just changed, which replaces the mount made in
  // SetUp.
  reset_pc();
  const std::string c = tmp / "docview/drive-c";
  EXPECT_EQ(dos.drives[2].host_dir, c);
  EXPECT_FALSE(exists(c));  // not at start
  // Asking for a path on the drive counts as its first use, so this call creates the directories.
  EXPECT_EQ(host_path("C:\\X"), c + "/X");
  struct stat st;
  ASSERT_EQ(stat(c.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Owner-only access, on the parent directory as well, which is what the private create of hidden
  // files accepts.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((tmp / "docview").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A directory named in the environment takes the place of the default, and the drive still
  // counts as a fixed disk.
  EnvGuard drive("DOCVIEW_DRIVE_C", (tmp / "mine").c_str());
  reset_pc();
  EXPECT_EQ(dos.drives[2].host_dir, tmp / "mine");
  EXPECT_TRUE(dos.drives[2].fixed);
}

TEST_F(DosNames, FindFirstFileReportsTheEntry) {
  write_file(tmp / "Report.TXT", "12345");
  write_file(tmp / "notes.txt", "1");
  write_file(tmp / "data.bin", "");
  make_dir(tmp / "Folder");
  struct Case {
    std::string pattern;
    // Attributes to admit besides ordinary files: 0x10 adds directories, 0x3F includes that bit.
    // With 0x00, Folder is passed over for *.*, though it sorts before Report.TXT.
    uint8_t attributes;
    // An unmatched pattern gives no_more_files, an unmatched plain name file_not_found, and a
    // missing directory or drive path_not_found.
    uint16_t code;
    std::string name;
  };
  const Case cases[] = {
      {tmp / "Report.TXT", 0x00, 0, "Report.TXT"},
      {tmp / "REPORT.txt", 0x00, 0, "Report.TXT"},
      {tmp / "*.txt", 0x00, 0, "Report.TXT"},  // the first in name order
      {tmp / "n?tes.*", 0x00, 0, "notes.txt"},
      {tmp / "*.*", 0x00, 0, "Report.TXT"},
      {tmp / "folder", 0x00, dos_error::file_not_found, ""},  // directories only when asked
      {tmp / "folder", 0x10, 0, "Folder"},
      {tmp / "F*", 0x00, dos_error::no_more_files, ""},
      {tmp / "F*", 0x3F, 0, "Folder"},
      {tmp / "missing", 0x3F, dos_error::file_not_found, ""},
      {tmp / "*.xyz", 0x3F, dos_error::no_more_files, ""},
      {tmp / "nodir/x", 0x3F, dos_error::path_not_found, ""},
      {"Q:\\X", 0x3F, dos_error::path_not_found, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A new record for each case, so a failed search cannot show the name found by the one before.
    SearchRec rec;
    FindFirstFile(c.pattern, c.attributes, rec);
    EXPECT_EQ(dos.DosErrorCode, c.code);
    EXPECT_EQ(rec.name, c.name);
  }
  SearchRec rec;
  FindFirstFile(tmp / "report.txt", 0x3F, rec);
  EXPECT_EQ(rec.size, 5u);
  // 0x20 is the archive bit, given to an ordinary file; a directory has 0x10.
  EXPECT_EQ(rec.attr, 0x20);
  FindFirstFile(tmp / "folder", 0x10, rec);
  EXPECT_EQ(rec.attr, 0x10);
  // Without write permission the file also gets the read-only bit: 0x20 and 0x01 make 0x21.
  chmod((tmp / "notes.txt").c_str(), 0444);
  FindFirstFile(tmp / "notes.txt", 0x3F, rec);
  EXPECT_EQ(rec.attr, 0x21);
}

TEST_F(DosNames, FindFirstFileGivesTheModificationTimePacked) {
  write_file(drive_c / "qvswap1.$$$", "");
  struct tm t = {};
  t.tm_year = 2024 - 1900;
  // tm_mon counts from 0, so 2 is March, which DOS numbers 3.
  t.tm_mon = 2;
  t.tm_mday = 17;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 31;
  // Lets mktime work out whether daylight saving applies, so the hour comes back as 13 in the
  // local time zone.
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  const struct utimbuf times = {when, when};
  ASSERT_EQ(utime((drive_c / "qvswap1.$$$").c_str(), &times), 0);
  SearchRec rec;
  FindFirstFile("C:\\QVSWAP1.$$$", 0x3F, rec);
  ASSERT_EQ(dos.DosErrorCode, 0);
  DateTime dt;
  UnpackDateTime(rec.time, dt);
  EXPECT_EQ(dt.year, 2024);
  EXPECT_EQ(dt.month, 3);
  EXPECT_EQ(dt.day, 17);
  EXPECT_EQ(dt.hour, 13);
  EXPECT_EQ(dt.min, 45);
  // Seconds are stored halved: 31 becomes 15 and unpacks to 30.
  EXPECT_EQ(dt.sec, 30);  // two-second steps
}

TEST(DosDates, PackedDatesRoundTrip) {
  struct Case {
    DateTime dt;
    // The date is the high word: years since 1980 from bit 9, month from bit 5, day below. The
    // time is the low word: hour from bit 11, minute from bit 5, half the seconds below. So 1
    // January 1980 is 1 << 5 | 1 = 0x21 over a zero time, and 2107 is the last year, 127 filling
    // the seven bits.
    uint32_t packed;
  };
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x00210000},
      {{2024, 3, 17, 13, 45, 30},
       (uint32_t((44 << 9) | (3 << 5) | 17) << 16) | ((13 << 11) | (45 << 5) | 15)},
      {{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7D},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack_date_time(c.dt), c.packed);
    DateTime back;
    UnpackDateTime(c.packed, back);
    EXPECT_EQ(back.year, c.dt.year);
    EXPECT_EQ(back.month, c.dt.month);
    EXPECT_EQ(back.day, c.dt.day);
    EXPECT_EQ(back.hour, c.dt.hour);
    EXPECT_EQ(back.min, c.dt.min);
    EXPECT_EQ(back.sec, c.dt.sec);
  }
}

TEST_F(DosNames, TodayCanBeFixedByATest) {
  dos_testing.today_year = 2024;
  dos_testing.today_month = 3;
  dos_testing.today_day = 1;
  uint16_t y, m, d, w;
  TodayDate(y, m, d, w);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 1);
  // Weekdays count from Sunday as 0.
  EXPECT_EQ(w, 5);  // a Friday

  // Year 0 turns the fixed date off, and the host's local date is used again.
  dos_testing.today_year = 0;
  TodayDate(y, m, d, w);
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  EXPECT_EQ(y, t.tm_year + 1900);
  EXPECT_LE(w, 6);
}

TEST_F(DosNames, TheCurrentDriveFollowsTheHostDirectory) {
  make_dir(drive_c / "Work");
  ASSERT_EQ(chdir((drive_c / "Work").c_str()), 0);
  reset_pc();
  // Mounted again after reset_pc, which sets the drives up anew.
  dos.drives[2].host_dir = drive_c.path();
  // A host path inside a mount makes that drive current and sets its directory to the part below
  // the mount.
  change_dir(drive_c / "Work");
  EXPECT_EQ(dos.FileResult, 0);
  EXPECT_EQ(dos.current_drive, 2);
  EXPECT_EQ(get_current_dir(), "C:\\Work");

  // Outside every mount, C: is reported current, at its root.
  change_dir(tmp.path());
  EXPECT_EQ(dos.current_drive, 2);
  // Clears the directory remembered for C:, so the answer below is the bare root.
  dos.drives[2].current_dir.clear();
  change_dir(tmp.path());
  EXPECT_EQ(get_current_dir(), "C:\\");

  // A mounted removable drive that holds the host directory is current.
  dos.drives[0].host_dir = tmp.path();
  dos.drives[0].fixed = false;
  change_dir(tmp.path());
  EXPECT_EQ(dos.current_drive, 0);
  EXPECT_EQ(get_current_dir(), "A:\\");
}

TEST_F(DosNames, ChangeDirOnDrives) {
  make_dir(drive_c / "Sub");
  dos.drives[0].host_dir = tmp.path();
  dos.drives[0].fixed = false;
  dos.current_drive = 0;
  // Taken before the drive changes, to compare once they are done.
  const std::string host_before = std::filesystem::current_path().string();
  struct Case {
    std::string dir;
    uint16_t code;
    std::string current_after;
  };
  // The cases run in order and each starts where the one before ended. C: goes back to C:\Sub
  // because the earlier change set it there, and the failing cases stay at C:\.
  const Case cases[] = {
      {"C:", 0, "C:\\"},
      {"A:", 0, "A:\\"},
      {"C:\\SUB", 0, "C:\\Sub"},
      {"A:", 0, "A:\\"},
      {"C:", 0, "C:\\Sub"},  // each drive keeps its own directory
      {"C:\\", 0, "C:\\"},
      {"C:\\MISSING", dos_error::path_not_found, "C:\\"},
      {"Q:", dos_error::invalid_drive, "C:\\"},
      {"", dos_error::path_not_found, "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    change_dir(c.dir);
    EXPECT_EQ(dos.FileResult, c.code);
    // Both error fields must agree, and both are back at 0 after a success.
    EXPECT_EQ(dos.DosErrorCode, c.code);
    EXPECT_EQ(get_current_dir(), c.current_after);
  }
  EXPECT_EQ(std::filesystem::current_path().string(), host_before);  // drive changes leave it
  // A host path that does not exist fails with the same code as a missing directory on a drive.
  change_dir(tmp / "nothing-here");
  EXPECT_EQ(dos.FileResult, dos_error::path_not_found);
}

}  // namespace
