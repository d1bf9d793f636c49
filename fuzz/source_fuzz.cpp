// Fuzz target: docpack's source reader on arbitrary bytes. A source it takes must give areas
// that read back, extract to a source that builds, and build again to the very same areas.
// Anything else traps, as does any memory fault under ASan and UBSan.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docpack/source/extract.h"
#include "docpack/source/source.h"
#include "fuzz_check.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  PackedDocument doc;
  SourceProblem problem;
  if (!parse_source(source, "fuzz.dvs", doc, problem)) {
    FUZZ_CHECK(!problem.message.empty());
    return 0;
  }
  DocumentAreas areas;
  write_areas(doc, areas);
  PackedDocument back;
  std::string why;
  FUZZ_CHECK(read_areas(areas, back, why));
  std::string extracted;
  std::vector<std::string> warnings;
  FUZZ_CHECK(extract_buildable_source(back, extracted, warnings, why));
  FUZZ_CHECK(warnings.empty());
  PackedDocument again;
  FUZZ_CHECK(parse_source(extracted, "extracted.dvs", again, problem));
  DocumentAreas second;
  write_areas(again, second);
  FUZZ_CHECK(second.text == areas.text && second.info == areas.info);
  return 0;
}
