// The document as it travels in the executable: one object in initialised data holding the two
// marked areas, which docpack fills in a copy of the built viewer (stripped or not), and the
// start-up copy of both areas into the program's data in the address space; and the help text,
// in a marked object of its own.
//
// The objects' bytes change after linking, so nothing here may let the compiler see their initial
// contents as constants: they are only ever read through volatile pointers.
#include "doc/embedded_areas.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/host_io.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_layout.h"

struct alignas(8) EmbeddedObject {
  uint8_t bytes[embedded_object_bytes];
};

struct alignas(8) EmbeddedHelpObject {
  uint8_t bytes[embedded_help_object_bytes];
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

// The help object: its marker, then an empty area (length 0, zero fill).
constexpr EmbeddedHelpObject initial_help_object() {
  EmbeddedHelpObject object{};
  for (size_t i = 0; i < area_marker_bytes; ++i)
    object.bytes[embedded_help_marker_at + i] = uint8_t(~help_marker_inverted[i]);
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
[[gnu::used, gnu::retain]] constinit EmbeddedHelpObject docview_embedded_help = initial_help_object();

void set_embedded_document_aside() {
  keep_own_data_out_of_memory(docview_embedded_document.bytes, sizeof docview_embedded_document.bytes);
}

bool embedded_document_present() {
  // A document's information area starts with its header, never all fill: a look at the file
  // answers without the object's pages.
  uint8_t start[64];
  if (read_own_data_from_file(docview_embedded_document.bytes, embedded_info_at, start, sizeof start) &&
      std::any_of(std::begin(start), std::end(start), [](uint8_t b) { return b != doc_info_fill; }))
    return true;
  const volatile uint8_t* object = docview_embedded_document.bytes;
  for (size_t i = 0; i < doc_info_bytes; ++i)
    if (object[embedded_info_at + i] != doc_info_fill) return true;
  for (size_t i = 0; i < doc_text_bytes; ++i)
    if (object[embedded_text_at + i] != doc_text_fill) return true;
  return false;
}

bool embedded_help_present() {
  const volatile uint8_t* area = docview_embedded_help.bytes + embedded_help_at;
  return (area[0] | area[1]) != 0;
}

std::string embedded_help_text() {
  const volatile uint8_t* area = docview_embedded_help.bytes + embedded_help_at;
  // A length past the area (which docpack never writes) is taken at the area's end.
  const size_t length = std::min<size_t>(size_t(area[0] | (area[1] << 8)), help_text_max_bytes);
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = char(area[help_text_at + i]);
  return text;
}

namespace {

// From the program's file when it can be read there, its marker first: the copy in
// memory is then never touched, and 100 KB of the file stay out of memory. The markers read
// must be the ones the object holds (compared with the constants, not the object).
bool read_from_file(size_t marker_at, const AreaMarker& inverted, uint8_t* to, size_t count) {
  AreaMarker marker{};
  if (!read_own_data_from_file(docview_embedded_document.bytes, marker_at, marker.data(), marker.size()))
    return false;
  for (size_t i = 0; i < area_marker_bytes; ++i)
    if (marker[i] != uint8_t(~inverted[i])) return false;
  return read_own_data_from_file(docview_embedded_document.bytes, marker_at + area_marker_bytes, to, count);
}

}  // namespace

void load_document() {
  const volatile uint8_t* object = docview_embedded_document.bytes;
  uint8_t* text = memory_at(linear_address(doc_text_segment, 0));
  uint8_t* info = memory_at(linear_address(doc_info_segment, 0));
  if (!read_from_file(embedded_text_marker_at, text_marker_inverted, text, doc_text_bytes))
    copy_from_object(object + embedded_text_at, text, doc_text_bytes);
  if (!read_from_file(embedded_info_marker_at, info_marker_inverted, info, doc_info_bytes))
    copy_from_object(object + embedded_info_at, info, doc_info_bytes);
  document.DocText = text;
  document.DocInfo = info;
}
