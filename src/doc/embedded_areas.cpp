// The document as it travels in the executable: one object in initialised data holding the two
// marked areas, which docpack fills in a copy of the built viewer (stripped or not), and which
// the viewer reads where they lie; and the help text, in a marked object of its own.
//
// The objects' bytes change after linking, so nothing here may let the compiler see their initial
// contents as constants: they are only ever read through volatile pointers, or through an
// address that the compiler cannot trace back to them.
#include "doc/embedded_areas.h"

#include <algorithm>

#include "platform/pc/host_io.h"

struct alignas(8) EmbeddedObject {
  uint8_t bytes[embedded_object_bytes];
};

struct alignas(8) EmbeddedHelpObject {
  uint8_t bytes[embedded_help_object_bytes];
};

struct alignas(8) EmbeddedOpensObject {
  uint8_t bytes[embedded_opens_object_bytes];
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

// The mark: its marker, then 'N' throughout (docpack sets the first byte).
constexpr EmbeddedOpensObject initial_opens_object() {
  EmbeddedOpensObject object{};
  for (size_t i = 0; i < area_marker_bytes; ++i) object.bytes[i] = uint8_t(~opens_marker_inverted[i]);
  for (size_t i = area_marker_bytes; i < embedded_opens_object_bytes; ++i) object.bytes[i] = opens_files_no;
  return object;
}

// Areas that replace the embedded ones; null: the embedded ones.
uint8_t* areas_instead = nullptr;

}  // namespace

// External linkage and used/retain: the object stays whole in the file, section garbage
// collection or not, so docpack always finds it.
[[gnu::used, gnu::retain]] constinit EmbeddedObject docview_embedded_document = initial_object();
[[gnu::used, gnu::retain]] constinit EmbeddedHelpObject docview_embedded_help = initial_help_object();
[[gnu::used, gnu::retain]] constinit EmbeddedOpensObject docview_embedded_opens = initial_opens_object();

void set_embedded_document_aside() {
  keep_own_data_out_of_memory(docview_embedded_document.bytes, sizeof docview_embedded_document.bytes);
}

bool embedded_document_present() {
  // A document's information area starts with its header, never all fill: the first bytes
  // answer (the viewer reads that page next anyway).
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

bool embedded_opens_files() {
  const volatile uint8_t* flag = docview_embedded_opens.bytes + embedded_opens_flag_at;
  return *flag == opens_files_yes;
}

void use_areas_instead(uint8_t* text_then_info) { areas_instead = text_then_info; }

std::string embedded_help_text() {
  const volatile uint8_t* area = docview_embedded_help.bytes + embedded_help_at;
  // A length past the area (which docpack never writes) is taken at the area's end.
  const size_t length = std::min<size_t>(size_t(area[0] | (area[1] << 8)), help_text_max_bytes);
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = char(area[help_text_at + i]);
  return text;
}

void load_document() {
  if (areas_instead) {
    document.DocText = areas_instead;
    document.DocInfo = areas_instead + doc_text_bytes;
    return;
  }
  // The areas are read where the executable holds them, as a DOS program reads its own data:
  // nothing is copied, and of their 100 KB only the pages the viewer reads come into memory
  // (from the file, the object's pages having been set aside). The few fields the viewer
  // changes change a private copy of their page.
  // The address is passed through a volatile so that no read through it can be traced back to
  // the object's initial contents.
  uint8_t* volatile laundered = docview_embedded_document.bytes;
  uint8_t* const object = laundered;
  document.DocText = object + embedded_text_at;
  document.DocInfo = object + embedded_info_at;
}
