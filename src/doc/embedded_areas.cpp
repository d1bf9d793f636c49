// The document as it travels in the executable: one object in initialised data holding the two
// marked areas, which docpack fills in a copy of the built viewer (stripped or not), and the
// start-up copy of both areas into the program's data in the address space.
//
// The object's bytes change after linking, so nothing here may let the compiler see its initial
// contents as constants: it is only ever read through a volatile pointer.
#include "doc/embedded_areas.h"

#include <cstring>

#include "platform/pc/machine.h"
#include "platform/pc/memory_layout.h"

struct alignas(8) EmbeddedObject {
  uint8_t bytes[embedded_object_bytes];
};

namespace {

constexpr EmbeddedObject initial_object() {
  EmbeddedObject object{};
  for (size_t i = 0; i < area_marker_bytes; ++i) {
    object.bytes[embedded_text_marker_at + i] = uint8_t(~text_marker_inverted[i]);
    object.bytes[embedded_info_marker_at + i] = uint8_t(~info_marker_inverted[i]);
  }
  for (size_t i = 0; i < doc_text_bytes; ++i) object.bytes[embedded_text_at + i] = doc_text_fill;
  for (size_t i = 0; i < doc_info_bytes; ++i) object.bytes[embedded_info_at + i] = doc_info_fill;
  return object;
}

// Eight bytes a read: both areas start at a multiple of eight in the object and are multiples
// of eight long.
static_assert(embedded_text_at % 8 == 0 && embedded_info_at % 8 == 0);
static_assert(doc_text_bytes % 8 == 0 && doc_info_bytes % 8 == 0);

void copy_from_object(const volatile uint8_t* from, uint8_t* to, size_t count) {
  const volatile uint64_t* words = reinterpret_cast<const volatile uint64_t*>(from);
  for (size_t i = 0; i < count / 8; ++i) {
    const uint64_t w = words[i];
    std::memcpy(to + 8 * i, &w, 8);
  }
}

}  // namespace

// External linkage and used/retain: the object stays whole in the file, section garbage
// collection or not, so docpack always finds it.
[[gnu::used, gnu::retain]] constinit EmbeddedObject docview_embedded_document = initial_object();

void load_document() {
  const volatile uint8_t* object = docview_embedded_document.bytes;
  uint8_t* text = memory_at(linear_address(doc_text_segment, 0));
  uint8_t* info = memory_at(linear_address(doc_info_segment, 0));
  copy_from_object(object + embedded_text_at, text, doc_text_bytes);
  copy_from_object(object + embedded_info_at, info, doc_info_bytes);
  document.DocText = text;
  document.DocInfo = info;
}
