// The expanded-memory manager behind int 67h: status, page frame, page counts, allocation,
// mapping with the frame's bytes copied between the address space and the logical pages,
// release, version, the page map save and restore, and the test faults.
#include "platform/pc/ems.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/machine.h"

EmsState ems;

namespace {

namespace ems_status {
constexpr uint8_t ok = 0x00;
constexpr uint8_t internal_error = 0x80;
constexpr uint8_t invalid_handle = 0x83;
constexpr uint8_t unknown_function = 0x84;
constexpr uint8_t no_free_handle = 0x85;
constexpr uint8_t more_than_total = 0x87;
constexpr uint8_t more_than_free = 0x88;
constexpr uint8_t zero_pages = 0x89;
constexpr uint8_t logical_page_out_of_range = 0x8A;
constexpr uint8_t physical_page_out_of_range = 0x8B;
constexpr uint8_t map_already_saved = 0x8D;
constexpr uint8_t no_saved_map = 0x8E;
}  // namespace ems_status

constexpr int max_handles = 255;

uint8_t* frame_page(int physical) {
  return memory_at(linear_address(ems_frame_segment, uint16_t(physical * ems_page_bytes)));
}

bool valid_handle(int h) { return h > 0 && h < int(ems.handles.size()) && ems.handles[size_t(h)].open; }

// The frame page's bytes go back to the logical page mapped there.
void copy_out(int physical) {
  const EmsMapping m = ems.frame[size_t(physical)];
  if (!valid_handle(m.handle)) return;
  std::vector<uint8_t>& page = ems.handles[size_t(m.handle)].pages[size_t(m.page)];
  std::memcpy(page.data(), frame_page(physical), ems_page_bytes);
}

void map_page(int physical, EmsMapping to) {
  copy_out(physical);
  // A logical page shown in another physical page too: its bytes come from there.
  for (int p = 0; p < ems_physical_pages; ++p) {
    if (p != physical && ems.frame[size_t(p)].handle == to.handle && ems.frame[size_t(p)].page == to.page) copy_out(p);
  }
  ems.frame[size_t(physical)] = to;
  if (valid_handle(to.handle)) {
    const std::vector<uint8_t>& page = ems.handles[size_t(to.handle)].pages[size_t(to.page)];
    std::memcpy(frame_page(physical), page.data(), ems_page_bytes);
  }
}

uint8_t allocate(uint16_t pages, uint16_t& handle) {
  if (pages == 0) return ems_status::zero_pages;
  if (pages > ems.total_pages) return ems_status::more_than_total;
  if (ems.refuse_allocation || pages > ems_free_pages()) return ems_status::more_than_free;
  size_t h = 1;
  while (h < ems.handles.size() && ems.handles[h].open) ++h;
  if (h > size_t(max_handles)) return ems_status::no_free_handle;
  if (h == ems.handles.size()) ems.handles.emplace_back();
  EmsHandle& e = ems.handles[h];
  e = EmsHandle{};
  e.open = true;
  e.pages.assign(pages, std::vector<uint8_t>(ems_page_bytes, 0));
  handle = uint16_t(h);
  return ems_status::ok;
}

uint8_t map(uint8_t physical, uint16_t logical, uint16_t handle) {
  ++ems.map_calls;
  if (ems.fail_map_call != 0 && ems.map_calls == ems.fail_map_call) return ems_status::internal_error;
  if (!valid_handle(handle)) return ems_status::invalid_handle;
  if (physical >= ems_physical_pages) return ems_status::physical_page_out_of_range;
  if (logical == 0xFFFF) {
    map_page(physical, EmsMapping{});
    return ems_status::ok;
  }
  if (logical >= ems.handles[handle].pages.size()) return ems_status::logical_page_out_of_range;
  map_page(physical, EmsMapping{int(handle), int(logical)});
  return ems_status::ok;
}

uint8_t release(uint16_t handle) {
  if (!valid_handle(handle)) return ems_status::invalid_handle;
  for (EmsMapping& m : ems.frame) {
    if (m.handle == handle) m = EmsMapping{};
  }
  ems.handles[handle] = EmsHandle{};
  return ems_status::ok;
}

uint8_t save_map(uint16_t handle) {
  if (!valid_handle(handle)) return ems_status::invalid_handle;
  EmsHandle& e = ems.handles[handle];
  if (e.map_saved) return ems_status::map_already_saved;
  e.saved_map = ems.frame;
  e.map_saved = true;
  return ems_status::ok;
}

uint8_t restore_map(uint16_t handle) {
  if (!valid_handle(handle)) return ems_status::invalid_handle;
  EmsHandle& e = ems.handles[handle];
  if (!e.map_saved) return ems_status::no_saved_map;
  e.map_saved = false;
  for (int p = 0; p < ems_physical_pages; ++p) {
    EmsMapping to = e.saved_map[size_t(p)];
    if (!valid_handle(to.handle)) to = EmsMapping{};  // released since: stays unmapped
    map_page(p, to);
  }
  return ems_status::ok;
}

void ems_interrupt(RegisterRecord& r) {
  if (!ems.installed) return;  // no manager: an unknown interrupt
  uint8_t status = ems_status::ok;
  switch (r.ah()) {
    case 0x40: break;
    case 0x41:
      if (ems.no_page_frame) {
        status = ems_status::internal_error;
      } else {
        r.bx = ems_frame_segment;
      }
      break;
    case 0x42:
      r.bx = ems_free_pages();
      r.dx = ems.total_pages;
      break;
    case 0x43: {
      uint16_t handle = 0;
      status = allocate(r.bx, handle);
      if (status == ems_status::ok) r.dx = handle;
      break;
    }
    case 0x44: status = map(r.al(), r.bx, r.dx); break;
    case 0x45: status = release(r.dx); break;
    case 0x46: r.set_al(0x40); break;  // version 4.0
    case 0x47: status = save_map(r.dx); break;
    case 0x48: status = restore_map(r.dx); break;
    case 0x4B: {
      uint16_t open = 0;
      for (const EmsHandle& e : ems.handles) open = uint16_t(open + (e.open ? 1 : 0));
      r.bx = open;  // the system's handle counts
      break;
    }
    default: status = ems_status::unknown_function; break;
  }
  r.set_ah(status);
}

}  // namespace

void reset_ems(uint16_t pages) {
  ems = EmsState{};
  ems.total_pages = pages > ems_max_pages ? ems_max_pages : pages;
  ems.installed = ems.total_pages > 0;
  ems.handles[0].open = true;  // the system's handle, with no pages
  set_interrupt_handler(0x67, ems_interrupt);
}

uint16_t ems_pages_from_environment() {
  const char* v = std::getenv("DOCVIEW_EMS_PAGES");
  if (!v || !*v) return ems_default_pages;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  if (*end != '\0' || n < 0) return ems_default_pages;
  return uint16_t(n > ems_max_pages ? ems_max_pages : n);
}

bool ems_present() { return ems.installed; }

uint16_t ems_free_pages() {
  uint32_t used = 0;
  for (const EmsHandle& e : ems.handles) used += uint32_t(e.pages.size());
  return uint16_t(used >= ems.total_pages ? 0 : ems.total_pages - used);
}

const std::vector<uint8_t>* ems_page(int handle, int page) {
  if (!valid_handle(handle) || page < 0 || page >= int(ems.handles[size_t(handle)].pages.size())) return nullptr;
  for (int p = 0; p < ems_physical_pages; ++p) {
    if (ems.frame[size_t(p)].handle == handle && ems.frame[size_t(p)].page == page) copy_out(p);
  }
  return &ems.handles[size_t(handle)].pages[size_t(page)];
}
