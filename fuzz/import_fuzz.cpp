// Fuzz target: arbitrary bytes as Markdown or as plain text, imported and read into a document.
// Whatever the input, the import must give a source that the source reader takes, unless the
// document breaks a limit or the import refuses it whole with a reason; and a document that fits
// must come back from its areas through --extract's source to the same areas. Under ASan and
// UBSan any memory fault ends the run.
//
// Input layout:
//   [0]   bit 0: plain text (else Markdown); bit 1: --wrap; bit 2: sections at levels 1-3;
//         bit 3: text sections at lines that start with a digit; bits 4-7: the left margin / 4
//   rest  the input file
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "docpack/encode/encode.h"
#include "docpack/import/import.h"
#include "docpack/source/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  const uint8_t mode = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  ImportOptions options;
  options.wrap = (mode & 2) != 0;
  if (mode & 4) options.section_levels = {1, 2, 3};
  if (mode & 8) options.sections = "^[0-9]";
  options.left_margin = std::to_string((mode >> 4) * 4);
  const InputForm form = (mode & 1) ? InputForm::text : InputForm::markdown;

  ImportedSource made;
  if (form == InputForm::text)
    import_text(input, "fuzz.txt", options, made);
  else
    import_markdown(input, "fuzz.md", options, made);
  // An input refused whole (nested too deep, tables too large) says why, and makes no source.
  if (made.refused) {
    if (made.errors.empty() || !made.source.empty()) std::abort();
    return 0;
  }
  PackedDocument doc;
  std::vector<SourceProblem> problems;
  if (!parse_source(made.source, "made.dvs", doc, problems)) {
    // Only the limits of the areas (or an empty document) may refuse what an import made.
    for (const SourceProblem& p : problems)
      if (p.message.find("more than the") == std::string::npos &&
          p.message.find("no lines") == std::string::npos &&
          p.message.find("no lines before") == std::string::npos)
        std::abort();
    return 0;
  }
  DocumentAreas areas, again;
  write_areas(doc, areas);
  PackedDocument read;
  std::string problem;
  if (!read_areas(areas, read, problem)) std::abort();
  std::vector<std::string> warnings;
  const std::string source = extract_source(read, warnings);
  PackedDocument rebuilt;
  SourceProblem where;
  if (!parse_source(source, "extracted.dvs", rebuilt, where)) std::abort();
  write_areas(rebuilt, again);
  if (areas.text != again.text || areas.info != again.info) std::abort();
  return 0;
}
