// The expanded-memory manager behind int 67h: status, page frame, page counts, allocation,
// mapping (the logical page's store slot mapped over the window), release, version, the page
// map save and restore, and the test faults.
#include "platform/pc/ems.h"
#include "platform/pc/function_numbers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/machine.h"

// Serves the int 67h expanded-memory calls by keeping logical pages in one shared host memory
// object and mapping its 16 KiB slots over the page frame's windows. ems_interrupt picks the
// operation from AH, hands the registers to a helper and puts the helper's status back in AH. The
// helpers share the state in ems: a slot belongs either to an open handle or to the free list, and
// the frame table records what each window shows. reset_ems must run first, since it installs the
// handler and fills the free list; the store itself appears with the first allocation.
EmsState ems;
EmsTesting ems_testing;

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

// Handle 0 is the system's, so a full table has 256 entries, 0 to 255.
constexpr int max_handles = 255;

// Page 3 gives offset 3 * 16384 = 49152, which still fits the 16-bit offset within the frame
// segment.
uint8_t* frame_page(int physical) {
  return memory_at(linear_address(ems_frame_segment, uint16_t(physical * ems_page_bytes)));
}

// Refuses 0 as well as -1, so neither the system's handle nor an empty mapping passes for a
// program's handle.
bool valid_handle(int h) { return h > 0 && h < int(ems.handles.size()) && ems.handles[size_t(h)].open; }

// The window shows the bytes it showed, now as memory of its own.
bool detach_window(int physical) {
  uint8_t* window = frame_page(physical);
  // The copy has to come first: MAP_FIXED replaces whatever is mapped at the window, and the new
  // anonymous pages start as zeros.
  const std::vector<uint8_t> shown(window, window + ems_page_bytes);
  if (mmap(window, ems_page_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
      MAP_FAILED)
    return false;
  std::memcpy(window, shown.data(), ems_page_bytes);
  return true;
}

// Reaches a page through the whole-store mapping, whether or not a window shows it. The store must
// exist.
uint8_t* slot_bytes(uint32_t slot) { return ems.store + size_t(slot) * ems_page_bytes; }

// False when the host refused the mapping; the window then keeps what it had.
bool map_page(int physical, EmsMapping to) {
  // Read before the frame entry changes: only a window that shows a slot needs detaching, and one
  // already unmapped is left alone.
  const bool was_mapped = valid_handle(ems.frame[size_t(physical)].handle);
  if (valid_handle(to.handle)) {
    // The page number indexes the handle's list unchecked here, so it must lie within that list.
    const uint32_t slot = ems.handles[size_t(to.handle)].pages[size_t(to.page)];
    // MAP_SHARED on the store's descriptor makes the window and the store the same memory, so no
    // bytes are copied on a map or remap. Slot 5 starts at file offset 81920.
    if (mmap(frame_page(physical), ems_page_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
             ems.store_fd, off_t(slot) * off_t(ems_page_bytes)) == MAP_FAILED)
      return false;
  } else if (was_mapped && !detach_window(physical)) {
    return false;
  }
  ems.frame[size_t(physical)] = to;
  return true;
}

// The shared memory object behind the logical pages, already unlinked; -1 when none can be made.
int create_store(size_t bytes) {
#ifdef __linux__
  const int fd = memfd_create("docview-ems", MFD_CLOEXEC);
#else
  const std::string name = "/docview-ems-" + std::to_string(getpid());
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) shm_unlink(name.c_str());
#endif
  if (fd < 0) return -1;
  // A new object has length zero; it needs its full size before its pages can be touched.
  if (ftruncate(fd, off_t(bytes)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The windows become plain memory again and the store goes.
void drop_store() {
  // Closing the descriptor and unmapping the store would not end the windows' own mappings of it,
  // so each mapped window is detached first.
  for (int p = 0; p < ems_physical_pages; ++p) {
    if (valid_handle(ems.frame[size_t(p)].handle)) detach_window(p);
  }
  if (ems.store != nullptr) munmap(ems.store, size_t(ems.total_pages) * ems_page_bytes);
  if (ems.store_fd >= 0) close(ems.store_fd);
}

// The store, made when the first pages are allocated: most runs never allocate any, and the
// shared memory object and its mapping would only slow every start. False when the host
// refuses it.
bool have_store() {
  if (ems.store != nullptr) return true;
  if (ems_testing.refuse_store) return false;
  const size_t bytes = size_t(ems.total_pages) * ems_page_bytes;
  const int fd = create_store(bytes);
  if (fd < 0) return false;
  void* store = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (store == MAP_FAILED) {
    close(fd);
    return false;
  }
  // Recorded only once both steps have worked; after a failure the store pointer stays null and
  // the next allocation tries again.
  ems.store_fd = fd;
  ems.store = static_cast<uint8_t*>(store);
  return true;
}

// The checks run from the request itself to the current state. With 256 pages in total and 200 in
// use, asking for 300 gives 87h and asking for 100 gives 88h. No handle or slot is taken until all
// checks have passed.
uint8_t allocate(uint16_t pages, uint16_t& handle) {
  if (pages == 0) return ems_status::zero_pages;
  if (pages > ems.total_pages) return ems_status::more_than_total;
  if (ems_testing.refuse_allocation || pages > ems_free_pages()) return ems_status::more_than_free;
  if (!have_store()) return ems_status::internal_error;
  // The lowest closed handle is reused: with 1 and 3 open, the next is 2. The table grows only
  // when there is no gap.
  size_t h = 1;
  while (h < ems.handles.size() && ems.handles[h].open) ++h;
  if (h > size_t(max_handles)) return ems_status::no_free_handle;
  if (h == ems.handles.size()) ems.handles.emplace_back();
  EmsHandle& e = ems.handles[h];
  e = EmsHandle{};
  e.open = true;
  for (uint16_t k = 0; k < pages; ++k) {
    const uint32_t slot = ems.free_slots.back();
    ems.free_slots.pop_back();
    // A slot may still hold the bytes of a released handle, so it is cleared before it is handed
    // out.
    std::memset(slot_bytes(slot), 0, ems_page_bytes);
    e.pages.push_back(slot);
  }
  handle = uint16_t(h);
  return ems_status::ok;
}

uint8_t map(uint8_t physical, uint16_t logical, uint16_t handle) {
  // Counted before any check, so calls that are refused count towards fail_map_call too.
  ++ems_testing.map_calls;
  if (ems_testing.fail_map_call != 0 && ems_testing.map_calls == ems_testing.fail_map_call)
    return ems_status::internal_error;
  if (!valid_handle(handle)) return ems_status::invalid_handle;
  if (physical >= ems_physical_pages) return ems_status::physical_page_out_of_range;
  // FFFFh asks for the window to be unmapped, so it is tested before the range check, which would
  // refuse it. The handle must be valid, but need not be the one the window shows.
  if (logical == 0xFFFF)
    return map_page(physical, EmsMapping{}) ? ems_status::ok : ems_status::internal_error;
  if (logical >= ems.handles[handle].pages.size()) return ems_status::logical_page_out_of_range;
  return map_page(physical, EmsMapping{int(handle), int(logical)}) ? ems_status::ok
                                                                   : ems_status::internal_error;
}

uint8_t release(uint16_t handle) {
  if (!valid_handle(handle)) return ems_status::invalid_handle;
  // The windows are dealt with while the handle is still open: map_page detaches only a window
  // whose handle is valid, and the slots must not be free for others before that.
  for (int p = 0; p < ems_physical_pages; ++p) {
    if (ems.frame[size_t(p)].handle == handle && !map_page(p, EmsMapping{}))
      ems.frame[size_t(p)] = EmsMapping{};
  }
  for (uint32_t slot : ems.handles[handle].pages) ems.free_slots.push_back(slot);
  ems.handles[handle] = EmsHandle{};
  return ems_status::ok;
}

uint8_t save_map(uint16_t handle) {
  if (!valid_handle(handle)) return ems_status::invalid_handle;
  EmsHandle& e = ems.handles[handle];
  if (e.map_saved) return ems_status::map_already_saved;
  // Keeps which pages all four windows show, whichever handles own them, not the bytes in them.
  e.saved_map = ems.frame;
  e.map_saved = true;
  return ems_status::ok;
}

uint8_t restore_map(uint16_t handle) {
  if (!valid_handle(handle)) return ems_status::invalid_handle;
  EmsHandle& e = ems.handles[handle];
  if (!e.map_saved) return ems_status::no_saved_map;
  // The saved map is used up even if a window then fails to map, so the handle can save again.
  e.map_saved = false;
  bool mapped = true;
  for (int p = 0; p < ems_physical_pages; ++p) {
    EmsMapping to = e.saved_map[size_t(p)];
    if (!valid_handle(to.handle)) to = EmsMapping{};  // released since: stays unmapped
    // map_page stands left of the && so that one failure does not skip the remaining windows.
    mapped = map_page(p, to) && mapped;
  }
  return mapped ? ems_status::ok : ems_status::internal_error;
}

void ems_interrupt(RegisterRecord& r) {
  if (!ems.installed) return;  // no manager: an unknown interrupt
  uint8_t status = ems_status::ok;
  switch (r.ah()) {
    case ems_function::status: break;
    case ems_function::page_frame:
      if (ems_testing.no_page_frame) {
        status = ems_status::internal_error;
      } else {
        r.bx = ems_frame_segment;
      }
      break;
    case ems_function::page_counts:
      r.bx = ems_free_pages();
      r.dx = ems.total_pages;
      break;
    case ems_function::allocate_pages: {
      uint16_t handle = 0;
      status = allocate(r.bx, handle);
      // DX keeps the caller's value when the allocation fails.
      if (status == ems_status::ok) r.dx = handle;
      break;
    }
    case ems_function::map_page: status = map(r.al(), r.bx, r.dx); break;
    case ems_function::release_pages: status = release(r.dx); break;
    case ems_function::version: r.set_al(0x40); break;  // version 4.0
    case ems_function::save_map: status = save_map(r.dx); break;
    case ems_function::restore_map: status = restore_map(r.dx); break;
    case ems_function::handle_count: {
      uint16_t open = 0;
      // Counts the system's handle too, so the answer is 1 with nothing allocated.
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
  // Needs the old frame, handles and page total, so it comes before the state is overwritten.
  drop_store();
  ems = EmsState{};
  ems_testing = EmsTesting{};
  ems.handles[0].open = true;  // the system's handle, with no pages
  set_interrupt_handler(ems_interrupt_number, ems_interrupt);
  pages = pages > ems_max_pages ? ems_max_pages : pages;
  // The windows are mapped in host pages: these must divide the 16 KiB of a window (the address
  // space is aligned for it).
  const long host_page = sysconf(_SC_PAGESIZE);
  // Host pages of 4 KiB pass; with 64 KiB pages the remainder is 16384 and the manager stays
  // absent. The handler is already installed, but leaves the registers alone while installed is
  // false.
  if (pages == 0 || host_page <= 0 || ems_page_bytes % uint32_t(host_page) != 0) return;
  ems.total_pages = pages;
  ems.installed = true;
  // Pushed from the highest down, so that pop_back hands out slot 0 first.
  for (uint32_t slot = pages; slot > 0; --slot) ems.free_slots.push_back(slot - 1);
}

bool ems_pages_setting(uint16_t& pages, std::string& message) {
  const char* v = std::getenv("DOCVIEW_EMS_PAGES");
  pages = ems_default_pages;
  if (!v || !*v) return true;
  uint32_t n = 0;
  for (const char* c = v; *c; ++c) {
    // Checked after each digit, so n is at most 2048 before the next and cannot overflow. "4096"
    // is refused at its last digit, when 409 becomes 4096.
    if (*c < '0' || *c > '9' || (n = n * 10 + uint32_t(*c - '0')) > ems_max_pages) {
      message = std::string("docview: DOCVIEW_EMS_PAGES \"") + v + "\" is not a number of pages from 0 to " +
                std::to_string(ems_max_pages) + " (16 KiB each; 0 means no expanded memory).\n";
      return false;
    }
  }
  pages = uint16_t(n);
  return true;
}

uint16_t ems_pages_from_environment() {
  uint16_t pages = ems_default_pages;
  std::string message;
  return ems_pages_setting(pages, message) ? pages : ems_default_pages;
}

bool ems_present() { return ems.installed; }

// Handles with 10 and 6 pages out of 256 leave 240. Without a manager the total is 0, and so is
// the result.
uint16_t ems_free_pages() {
  uint32_t used = 0;
  for (const EmsHandle& e : ems.handles) used += uint32_t(e.pages.size());
  return uint16_t(used >= ems.total_pages ? 0 : ems.total_pages - used);
}

// The span points into the store itself, so it must not be used after reset_ems has unmapped it.
std::span<const uint8_t> ems_page(int handle, int page) {
  if (!valid_handle(handle) || page < 0 || page >= int(ems.handles[size_t(handle)].pages.size())) return {};
  return {slot_bytes(ems.handles[size_t(handle)].pages[size_t(page)]), ems_page_bytes};
}
