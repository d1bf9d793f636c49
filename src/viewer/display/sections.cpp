// Which section holds the current line, and where that section begins and ends. A line before
// the first section counts, for its range, as part of section 1 while CurrentSection stays 0.
#include "doc/document.h"
#include "viewer/display/display.h"

uint16_t SectionStart() {
  const int count = SectionCount();
  if (count > 0 && viewer.CurrentLine < SectionStarts(1)) {
    viewer.CurrentSection = 0;
    return SectionStarts(1);
  }
  viewer.CurrentSection = uint16_t(count);
  for (int k = 1; k <= count - 1; ++k) {
    if (SectionStarts(k) <= viewer.CurrentLine && viewer.CurrentLine < SectionStarts(k + 1)) {
      viewer.CurrentSection = uint16_t(k);
      return SectionStarts(k);
    }
  }
  return count > 0 ? SectionStarts(count) : 1;
}

uint16_t SectionEnd() {
  const int count = SectionCount();
  if (count > 0 && viewer.CurrentLine < SectionStarts(1))
    return count > 1 ? uint16_t(SectionStarts(2) - 1) : LineCount();
  for (int k = 1; k <= count - 1; ++k)
    if (SectionStarts(k + 1) > viewer.CurrentLine) return uint16_t(SectionStarts(k + 1) - 1);
  return LineCount();
}
