// The real marker bytes of the embedded areas, for docpack and the tests that look for them.
// Built at run time through volatile reads so that the compiler cannot put the real bytes into
// this file's caller as a constant: only the viewer's embedded object may hold them.
#include "doc/embedded_areas.h"

namespace {

AreaMarker uninvert(const AreaMarker& inverted) {
  const volatile uint8_t* from = inverted.data();
  AreaMarker marker{};
  for (size_t i = 0; i < area_marker_bytes; ++i) marker[i] = uint8_t(~from[i]);
  return marker;
}

}  // namespace

AreaMarker text_marker() { return uninvert(text_marker_inverted); }
AreaMarker info_marker() { return uninvert(info_marker_inverted); }
AreaMarker help_marker() { return uninvert(help_marker_inverted); }
AreaMarker opens_marker() { return uninvert(opens_marker_inverted); }
