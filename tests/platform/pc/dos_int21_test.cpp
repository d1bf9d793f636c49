// int 21h by register: drives and disk space, FCB parsing, file handles with their failures,
// the private create of hidden files, the memory block, faults ordered by a test, the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dos_test_support.h"
#include "platform/pc/dos.h"
#include "platform/pc/ems.h"
#include "platform/pc/memory_layout.h"
#include "platform/pc/printer.h"
#include "support/pc_test.h"

namespace {

// Segments 0x8000 and 0x9000 start at linear 0x80000 and 0x90000, a full 64 KiB apart, so no
// 16-bit offset into the buffer can reach the name.
constexpr uint16_t name_seg = 0x9000;  // scratch memory for names and buffers
constexpr uint16_t buf_seg = 0x8000;

// The tests load registers, run CallDos and judge what comes back in the same record. Drive C: is
// mounted on one temporary directory, while tmp lies outside that mount and is reached by host
// path or mounted as A: where a test needs a diskette.
class Int21 : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    // The drive table counts from A: = 0, so index 2 is C:. Function 19h answers in the same
    // numbering, but 36h takes A: as 1 and keeps 0 for the current drive.
    dos.drives[2].host_dir = drive_c.path();
    dos.drives[2].create_when_used = false;
  }
  // Builds a new record on each call, so nothing a former call returned leaks in; a DS changed by
  // 1Bh, for instance, does no harm. DS always points to name_seg, which makes DX the offset of a
  // name for the functions that take one.
  RegisterRecord call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    RegisterRecord r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = name_seg;
    CallDos(r);
    return r;
  }
  // Puts the name at name_seg:0 and calls with DX = 0, so DS:DX points at it. CX carries the
  // attributes for 3Ch and 4301h.
  RegisterRecord with_name(uint16_t ax, const std::string& name, uint16_t cx = 0) {
    put_asciiz(name_seg, 0, name);
    return call(ax, 0, cx, 0);
  }
  // Reads (3Fh) and writes (40h) both use buf_seg:0. A read therefore overwrites what put_bytes
  // laid there, and get_bytes sees the result.
  RegisterRecord transfer(uint16_t ah, uint16_t handle, uint16_t count) {
    RegisterRecord r;
    r.ax = uint16_t(ah << 8);
    r.bx = handle;
    r.cx = count;
    r.ds = buf_seg;
    r.dx = 0;
    CallDos(r);
    return r;
  }
  // Adds no terminating NUL and leaves the bytes after the string as they were; the count given to
  // transfer decides how much of it is used.
  void put_bytes(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) poke_byte(linear_address(buf_seg, uint16_t(i)), uint8_t(s[i]));
  }
  // May be asked for more bytes than a read returned, to show that the buffer past the transferred
  // count was left alone.
  std::string get_bytes(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char(peek_byte(linear_address(buf_seg, uint16_t(i))));
    return s;
  }
  TempDir drive_c;
  TempDir tmp;
};

// 1Bh returns sectors per cluster in AL, bytes per sector in CX, clusters in DX, and in DS:BX a
// pointer to the media byte: 0xF8 for a fixed disk, 0xF0 here for a removable one.
TEST_F(Int21, CurrentDriveAndItsMedia) {
  RegisterRecord r = call(0x1900);
  EXPECT_EQ(r.al(), 2);
  r = call(0x1B00);
  EXPECT_EQ(peek_byte(linear_address(r.ds, r.bx)), 0xF8);
  EXPECT_GT(uint32_t(r.al()) * r.cx * r.dx, 0u);

  // With tmp mounted as a removable A:, changing to the bare drive name is enough to make it
  // current.
  dos.drives[0].host_dir = tmp.path();
  dos.drives[0].fixed = false;
  change_dir("A:");
  r = call(0x1900);
  EXPECT_EQ(r.al(), 0);
  r = call(0x1B00);
  EXPECT_EQ(peek_byte(linear_address(r.ds, r.bx)), 0xF0);

  // The drive stays current, but its host directory does not exist, so 1Bh has nothing to describe
  // and answers AL = 0xFF.
  dos.drives[0].host_dir = tmp / "vanished";
  r = call(0x1B00);
  EXPECT_EQ(r.al(), 0xFF);
}

// The swap file's place, chosen as the program does it: the current drive when it is a fixed
// disk, else C: when that is one, always as the root "X:\" of a drive.
std::string swap_dir_choice() {
  // AL is tested first because 0xFF means failure, and DS:BX is then no pointer to a media byte.
  auto fixed = [] {
    RegisterRecord r;
    r.ax = 0x1B00;
    CallDos(r);
    return r.al() != 0xFF && peek_byte(linear_address(r.ds, r.bx)) == 0xF8;
  };
  std::string work;
  if (!fixed()) {
    // Keeps drive and directory together, such as A:\Docs, so that one change_dir puts both back.
    const std::string kept = get_current_dir();
    change_dir("C:");
    // If C: cannot be made current, the old drive still is. There is then nothing to put back, and
    // work stays empty.
    if (dos.DosErrorCode == 0) {
      // Has to be read while C: is current, before the change back. If C: turns out not to be
      // fixed, the name is dropped again.
      work = get_current_dir();
      if (!fixed()) work.clear();
      change_dir(kept);
    }
  }
  // Reached with an empty name when the current drive is fixed or when C: did not serve; either
  // way the drive current at entry is current now.
  if (work.empty()) work = get_current_dir();
  // Keeps the drive, colon and backslash: C:\Sub becomes C:\.
  return work.substr(0, 3);
}

TEST_F(Int21, TheSwapDirectoryChoiceNamesADrivesRoot) {
  CwdGuard cwd;
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);  // outside every mount
  make_dir(drive_c / "Sub");
  // A directory below the root, stored without drive or leading backslash, so that the cut to the
  // root has something to remove.
  dos.drives[2].current_dir = "Sub";
  EXPECT_EQ(swap_dir_choice(), "C:\\");
  EXPECT_EQ(get_current_dir(), "C:\\Sub");

  TempDir floppy;
  make_dir(floppy / "Docs");
  dos.drives[0].host_dir = floppy.path();
  dos.drives[0].fixed = false;
  change_dir(floppy / "Docs");  // the host directory on a diskette: A: is current
  ASSERT_EQ(dos.current_drive, 0);
  // A: is not fixed, so A:\Docs is kept, C: is tried and gives C:\Sub, and the cut leaves C:\.
  EXPECT_EQ(swap_dir_choice(), "C:\\");
  EXPECT_EQ(get_current_dir(), "A:\\Docs");  // put back
  // The trip to C: and back must leave the host's working directory alone too.
  EXPECT_EQ(std::filesystem::current_path().string(), floppy / "Docs");

  dos.drives[2].fixed = false;  // no hard disk on C: either: the diskette's root
  EXPECT_EQ(swap_dir_choice(), "A:\\");
  dos.drives[2].host_dir.clear();  // no C: at all
  EXPECT_EQ(swap_dir_choice(), "A:\\");
}

// 36h returns sectors per cluster in AX, free clusters in BX, bytes per sector in CX and all
// clusters in DX. Free space is the product of the first three, so an exact answer needs a cluster
// size that divides it.
TEST_F(Int21, FreeSpaceIsCappedAndCanBeMadeExact) {
  struct Case {
    int64_t cap;
    uint64_t reported;
  };
  const Case cases[] = {
      {102424, 102424},  // a swap image's size: exact
      {0, 0},           {1, 1}, {65535, 65535}, {300000, 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    // The cap is indexed from A: = 0, while DL below counts from A: = 1: index 2 and DL = 3 are
    // both C:.
    dos_testing.free_bytes_cap[2] = c.cap;
    RegisterRecord r = call(0x3600, 0, 0, 3);
    // 0xFFFF marks an invalid drive and must be ruled out before AX is used as a factor. A cap of
    // 0 is a full disk, not an error.
    ASSERT_NE(r.ax, 0xFFFF);
    // 102424 is 200 sectors of 512 bytes and 24 bytes over, and 65535 is odd, so neither comes out
    // exact with ordinary 512-byte sectors. The product is taken in 64 bits so that it cannot
    // wrap.
    EXPECT_EQ(uint64_t(r.ax) * r.bx * r.cx, c.reported);
    EXPECT_GE(r.dx, r.bx);
  }
  // The host's free space, as DOS reports it: at most 65,535 clusters of 32 KiB.
  dos_testing.free_bytes_cap[2] = -1;
  RegisterRecord r = call(0x3600, 0, 0, 0);  // the current drive
  ASSERT_NE(r.ax, 0xFFFF);
  EXPECT_LE(uint64_t(r.ax) * r.bx * r.cx, 2147450880u);
  EXPECT_LE(uint32_t(r.ax) * r.cx, 32768u);
  r = call(0x3600, 0, 0, 17);  // Q: is not mounted
  EXPECT_EQ(r.ax, 0xFFFF);
  // Z: is 26, so 27 is the first number past the last drive letter.
  r = call(0x3600, 0, 0, 27);
  EXPECT_EQ(r.ax, 0xFFFF);
}

// An FCB holds the drive in byte 0 (0 for the default, 1 for A:) and the name in bytes 1 to 11,
// eight and three characters, blank-padded and without the dot.
TEST_F(Int21, ParsesFileNamesIntoAnFcb) {
  dos.drives[0].host_dir = tmp.path();
  struct Case {
    const char* text;
    // 0 for a plain name, 1 when it holds wildcards, 0xFF when the drive is not valid. The name is
    // still parsed in the last case.
    uint8_t al_result;
    uint8_t drive;
    const char* name11;
    // How far SI moves. In "  ;  prog/x" five separators and four letters make 9, and the slash
    // stops the scan. An overlong name is passed over whole, 22 characters, though only 8 and 3
    // are stored.
    int consumed;
  };
  const Case cases[] = {
      {" foo.txt bar", 0x00, 0, "FOO     TXT", 8},
      {"a:*.c", 0x01, 1, "????????C  ", 5},
      {"  ;  prog/x", 0x00, 0, "PROG       ", 9},
      {"q:x", 0xFF, 17, "X          ", 3},
      {"", 0x00, 0, "           ", 0},
      {"longfilename.extension", 0x00, 0, "LONGFILEEXT", 22},
      {"f?le.*", 0x01, 0, "F?LE    ???", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    put_asciiz(name_seg, 0x10, c.text);
    // Filled with a value no case expects, so a drive byte or padding blank that the call fails to
    // write shows up.
    for (int i = 0; i < 16; ++i) poke_byte(linear_address(buf_seg, uint16_t(i)), 0xAA);
    RegisterRecord r;
    // Bit 0 of AL asks for leading separators to be skipped; without it the names that begin with
    // blanks would not be reached.
    r.ax = 0x2901;
    r.ds = name_seg;
    r.si = 0x10;
    r.es = buf_seg;
    r.di = 0;
    CallDos(r);
    EXPECT_EQ(r.al(), c.al_result);
    EXPECT_EQ(peek_byte(linear_address(buf_seg, 0)), c.drive);
    std::string name;
    for (int i = 1; i <= 11; ++i) name += char(peek_byte(linear_address(buf_seg, uint16_t(i))));
    EXPECT_EQ(name, c.name11);
    EXPECT_EQ(r.si, 0x10 + c.consumed);
  }
  // A second parse goes on where the first stopped, as for the two FCBs of a command tail.
  put_asciiz(name_seg, 0x10, " one.a two.b");
  RegisterRecord r;
  r.ax = 0x2901;
  r.ds = name_seg;
  r.si = 0x10;
  r.es = buf_seg;
  CallDos(r);
  // AX is loaded again because AL came back as the result. SI is left alone: after " one.a" it
  // stands at 0x16, on the blank before the second name. DI moves on 16 bytes for the second FCB.
  r.ax = 0x2901;
  r.di = 0x10;
  CallDos(r);
  std::string second;
  for (int i = 1; i <= 11; ++i) second += char(peek_byte(linear_address(buf_seg, uint16_t(0x10 + i))));
  EXPECT_EQ(second, "TWO     B  ");
}

TEST_F(Int21, HandlesCreateWriteSeekReadClose) {
  RegisterRecord r = with_name(0x3C00, tmp / "data.bin", 0);
  ASSERT_FALSE(r.carry());
  const uint16_t h = r.ax;
  // Handles 0 to 4 are the standard devices that DOS opens for a program, so a file gets 5 at the
  // lowest.
  EXPECT_GE(h, 5);
  put_bytes("hello, world");
  r = transfer(0x40, h, 12);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 12);
  // 4200h seeks from the start by CX:DX and returns the new position in DX:AX.
  r = call(0x4200, h, 0, 7);
  EXPECT_EQ(r.ax, 7);
  EXPECT_EQ(r.dx, 0);
  r = transfer(0x40, h, 0);  // no bytes: the file ends here
  EXPECT_FALSE(r.carry());
  r = call(0x4200, h, 0, 0);
  // Dots mark the buffer so that bytes the read does not deliver can be told from those it does.
  put_bytes(std::string(16, '.'));
  r = transfer(0x3F, h, 100);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 7);
  // Seven bytes come from the shortened file; the eighth is still a dot, so the read stored no
  // more than it reported.
  EXPECT_EQ(get_bytes(8), "hello, .");

  r = call(0x4500, h);  // the duplicate shares the file pointer
  ASSERT_FALSE(r.carry());
  const uint16_t dup = r.ax;
  EXPECT_NE(dup, h);
  // 4202h with offset 0 goes to the end of the file, so the position it returns is the length, 7.
  r = call(0x4202, dup, 0, 0);
  EXPECT_EQ(r.ax, 7);
  EXPECT_FALSE(call(0x3E00, dup).carry());
  EXPECT_FALSE(call(0x3E00, h).carry());
  // Closing the duplicate left h usable, but h is closed now as well. A further close or read must
  // fail and not act on some other file.
  r = call(0x3E00, h);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::invalid_handle);
  r = transfer(0x3F, h, 1);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::invalid_handle);
  EXPECT_EQ(read_file(tmp / "data.bin"), "hello, ");

  r = with_name(0x3D00, tmp / "DATA.BIN");  // opening in DOS's name ignores case
  EXPECT_FALSE(r.carry());
}

// A failing call sets carry and returns the error code in AX, where a handle would be. The cases
// tell a missing last part (file_not_found) from a missing or unusable directory on the way
// (path_not_found).
TEST_F(Int21, OpenAndCreateFailures) {
  // A plain file, used below as if it were a directory, which must count as a bad path. The next
  // file's name holds an asterisk, which the host allows and DOS does not.
  write_file(tmp / "plain", "x");
  write_file(tmp / "a*b", "x");
  make_dir(tmp / "dir");
  struct Case {
    // Function in the high byte, subfunction or mode in the low one: 3D00h opens for reading,
    // 3D02h for reading and writing, 3Ch creates, 41h deletes, 4301h sets attributes.
    uint16_t ax;
    std::string name;
    uint16_t code;
  };
  const Case cases[] = {
      {0x3D00, tmp / "missing", dos_error::file_not_found},
      {0x3D00, tmp / "nodir/missing", dos_error::path_not_found},
      {0x3D00, tmp / "plain/x", dos_error::path_not_found},
      {0x3D02, tmp / "dir", dos_error::access_denied},
      {0x3D00, "Q:\\X", dos_error::path_not_found},
      {0x3C00, tmp / "nodir/new", dos_error::path_not_found},
      {0x3C00, tmp / "plain/new", dos_error::path_not_found},
      {0x3C00, tmp / "dir", dos_error::access_denied},
      {0x4100, tmp / "missing", dos_error::file_not_found},
      {0x4100, tmp / "nodir/x", dos_error::path_not_found},
      {0x4100, tmp / "dir", dos_error::access_denied},
      {0x4301, tmp / "missing", dos_error::file_not_found},
      {0x3C00, tmp / "*.*", dos_error::path_not_found},  // DOS takes no wildcards in one file's name
      {0x3C00, tmp / "new?", dos_error::path_not_found},
      {0x3D00, tmp / "a*b", dos_error::path_not_found},  // even when the host has that name
      {0x3D00, tmp / "a?b", dos_error::path_not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterRecord r = with_name(c.ax, c.name);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, c.code);
  }
}

// A name is read up to 128 bytes; one that runs on past them is no path DOS takes, and is
// never cut to name the file its first 128 characters would name.
TEST_F(Int21, ANameLongerThanDosReadsIsRefusedNeverCut) {
  const std::string cut_base(125, 'N');
  const std::string too_long = "C:\\" + cut_base + "X";        // 129 characters; its first 128 name cut_base
  const std::string longest = "C:\\" + std::string(124, 'M');  // 127 characters and the NUL
  RegisterRecord r = with_name(0x3C00, longest);
  ASSERT_FALSE(r.carry());
  call(0x3E00, r.ax);
  EXPECT_TRUE(exists(drive_c / std::string(124, 'M')));

  // Create, open, delete, get attributes and run a program: each would act on the wrong file in
  // its own way if the name were cut.
  for (const uint16_t ax : std::initializer_list<uint16_t>{0x3C00, 0x3D00, 0x4100, 0x4300, 0x4B00}) {
    SCOPED_TRACE(ax);
    // Written anew in each round, so that damage done by one function cannot hide or cause a
    // failure in the next.
    write_file(drive_c / cut_base, "kept");
    // Compared afterwards to show that 4B00h started no program.
    const uint32_t children = dos_testing.children_run;
    r = with_name(ax, too_long);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, dos_error::path_not_found);
    EXPECT_EQ(read_file(drive_c / cut_base), "kept");  // neither emptied nor deleted
    EXPECT_FALSE(exists(drive_c / (cut_base + "X")));
    EXPECT_EQ(dos_testing.children_run, children);
  }
}

TEST_F(Int21, HandlesRunOut) {
  write_file(tmp / "f", "");
  int opened = 0;
  // The handles are deliberately left open, so the table fills up until an open fails.
  for (;;) {
    RegisterRecord r = with_name(0x3D00, tmp / "f");
    if (r.carry()) {
      EXPECT_EQ(r.ax, dos_error::too_many_open_files);
      break;
    }
    ++opened;
    // Ends the test if the failure never comes; without it the loop could run on.
    ASSERT_LT(opened, 100);
  }
  // The five standard handles already occupy part of the table.
  EXPECT_EQ(opened, dos_handle_count - 5);
}

TEST_F(Int21, AFullDiskGivesShortWrites) {
  // Linux's /dev/full refuses every write for lack of space. DOS reports a full disk without
  // carry, as a count in AX smaller than the one asked for, so a caller has to compare the two.
  RegisterRecord r = with_name(0x3D01, "/dev/full");
  ASSERT_FALSE(r.carry());
  r = transfer(0x40, r.ax, 100);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 0);

  r = with_name(0x3C00, tmp / "out");
  const uint16_t h = r.ax;
  // The limit is a total across calls: the first write uses up all 30 bytes and the second gets 0.
  dos_testing.write_limit_bytes = 30;
  put_bytes(std::string(100, 'w'));
  r = transfer(0x40, h, 100);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 30);
  r = transfer(0x40, h, 100);
  EXPECT_EQ(r.ax, 0);
  call(0x3E00, h);
  EXPECT_EQ(read_file(tmp / "out").size(), 30u);

  write_file(tmp / "in", std::string(100, 'r'));
  r = with_name(0x3D00, tmp / "in");
  // Reads can be cut short in the same way, though the file holds all 100 bytes.
  dos_testing.read_limit_bytes = 40;
  r = transfer(0x3F, r.ax, 100);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 40);
}

TEST_F(Int21, HiddenFilesAreCreatedPrivately) {
  // With no mask the directories get exactly the modes given, and the 0600 checked below must come
  // from the create call itself.
  const mode_t old_mask = umask(0);
  make_dir(tmp / "private", 0700);
  make_dir(tmp / "shared", 0777);
  make_dir(tmp / "group", 0770);
  make_dir(tmp / "readable", 0755);
  write_file(tmp / "private/exists", "keep");
  write_file(tmp / "target", "keep");
  // The link stands in a private directory, so its refusal comes from being a link and not from
  // the directory's mode.
  ASSERT_EQ(symlink((tmp / "target").c_str(), (tmp / "private/link").c_str()), 0);
  struct Case {
    std::string name;
    bool created;
  };
  const Case cases[] = {
      {tmp / "private/swap", true},  {tmp / "readable/swap", true},
      {tmp / "shared/swap", false},                                    // others could replace it or read it
      {tmp / "group/swap", false},   {tmp / "private/exists", false},  // never an existing file
      {tmp / "private/link", false},                                   // never through a link
      {tmp / "nodir/swap", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Attributes 0x06 are hidden (0x02) and system (0x04), which ask for the private create.
    RegisterRecord r = with_name(0x3C00, c.name, 0x06);
    EXPECT_EQ(r.carry(), !c.created);
    if (c.created) {
      struct stat st;
      // lstat looks at the entry itself, where stat would follow a link.
      ASSERT_EQ(lstat(c.name.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      call(0x3E00, r.ax);
    } else {
      EXPECT_EQ(r.ax, c.name.find("nodir") != std::string::npos ? dos_error::path_not_found
                                                                : dos_error::access_denied);
    }
  }
  // An ordinary 3Ch empties a file that exists, so intact contents show that the refusal came
  // before anything was touched.
  EXPECT_EQ(read_file(tmp / "private/exists"), "keep");
  EXPECT_EQ(read_file(tmp / "target"), "keep");
  EXPECT_FALSE(exists(tmp / "shared/swap"));
  umask(old_mask);

  // The private default C: directory takes the swap file.
  dos.drives[2].host_dir = tmp / "private";
  RegisterRecord r = with_name(0x3C00, "C:\\qvswap1.$$$", 0x06);
  EXPECT_FALSE(r.carry());
  EXPECT_TRUE(exists(tmp / "private/qvswap1.$$$"));
}

TEST_F(Int21, DeleteNeverFollowsALink) {
  write_file(tmp / "target", "keep");
  ASSERT_EQ(symlink((tmp / "target").c_str(), (tmp / "link").c_str()), 0);
  // Clearing the attributes and then deleting is done on the link; the link goes and its target
  // keeps its contents.
  EXPECT_FALSE(with_name(0x4301, tmp / "link", 0).carry());
  EXPECT_FALSE(with_name(0x4100, tmp / "link").carry());
  EXPECT_FALSE(exists(tmp / "link"));
  EXPECT_EQ(read_file(tmp / "target"), "keep");

  write_file(drive_c / "qvswap1.$$$", "");
  // The upper-case DOS name has to find the lower-case host file for both calls.
  EXPECT_FALSE(with_name(0x4301, "C:\\QVSWAP1.$$$", 0).carry());
  EXPECT_FALSE(with_name(0x4100, "C:\\QVSWAP1.$$$").carry());
  EXPECT_FALSE(exists(drive_c / "qvswap1.$$$"));
}

// DOS programs detect expanded memory by opening this device name. It is matched in either case
// and behind a directory, and gives file_not_found when reset_ems was given 0.
TEST_F(Int21, TheEmsDeviceOpensExactlyWhenAManagerIsPresent) {
  for (const char* name : {"EMMXXXX0", "emmxxxx0", "C:\\DEV\\EMMXXXX0"}) {
    SCOPED_TRACE(name);
    reset_ems(4);
    RegisterRecord r = with_name(0x3D02, name);
    ASSERT_FALSE(r.carry());
    EXPECT_FALSE(call(0x3E00, r.ax).carry());
    reset_ems(0);
    r = with_name(0x3D02, name);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, dos_error::file_not_found);
  }
}

TEST_F(Int21, ResizingTheProgramsBlock) {
  // The header is one paragraph just before its block: a type byte at offset 0, 'Z' for the last
  // in the chain, and the size in paragraphs as a word at offset 3.
  const uint32_t header = linear_address(arena_header_segment, 0);
  RegisterRecord r;
  r.ax = 0x4A00;
  r.es = psp_segment;
  // Sizes are in paragraphs of 16 bytes, so 0x100 asks for 4 KiB.
  r.bx = 0x0100;
  CallDos(r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(peek_word(header + 3), 0x0100);
  EXPECT_EQ(peek_byte(linear_address(psp_segment + 0x100, 0)), 'Z');  // the rest is free
  // The new header takes one paragraph itself, hence 0x101 and not 0x100 off the total.
  EXPECT_EQ(peek_word(linear_address(psp_segment + 0x100, 3)), memory_top_segment - psp_segment - 0x101);

  r.ax = 0x4A00;
  // Growing back to the top takes in the free block, so the program's own header becomes the last
  // one again.
  r.bx = uint16_t(memory_top_segment - psp_segment);
  CallDos(r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(peek_byte(header), 'Z');
  EXPECT_EQ(peek_word(header + 3), memory_top_segment - psp_segment);

  r.ax = 0x4A00;
  // One paragraph too many. The call fails and returns the largest possible size in BX, which a
  // program can then ask for.
  r.bx = uint16_t(memory_top_segment - psp_segment + 1);
  CallDos(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::insufficient_memory);
  EXPECT_EQ(r.bx, memory_top_segment - psp_segment);

  r = RegisterRecord{};
  r.ax = 0x4A00;
  r.es = 0x5000;  // no arena header below
  r.bx = 0x10;
  CallDos(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::arena_destroyed);
}

TEST_F(Int21, TestsCanMakeAnyFunctionFail) {
  // The entries are the function, the subfunction with -1 for whichever, the error code, and how
  // many matching calls pass before the fault fires.
  dos_testing.faults.push_back(DosFault{0x3C, -1, dos_error::access_denied, 1});
  RegisterRecord r = with_name(0x3C00, tmp / "first");
  EXPECT_FALSE(r.carry());  // after_calls: the first still succeeds
  call(0x3E00, r.ax);
  r = with_name(0x3C00, tmp / "second");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::access_denied);
  EXPECT_FALSE(exists(tmp / "second"));
  r = with_name(0x3C00, tmp / "third");  // a fault fires once
  EXPECT_FALSE(r.carry());
  const uint16_t h = r.ax;

  dos_testing.faults.push_back(DosFault{0x42, 2, dos_error::invalid_function, 0});
  EXPECT_FALSE(call(0x4200, h, 0, 0).carry());  // another subfunction is untouched
  r = call(0x4202, h, 0, 0);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::invalid_function);

  // 36h and 1Bh do not report errors by carry, so a fault shows in their own failure values,
  // 0xFFFF in AX and 0xFF in AL.
  dos_testing.faults.push_back(DosFault{0x36, -1, 0, 0});
  EXPECT_EQ(call(0x3600, 0, 0, 3).ax, 0xFFFF);
  dos_testing.faults.push_back(DosFault{0x1B, -1, 0, 0});
  EXPECT_EQ(call(0x1B00).al(), 0xFF);
  dos_testing.faults.push_back(DosFault{0x4A, -1, dos_error::insufficient_memory, 0});
  r = RegisterRecord{};
  r.ax = 0x4A00;
  r.es = psp_segment;
  r.bx = 0x100;
  CallDos(r);
  EXPECT_TRUE(r.carry());
  // The failed resize must leave the header at the full size and not at the 0x100 asked for.
  EXPECT_EQ(peek_word(linear_address(arena_header_segment, 3)), memory_top_segment - psp_segment);
}

TEST_F(Int21, UnknownFunctionsLeaveTheRegisters) {
  RegisterRecord r;
  r.ax = 0x9912;
  r.bx = 0x1234;
  r.cx = 0x5678;
  r.dx = 0x9ABC;
  // Carry is set beforehand, so a call that cleared it would be noticed as well as one that
  // changed a register.
  r.flags = 0x0001;
  const RegisterRecord before = r;
  CallDos(r);
  EXPECT_EQ(r.ax, before.ax);
  EXPECT_EQ(r.bx, before.bx);
  EXPECT_EQ(r.cx, before.cx);
  EXPECT_EQ(r.dx, before.dx);
  EXPECT_EQ(r.flags, before.flags);
}

TEST_F(Int21, EndingTheProgramDeliversThePrintJob) {
  printer.target = tmp / "lpt1";
  PrinterOut("last page");
  RegisterRecord r;
  // 4Ch ends the program with the code in AL, here 255.
  r.ax = 0x4CFF;
  // The end arrives as a ProgramExited exception, so the test can go on and look at the printed
  // file. Coming back from the call normally is the failure.
  try {
    CallDos(r);
    FAIL() << "4Ch returned";
  } catch (const ProgramExited& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_EQ(read_file(tmp / "lpt1"), "last page");
}

// The scratch file outlives neither an end past the program's own exit handling (DOS's end of
// process, as a swap that cannot be undone ends) nor a fatal signal; one the program let go of
// is the program's business.
TEST_F(Int21, TheScratchFileIsRemovedOnEndsThatSkipTheProgramsExitHandling) {
  // Ends with 4Ch and swallows the exception, so what is left to look at is the effect on the
  // scratch file.
  auto end_at_once = [] {
    RegisterRecord r;
    r.ax = 0x4CFE;
    try {
      CallDos(r);
    } catch (const ProgramExited&) {
    }
  };
  struct Case {
    const char* what;
    const char* name;
    bool let_go;
    bool killed;
    bool removed;
    bool relative_mount = false;  // drive C: on a relative host path, the host's directory moved
  };
  const Case cases[] = {
      {"end of process", "C:\\QVSWAP1.$$$", false, false, true},
      {"fatal signal", "C:\\QVSWAP1.$$$", false, true, true},
      {"let go, then the end", "C:\\QVSWAP1.$$$", true, false, false},
      {"let go, then a fatal signal", "C:\\QVSWAP1.$$$", true, true, false},
      {"a relative mount, the host's directory moved since", "C:QVSWAP1.$$$", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    init_dos({});
    CwdGuard cwd;
    const std::string mount = drive_c.path();
    // Splits the mount into parent and last part. With the parent as working directory, the last
    // part alone is a valid relative mount.
    const size_t cut = mount.find_last_of('/');
    ASSERT_EQ(chdir(mount.substr(0, cut).c_str()), 0);
    dos.drives[2].host_dir = c.relative_mount ? mount.substr(cut + 1) : mount;
    dos.drives[2].create_when_used = false;
    const RegisterRecord made = with_name(0x3C00, c.name, 0x06);
    ASSERT_FALSE(made.carry());
    // Closed before the end, so its removal has to go by the registered name and not by an open
    // handle.
    call(0x3E00, made.ax);
    // Registered while the working directory still fits the relative mount. The chdir below moves
    // away, so the place must have been settled before the removal.
    set_scratch_file(c.name);
    // An empty name lets go of the file, which must then survive both kinds of end.
    if (c.let_go) set_scratch_file("");
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    // The signal's clean-up is called directly; no signal is raised, so the test process lives on.
    if (c.killed)
      run_fatal_signal_services(SIGTERM);
    else
      end_at_once();
    EXPECT_EQ(exists(drive_c / "QVSWAP1.$$$"), !c.removed);
    // Clears away the file of the cases that let go of it; otherwise the next round's private
    // create would be refused, since it never takes an existing file.
    std::remove((drive_c / "QVSWAP1.$$$").c_str());
  }
}

}  // namespace
