// The expanded-memory manager: int 67h with a 64 KiB page frame of four 16 KiB physical pages
// at E000:0000, logical pages grouped under handles, the page map save and restore, and the
// device "EMMXXXX0" by which programs find it. With no pages the manager is absent: the device
// cannot be opened and int 67h is unknown.
//
// The frame lives in the address space; each logical page's bytes are kept beside it and are
// copied out of the frame and into it when a physical page is mapped anew.
#pragma once

#include <array>
#include <cstdint>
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
  std::vector<std::vector<uint8_t>> pages;
  bool map_saved = false;
  std::array<EmsMapping, ems_physical_pages> saved_map{};
};

struct EmsState {
  bool installed = false;
  uint16_t total_pages = 0;
  std::vector<EmsHandle> handles = std::vector<EmsHandle>(1);  // handle 0: the system's, empty
  std::array<EmsMapping, ems_physical_pages> frame{};
  uint32_t map_calls = 0;             // 44h calls so far

  // Tests: faults.
  bool refuse_allocation = false;     // 43h reports too few free pages
  bool no_page_frame = false;         // 41h reports a manager error
  uint32_t fail_map_call = 0;         // the 44h call with this number (1 = the first) fails; 0: none
};
extern EmsState ems;

// A manager with this many pages (0: none), nothing allocated, the frame unmapped. Installs the
// int 67h handler. init_dos calls it with DOCVIEW_EMS_PAGES (default 256).
void reset_ems(uint16_t pages);
// DOCVIEW_EMS_PAGES as a page count: the default when unset or not a number, capped.
uint16_t ems_pages_from_environment();

// Whether "EMMXXXX0" is there to be opened.
bool ems_present();
uint16_t ems_free_pages();
// A logical page's bytes as the program last left them (the frame copied out first).
const std::vector<uint8_t>* ems_page(int handle, int page);
