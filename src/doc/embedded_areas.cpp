// The document as it travels in the executable: one object in initialised data holding the two
// marked areas, which docpack fills in a copy of the built viewer (stripped or not), and the
// start-up copy of both areas into the program's data in the address space.
//
// The object's bytes change after linking, so nothing here may let the compiler see its initial
// contents as constants: it is only ever read through a volatile pointer.
#include "doc/embedded_areas.h"

#include "platform/machine.h"
#include "platform/memory_layout.h"

struct EmbeddedObject {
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

void copy_from_object(const volatile uint8_t* from, uint8_t* to, size_t count) {
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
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
