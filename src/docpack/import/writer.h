// The common part of the importers: imported text as cells of CP437 bytes with a highlight,
// their wrapping to the screen, and the writer that collects settings, sections and lines and
// writes them out as a document source in which nothing reads as markup by accident.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docpack/import/import.h"

// One character of a text line: its CP437 byte and the highlight it is drawn in (0 normal,
// 1 to 3 the document's highlights). A cell of style hard_break ends the line there.
struct Cell {
  uint8_t byte = ' ';
  uint8_t style = 0;
};
using Cells = std::vector<Cell>;
constexpr uint8_t hard_break = 0xFF;
constexpr uint8_t strong_style = 1, emphasis_style = 2, code_style = 3;
constexpr uint8_t box_horizontal = 0xC4, box_vertical = 0xB3;  // "─", "│"
// Ends each piece of a word cut because it is wider than its line: "»".
constexpr uint8_t word_cut_mark = 0xAF;

// Columns that cells take on the screen, a tab as 8.
size_t cells_width(const Cells& cells);
Cells plain_cells(std::string_view cp437, uint8_t style = 0);
std::string cells_text(const Cells& cells);

// The characters of a document line that `cells` take: each column, and each highlight switch
// (the one that ends the last highlight too).
size_t stored_width(const Cells& cells);

// Greedy wrapping at blanks: the first line in `first_width` columns, the rest in `width`.
// Runs of blanks where a line breaks are dropped. A hard_break cell ends a line. No words: no
// lines.
//
// A web address (a word that holds "://" or starts with "www.") is never cut where it fits a
// line: one too wide for a whole line stays on the line it starts in, which may then grow to
// `long_width` characters as stored (as much of a document line as is left beside what the
// caller sets in front; the reader scrolls sideways), and one too long for that goes on in the
// next line after a "/", "?", "&" or "#". Any other word wider than the line is cut, each piece
// but the last ending in word_cut_mark.
std::vector<Cells> wrap_cells(const Cells& cells, size_t first_width, size_t width, size_t long_width);

// A table's row: each cell's text, whether it is the header row, and its input line.
struct TableRow {
  std::vector<Cells> cells;
  bool header = false;
  int line = 0;
};
// A table laid out: its lines, each with the input line it shows, and whether words were cut to
// keep it within a document line.
struct TableLines {
  std::vector<std::pair<Cells, int>> lines;
  bool words_cut = false;
};
// Lays out `rows` in box characters, each column aligned by `align` ('l', 'c' or 'r'; one for
// each column, and every row as many cells). A column is as wide as its content; a table wider
// than `room` has its widest columns narrowed, never below their longest word, and their cells
// wrap. A table that cannot fit so keeps its natural width (the reader scrolls sideways), narrowed
// in the same way only as far as `line_max` needs (the characters of a document line left beside
// what the caller sets in front); past that, words are cut. Rows of more than one line are set
// apart by rules.
TableLines layout_table(const std::vector<TableRow>& rows, const std::string& align, size_t room,
                        size_t line_max);

// `text` (CP437) cut to `max` characters at the end of a word, "..." marking the cut.
std::string cut_on_word(const std::string& text, size_t max);

struct ImportWriter {
  ImportWriter(const std::string& file_name, ImportedSource& into) : file(file_name), result(&into) {}

  std::string file;
  ImportedSource* result = nullptr;
  int left_margin = 0;
  int left_margin_line = 0;
  int width = 80;  // the columns that a text line has beside the margin

  // Settings, CP437; each with the input line it came from.
  std::string title;
  int title_line = 0;
  bool title_set = false;
  std::vector<std::pair<std::string, int>> headers, info;
  std::vector<std::pair<std::string, int>>
      raw_settings;                    // "@name value" lines, for the source reader to check
  bool warned_module_missing = false;  // the transliteration module's absence told (once)

  void warn(int line, int column, const std::string& message);
  void error(int line, int column, const std::string& message);

  // Appends `text` as cells of `style`; `line` and `column` (in characters) are where the text
  // starts in the input, for warnings. Tabs become blanks unless `keep_tabs`. A form feed
  // stays a form feed.
  void add_text(Cells& out, std::u32string_view text, uint8_t style, int line, int column,
                bool keep_tabs = false);
  std::string plain(std::u32string_view text, int line, int column);
  // The run of characters without a code page 437 form that starts at chars[at], in Latin
  // letters or by name (scripts.cpp), with a warning for transliterated letters and for what
  // stays "?". Returns the index after the run.
  size_t add_latin_run(Cells& out, std::u32string_view chars, size_t at, uint8_t style, int line, int column);

  void set_title(const std::string& cp437, int line);
  void add_header(const std::string& cp437, int line);
  void add_info(const std::string& cp437, int line);

  // A text line; lines longer than a document line may be are cut into pieces, with a warning.
  void text(const Cells& cells, int origin);
  void blank(int origin) { text({}, origin); }
  // Starts a section with `entry` (CP437; cut to fit the menu). False when the document has
  // room for no more sections.
  bool section(const std::string& entry, int origin);
  // Starts a section in front of every line written so far: text that came before the first
  // section gets a menu entry of its own. False as for section().
  bool section_in_front(const std::string& entry, int origin);
  void page(int origin);
  bool last_is_blank() const;
  size_t section_count() const { return sections_; }

  // The document source into `result`.
  void finish();

 private:
  struct Line {
    std::string source;
    int origin = 0;
  };
  bool section_at(size_t line_index, const std::string& entry, int origin);
  std::vector<Line> lines_;
  size_t sections_ = 0;
  bool last_blank_ = true;
};

// Settings as a file gives them (a Markdown file's front matter), UTF-8, with their lines.
struct Setting {
  std::string value;
  int line = 0;
};
struct DocumentSettings {
  std::optional<Setting> title, colour_scheme, left_margin, output_rights;
  std::vector<Setting> subtitles, info;
};
// The command line's settings in place of the file's own, into the writer; the left margin
// sets the writer's width. `default_margin` when neither gives one.
void apply_settings(ImportWriter& w, const DocumentSettings& from_file, const ImportOptions& options,
                    int default_margin);

// Decodes UTF-8 leniently: a malformed byte becomes U+FFFD, and `bad_column` gives the column of
// the first one (0 when there is none).
std::u32string decode_lenient(std::string_view bytes, int& bad_column);
