// The expanded-memory manager: absent or present, allocation limits, mapping that keeps each
// logical page's bytes, the page map save and restore, release, and the faults tests order.
#include "platform/pc/ems.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dos_test_support.h"
#include "support/pc_test.h"

namespace {

// Exercises the expanded-memory manager through interrupt 67h, with the function in AH and the
// status returned there. The usual path is allocate for a handle, map to show one of its logical
// pages in a window, then reads and writes through frame. ems_page gives the bytes of a logical
// page by handle, whether or not it is mapped, so tests can compare both views. The fixture starts
// with a pool of 16 pages, and the counts and limits below depend on that number.
RegisterRecord ems_call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  RegisterRecord r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  CallInterrupt(0x67, r);
  return r;
}

// The handle comes back in DX. A failed status is only recorded, so the test goes on with whatever
// DX holds.
uint16_t allocate(uint16_t pages) {
  const RegisterRecord r = ems_call(0x4300, pages);
  EXPECT_EQ(r.ah(), 0);
  return r.dx;
}

// AL carries the window, BX the logical page and DX the handle; window 2 gives AX 0x4402.
void map(uint8_t physical, uint16_t logical, uint16_t handle) {
  EXPECT_EQ(ems_call(uint16_t(0x4400 | physical), logical, handle).ah(), 0);
}

uint8_t* frame(int physical) {
  return memory_at(linear_address(ems_frame_segment, uint16_t(physical * ems_page_bytes)));
}

class Ems : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    reset_ems(16);
  }
};

TEST_F(Ems, AbsentManagerIsAnUnknownInterrupt) {
  reset_ems(0);
  for (uint16_t ax : {uint16_t(0x4000), uint16_t(0x4100), uint16_t(0x4300), uint16_t(0x4400)}) {
    RegisterRecord r = ems_call(ax, 0x1234, 0x5678);
    // AX must come back whole: a manager that answered would have put a status in AH.
    EXPECT_EQ(r.ax, ax);
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.dx, 0x5678);
  }
  EXPECT_FALSE(ems_present());
}

TEST_F(Ems, StatusFrameCountsAndVersion) {
  EXPECT_EQ(ems_call(0x4000).ah(), 0);
  RegisterRecord r = ems_call(0x4100);
  EXPECT_EQ(r.ah(), 0);
  EXPECT_EQ(r.bx, 0xE000);
  allocate(5);
  r = ems_call(0x4200);
  // BX is the free count, 16 - 5, and DX the total.
  EXPECT_EQ(r.bx, 11);
  EXPECT_EQ(r.dx, 16);
  // The version is in BCD: 0x40 is 4.0.
  EXPECT_EQ(ems_call(0x4600).al(), 0x40);
  // The system's own handle counts along with the one just allocated.
  EXPECT_EQ(ems_call(0x4B00).bx, 2);
  EXPECT_EQ(ems_call(0x5F00).ah(), 0x84);  // a function the manager does not know
}

TEST_F(Ems, TheStoreIsMadeAtTheFirstAllocationAndARefusedOneFailsIt) {
  EXPECT_TRUE(ems_present());
  EXPECT_EQ(ems.store, nullptr);
  ems_testing.refuse_store = true;
  EXPECT_EQ(ems_call(0x4300, 2).ah(), 0x80);
  // The refused store must leave the page count untouched, so the same request can succeed later.
  EXPECT_EQ(ems_free_pages(), 16);
  EXPECT_EQ(ems_call(0x4B00).bx, 1);  // no handle was opened
  ems_testing.refuse_store = false;
  const uint16_t handle = allocate(2);
  ASSERT_NE(ems.store, nullptr);
  map(0, 1, handle);
  frame(0)[0] = 0x5A;
  EXPECT_EQ(ems_page(handle, 1)[0], 0x5A);
}

TEST_F(Ems, AllocationLimits) {
  struct Case {
    uint16_t pages;
    uint8_t status;
  };
  // The order matters, since each success shrinks the pool. 17 exceeds the total (0x87); 10 leaves
  // 6, so 7 exceeds only what is free (0x88); 6 takes the rest and even 1 then fails. Zero pages
  // has a status of its own.
  const Case cases[] = {{0, 0x89}, {17, 0x87}, {10, 0x00}, {7, 0x88}, {6, 0x00}, {1, 0x88}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    EXPECT_EQ(ems_call(0x4300, c.pages).ah(), c.status);
  }
  EXPECT_EQ(ems_free_pages(), 0);
}

TEST_F(Ems, MappingKeepsEachLogicalPagesBytes) {
  const uint16_t h = allocate(3);
  map(0, 0, h);
  std::memset(frame(0), 'A', ems_page_bytes);
  map(0, 1, h);
  EXPECT_EQ(frame(0)[0], 0);  // a fresh page
  std::memset(frame(0), 'B', ems_page_bytes);
  map(1, 2, h);
  frame(1)[100] = 'C';
  // Page 0 left the window two maps ago; its first and last bytes show that the whole page was
  // kept.
  map(0, 0, h);
  EXPECT_EQ(frame(0)[0], 'A');
  EXPECT_EQ(frame(0)[ems_page_bytes - 1], 'A');
  EXPECT_EQ(ems_page(h, 1)[5000], 'B');
  EXPECT_EQ(ems_page(h, 2)[100], 'C');  // still mapped: read through the frame

  struct Case {
    uint16_t ax, bx, dx;
    uint8_t status;
  };
  const Case errors[] = {
      {0x4400, 0, 9, 0x83},  // no such handle
      {0x4400, 0, 0, 0x83},  // the system's handle holds no pages
      {0x4400, 3, h, 0x8A},  // beyond the handle's pages
      {0x4404, 0, h, 0x8B},  // beyond the frame
  };
  for (const Case& e : errors) EXPECT_EQ(ems_call(e.ax, e.bx, e.dx).ah(), e.status);
}

TEST_F(Ems, TwoWindowsOntoOneLogicalPageAreTheSameMemory) {
  const uint16_t h = allocate(3);
  map(0, 1, h);
  map(2, 1, h);
  frame(0)[10] = 'P';
  EXPECT_EQ(frame(2)[10], 'P');
  frame(2)[ems_page_bytes - 1] = 'Q';
  EXPECT_EQ(frame(0)[ems_page_bytes - 1], 'Q');
  // Remapping either window, then the other, loses neither write.
  map(2, 0, h);
  frame(2)[10] = 'z';  // page 0 now, not page 1
  map(0, 2, h);
  EXPECT_EQ(ems_page(h, 1)[10], 'P');
  EXPECT_EQ(ems_page(h, 1)[ems_page_bytes - 1], 'Q');
  map(3, 1, h);
  EXPECT_EQ(frame(3)[10], 'P');
  EXPECT_EQ(frame(3)[ems_page_bytes - 1], 'Q');
  EXPECT_EQ(ems_page(h, 0)[10], 'z');
  // An unmapped window keeps what it showed, as memory of its own.
  EXPECT_EQ(ems_call(0x4403, 0xFFFF, h).ah(), 0);
  EXPECT_EQ(frame(3)[10], 'P');
  frame(3)[10] = 'w';
  EXPECT_EQ(ems_page(h, 1)[10], 'P');
}

TEST_F(Ems, AnImageRoundTripsThroughPhysicalPageZero) {
  // As the swap kernel moves it: one handle, every piece through physical page 0.
  std::vector<uint8_t> image(40000);
  // i * 7 alone repeats every 256 bytes, which would make the 16384-byte pages look alike. The i /
  // 300 term breaks the repeat, so pages stored in the wrong order are noticed.
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / 300);
  // Rounds up: 40000 bytes need 3 pages, the last holding 7232.
  const uint16_t pages = uint16_t((image.size() + ems_page_bytes - 1) / ems_page_bytes);
  const uint16_t h = allocate(pages);
  EXPECT_EQ(ems_call(0x4700, 0, h).ah(), 0);
  for (uint16_t k = 0; k < pages; ++k) {
    map(0, k, h);
    // The last piece is short, so the copy stops at the end of the image.
    const size_t n = std::min<size_t>(ems_page_bytes, image.size() - k * ems_page_bytes);
    std::memcpy(frame(0), image.data() + k * ems_page_bytes, n);
  }
  // Restores the map saved before any page was shown, which detaches the image's pages. The fill
  // that follows therefore cannot reach them.
  EXPECT_EQ(ems_call(0x4800, 0, h).ah(), 0);
  std::memset(frame(0), 0xF6, 4 * ems_page_bytes);  // a child uses the frame meanwhile

  std::vector<uint8_t> back(image.size());
  // Saving again is accepted because the restore used up the earlier save.
  EXPECT_EQ(ems_call(0x4700, 0, h).ah(), 0);
  for (uint16_t k = 0; k < pages; ++k) {
    map(0, k, h);
    const size_t n = std::min<size_t>(ems_page_bytes, image.size() - k * ems_page_bytes);
    std::memcpy(back.data() + k * ems_page_bytes, frame(0), n);
  }
  EXPECT_EQ(ems_call(0x4800, 0, h).ah(), 0);
  EXPECT_EQ(back, image);
}

TEST_F(Ems, SavingAndRestoringThePageMap) {
  const uint16_t h = allocate(2);
  map(0, 0, h);
  frame(0)[0] = 'x';
  EXPECT_EQ(ems_call(0x4700, 0, h).ah(), 0);
  EXPECT_EQ(ems_call(0x4700, 0, h).ah(), 0x8D);  // already saved
  map(0, 1, h);
  frame(0)[0] = 'y';
  // The restore changes which page is shown, not its contents: window 0 returns to page 0, and 'y'
  // stays in page 1.
  EXPECT_EQ(ems_call(0x4800, 0, h).ah(), 0);
  EXPECT_EQ(frame(0)[0], 'x');
  EXPECT_EQ(ems_page(h, 1)[0], 'y');
  EXPECT_EQ(ems_call(0x4800, 0, h).ah(), 0x8E);  // nothing saved
  EXPECT_EQ(ems_call(0x4700, 0, 7).ah(), 0x83);
}

TEST_F(Ems, ReleaseGivesThePagesBack) {
  const uint16_t h = allocate(10);
  // The page is still mapped when its handle is released, which must not block the release.
  map(0, 9, h);
  EXPECT_EQ(ems_call(0x4500, 0, h).ah(), 0);
  EXPECT_EQ(ems_free_pages(), 16);
  EXPECT_EQ(ems_call(0x4500, 0, h).ah(), 0x83);
  EXPECT_EQ(ems_call(0x4400, 0, h).ah(), 0x83);
  EXPECT_TRUE(ems_page(h, 0).empty());
}

TEST_F(Ems, FaultsOrderedByATest) {
  ems_testing.refuse_allocation = true;
  EXPECT_EQ(ems_call(0x4300, 1).ah(), 0x88);
  ems_testing.refuse_allocation = false;
  ems_testing.no_page_frame = true;
  EXPECT_EQ(ems_call(0x4100).ah(), 0x80);
  ems_testing.no_page_frame = false;

  const uint16_t h = allocate(4);
  // map_calls is a running count, so the fault is set relative to it: the third map from here
  // fails. The fourth succeeds, so the fault strikes once.
  ems_testing.fail_map_call = ems_testing.map_calls + 3;
  EXPECT_EQ(ems_call(0x4400, 0, h).ah(), 0);
  EXPECT_EQ(ems_call(0x4400, 1, h).ah(), 0);
  EXPECT_EQ(ems_call(0x4400, 2, h).ah(), 0x80);
  EXPECT_EQ(ems_call(0x4400, 3, h).ah(), 0);
}

TEST(EmsSettings, PagesFromTheEnvironment) {
  struct Case {
    const char* value;
    bool accepted;
    uint16_t pages;  // what the manager offers: the default in place of a refused value
  };
  // An empty value counts as unset and leading zeros are allowed, but signs, spaces and trailing
  // letters are refused. The last value is too large even for 64 bits, so an overflow must not
  // wrap into the accepted range.
  const Case cases[] = {{nullptr, true, 256}, {"", true, 256},
                        {"0", true, 0},       {"16", true, 16},
                        {"2048", true, 2048}, {"02048", true, 2048},
                        {"2049", false, 256}, {"99999", false, 256},
                        {"abc", false, 256},  {"-3", false, 256},
                        {"12x", false, 256},  {" 16", false, 256},
                        {"+16", false, 256},  {"99999999999999999999", false, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EnvGuard env("DOCVIEW_EMS_PAGES", c.value);
    // No case expects 1, so an accepted setting that left this untouched would be noticed.
    uint16_t pages = 1;
    std::string message;
    EXPECT_EQ(ems_pages_setting(pages, message), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(pages, c.pages);
      EXPECT_EQ(message, "");
    } else {
      // The unset case is accepted, so value is not null here.
      EXPECT_NE(message.find(std::string("DOCVIEW_EMS_PAGES \"") + c.value + "\""), std::string::npos)
          << message;
      EXPECT_NE(message.find("from 0 to 2048"), std::string::npos) << message;
    }
    EXPECT_EQ(ems_pages_from_environment(), c.pages);
    // The reset reads the variable again, so it has to run while env is still in scope.
    reset_pc();
    EXPECT_EQ(ems.total_pages, c.pages);
    EXPECT_EQ(ems_present(), c.pages > 0);
  }
}

}  // namespace
