// The expanded-memory manager: int 67h with a 64 KiB page frame of four 16 KiB physical pages
// at E000:0000, logical pages grouped under handles, the page map save and restore, and the
// device "EMMXXXX0" by which programs find it. With no pages the manager is absent: the device
// cannot be opened and int 67h is unknown.
//
// The frame lives in the address space. The logical pages are host memory of their own (one
// shared memory object, a 16 KiB slot a page), and mapping a physical page maps that slot over
// the window, as the board's mapping registers do: two windows onto one logical page are the
// same memory, and what is written through one is seen through the other. An unmapped window
// keeps the bytes it last showed, as memory of its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr uint16_t ems_frame_segment = 0xE000;
constexpr uint32_t ems_page_bytes = 16384;
constexpr int ems_physical_pages = 4;
constexpr uint16_t ems_default_pages = 256;
constexpr uint16_t ems_max_pages = 2048;  // 32 MiB, what the managers of the time could offer

struct EmsMapping {
  int handle = -1;  // -1: nothing mapped here
  int page = -1;
};

struct EmsHandle {
  bool open = false;
  std::vector<uint32_t> pages;  // the store slot of each logical page
  bool map_saved = false;
  std::array<EmsMapping, ems_physical_pages> saved_map{};
};

struct EmsState {
  bool installed = false;
  uint16_t total_pages = 0;
  std::vector<EmsHandle> handles = std::vector<EmsHandle>(1);  // handle 0: the system's, empty
  std::array<EmsMapping, ems_physical_pages> frame{};
  // The store behind the logical pages: total_pages slots of ems_page_bytes, mapped whole at
  // `store` and in part over the windows.
  int store_fd = -1;
  uint8_t* store = nullptr;
  std::vector<uint32_t> free_slots;
};
extern EmsState ems;

// What tests order of the manager and what they count; reset_ems puts it back to nothing.
struct EmsTesting {
  bool refuse_allocation = false;  // 43h reports too few free pages
  bool no_page_frame = false;      // 41h reports a manager error
  bool refuse_store = false;       // the host cannot make the store behind the pages
  uint32_t fail_map_call = 0;      // the 44h call with this number (1 = the first) fails; 0: none
  uint32_t map_calls = 0;          // 44h calls so far
};
extern EmsTesting ems_testing;

// A manager with this many pages (0: none), nothing allocated, the frame unmapped. Installs the
// int 67h handler. init_dos calls it with DOCVIEW_EMS_PAGES (default 256). Where the host cannot
// map memory in 16 KiB pieces the manager is absent. The store behind the logical pages is made
// at the first allocation; where the host cannot make it, that allocation fails as a manager
// error (80h).
void reset_ems(uint16_t pages);
// DOCVIEW_EMS_PAGES as a page count: the default when unset or empty, the number when it is
// one from 0 to ems_max_pages written in decimal digits; anything else is refused with a
// one-line message that names the setting and its range.
bool ems_pages_setting(uint16_t& pages, std::string& message);
// The same, for a start that has already refused a bad setting: the default in its place.
uint16_t ems_pages_from_environment();

// Whether "EMMXXXX0" is there to be opened.
bool ems_present();
uint16_t ems_free_pages();
// A logical page's bytes as the program last left them; empty for no such page.
std::span<const uint8_t> ems_page(int handle, int page);
