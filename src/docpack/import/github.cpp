// Alerts found in block quotes, and the footnotes' definitions of a parsed document.
#include "docpack/import/github.h"

#include <string>
#include <string_view>

namespace {

// Recognises alert quotes by their first line and collects footnote definitions, both on the
// parsed cmark tree. The quote is edited only once its line matches the table below, so a plain
// quote comes back unchanged.
struct Alert {
  std::string_view marker, label;
};
constexpr Alert alerts[] = {{"[!NOTE]", "Note"},
                            {"[!TIP]", "Tip"},
                            {"[!IMPORTANT]", "Important"},
                            {"[!WARNING]", "Warning"},
                            {"[!CAUTION]", "Caution"}};

}  // namespace

const char* take_alert_label(cmark_node* quote) {
  cmark_node* paragraph = cmark_node_first_child(quote);
  if (!paragraph || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH) return nullptr;
  // The marker is the first line, alone: the text up to the first break, in any case.
  std::string first_line;
  cmark_node* end = cmark_node_first_child(paragraph);
  // The parser can split "[!NOTE]" at its brackets into several text nodes, so they are joined
  // before comparing.
  for (; end && cmark_node_get_type(end) == CMARK_NODE_TEXT; end = cmark_node_next(end)) {
    const char* literal = cmark_node_get_literal(end);
    first_line += literal ? literal : "";
  }
  // Emphasis, a link or the like on the marker's line makes it an ordinary quote; a null `end`
  // means the paragraph is text alone.
  if (end && cmark_node_get_type(end) != CMARK_NODE_SOFTBREAK &&
      cmark_node_get_type(end) != CMARK_NODE_LINEBREAK)
    return nullptr;
  while (!first_line.empty() && (first_line.back() == ' ' || first_line.back() == '\t'))
    first_line.pop_back();
  for (char& c : first_line)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  for (const Alert& a : alerts) {
    if (first_line != a.marker) continue;
    // The break goes with the marker; without one, `after` is null and the whole paragraph is
    // emptied.
    cmark_node* after = end ? cmark_node_next(end) : nullptr;
    for (cmark_node* n = cmark_node_first_child(paragraph); n != after;) {
      cmark_node* next = cmark_node_next(n);
      cmark_node_free(n);
      n = next;
    }
    if (!cmark_node_first_child(paragraph)) cmark_node_free(paragraph);
    // Points into a string literal, so it is null-terminated and the caller must not free it.
    return a.label.data();
  }
  return nullptr;
}

std::vector<cmark_node*> footnote_definitions(cmark_node* document) {
  std::vector<cmark_node*> out;
  // Only the document's direct children are looked at; the tree still owns the nodes returned.
  for (cmark_node* n = cmark_node_first_child(document); n; n = cmark_node_next(n))
    if (cmark_node_get_type(n) == CMARK_NODE_FOOTNOTE_DEFINITION) out.push_back(n);
  return out;
}
