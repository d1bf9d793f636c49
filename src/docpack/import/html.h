// Raw HTML in Markdown, read as the project's page shows it: the HTML blocks of a container
// together with the Markdown between them, and the inline HTML of a paragraph together with its
// text, go to gumbo's HTML5 parser as one fragment, and its elements become the Markdown nodes
// that show the same (headings, paragraphs, code blocks, links, images, lists, tables), so that
// the Markdown renderer lays them out as its own. The Markdown between the tags stays as it was
// parsed, with its places in the file.
#pragma once

#include <cmark-gfm.h>

#include <functional>
#include <string>

struct HtmlContext {
  // A warning at a line and a byte column of the input.
  std::function<void(int line, int byte_column, const std::string& message)> warn;
  // Called when memory runs out; does not return.
  void (*out_of_memory)() = nullptr;
};

// Replaces the raw HTML under `document` (parsed with source positions) by Markdown nodes.
// HTML that nests too deep for the walk is left as it is, for the renderer to leave out.
void html_into_markdown(cmark_node* document, const HtmlContext& context);

// How a paragraph or heading made from HTML is set: `align="center"` and the like.
enum class BlockAlign { left, centre, right };
BlockAlign block_alignment(cmark_node* block);
