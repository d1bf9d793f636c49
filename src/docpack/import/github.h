// GitHub's own additions to Markdown that cmark-gfm leaves to its callers: alerts, the block
// quotes that start with a marker such as "[!NOTE]", shown as a labelled box; and the notes
// that its footnote option gathers at the document's end.
#pragma once

#include <cmark-gfm.h>

#include <vector>

// The label of an alert ("Note", "Tip", "Important", "Warning", "Caution") when the block quote
// `quote` is one, its marker line then taken out of it; null when it is none.
const char* take_alert_label(cmark_node* quote);

// The footnotes' definitions of a document parsed with CMARK_OPT_FOOTNOTES, in the order of
// their numbers (the first is note 1): the parser puts those referred to at the document's end.
std::vector<cmark_node*> footnote_definitions(cmark_node* document);
