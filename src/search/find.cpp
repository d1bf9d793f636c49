// Find and repeat: owns the search state (the text, its upper-cased key, the scope, the line
// after the last match, the row it is shown on) and the F / R commands: the two questions, the
// scan over the range with its progress display and Esc poll every 80 lines, the placement of
// the found line and the marking of the matched characters as the page shows them.
#include "search/find.h"

#include "charset/line_format.h"
#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "search/scan.h"
#include "viewer/display/display.h"

SearchState search;
void reset_search() { search = SearchState{}; }

namespace {

constexpr uint8_t cr = carriage_return;
constexpr uint8_t tab = tab_byte;
constexpr uint8_t tilde = tilde_byte;
constexpr int max_text = 80;
constexpr int progress_every_lines = 80;
constexpr int failure_pause_ms = 1500;

constexpr std::string_view scope_question = " <G>lobal or <L>ocal search? ";
constexpr std::string_view searching_banner = " Searching (    ) ";
constexpr int progress_column = 13;  // the first blank between the brackets of the banner

// DocText bytes as the document store reads them: a carriage return past the area.
inline uint8_t text_byte(const uint8_t* text, uint32_t pos) { return pos < doc_text_bytes ? text[pos] : cr; }

int bottom_row() { return viewer.ScreenRows; }

}  // namespace

uint8_t TagLength(std::string_view line) {
  if (line.size() < 2 || line[0] != '[' || line[1] != 'X') return 0;
  const size_t close = line.find(']', 3);
  // A tag without its "]" takes the whole line; 255 is the most a byte can tell, and no line
  // is longer than 255 characters.
  size_t n = close == std::string_view::npos ? line.size() + 1 : close + 1;
  if (n < 4) n = 4;
  if (n > 255) n = 255;
  return uint8_t(n);
}

// Walks the line's bytes exactly as DrawLine lays them out (literal marker, prefix hiding,
// margin, the sideways skip, colour switches and tildes taking no column, letter groups that
// do not fit left out, tabs clipped at the edge, the stop past column 80, both scroll markers),
// keeping alongside the position that each byte's characters have in DecodeLine's plain text.
void match_columns(int line, int first, int count, int* columns) {
  for (int i = 0; i < count; ++i) columns[i] = 0;
  if (line < 1 || line > LineCount() || count <= 0) return;
  const int lo = first - 1;  // 0-based plain positions lo .. hi - 1 are wanted
  const int hi = lo + count;
  // Plain positions p .. p + n - 1 appear on columns col .. col + n - 1.
  auto shown = [&](int p, int n, int col) {
    for (int i = 0; i < n; ++i) {
      const int q = p + i;
      const int c = col + i;
      if (q >= lo && q < hi && c >= 1 && c <= 80) columns[q - lo] = c;
    }
  };

  const uint8_t* text = document.DocText;
  uint32_t pos = LineStarts(line);
  const bool compressed = Compressed() != 0;
  const bool literal = compressed && text_byte(text, pos) == 0x01;
  if (literal) ++pos;
  const uint8_t kind = text_byte(text, pos);
  const bool run = kind == attr_run_marker || kind == run_marker;
  // A literal marker before a run marker: the page draws runs where DecodeLine reads literal
  // text, so no character of the plain text is on screen as itself.
  if (literal && run) return;
  const bool groups = compressed && !literal;
  if (run) {
    ClassifyLine(pos);  // ReadRun reads the attribute field by the line's kind
    ++pos;
  }

  // Width and plain-text length of one byte of an ordinary or literal line.
  auto byte_width = [&](uint8_t b) -> int {
    if (b == tab) return int(tab_width);
    if (groups && in_code_set(b)) return word_for(b).length;
    if (in_control_set(b) || b == tilde) return 0;
    return 1;
  };
  auto byte_plain = [&](uint8_t b) -> int {
    if (b == tab) return int(tab_width);
    if (groups && in_code_set(b)) return word_for(b).length;
    if (in_control_set(b)) return 0;
    return 1;
  };

  int p = 0;  // plain position of the next byte's first character
  if (!run) {
    if (text_byte(text, pos) == '-' && text_byte(text, pos + 1) == 'C' && text_byte(text, pos + 2) == '-') {
      pos += 3;
      p += 3;
    } else if (text_byte(text, pos) == '[' && text_byte(text, pos + 1) == 'X') {
      pos += 2;
      p += 2;
      for (;;) {
        const uint8_t b = text_byte(text, pos);
        if (b == cr) break;
        ++pos;
        p += byte_plain(b);
        if (b == ']') break;
      }
    }
  }

  const int margin = LeftMargin();
  const int offset = viewer.HorizOffset;
  int column;
  bool ended = false;
  if (offset == 0) {
    column = run ? 1 : margin + 1;
  } else {
    int width = run ? 0 : margin;
    int last_p = p, last_width = 0;  // the last skipped step: its plain start and its width
    bool last_was_tab = false;
    while (text_byte(text, pos) != cr && width <= offset) {
      last_p = p;
      if (run) {
        ReadRun(pos);
        last_width = line_kind.RunCount;
        width += last_width;
        p += last_width;
      } else {
        const uint8_t b = text_byte(text, pos);
        ++pos;
        last_width = byte_width(b);
        last_was_tab = b == tab;
        width += last_width;
        p += byte_plain(b);
      }
    }
    if (width <= offset) {
      ended = true;  // the whole line lies left of the window
      column = 1;
    } else {
      column = width - offset + 1;
      // The step that crosses the left edge: a run's tail and a tab's tail stay visible as
      // their own cells; a letter group that does not start inside the window is not drawn.
      const int tail = column - 1;
      if (run || last_was_tab) shown(last_p + last_width - tail, tail, 1);
    }
  }

  while (!ended) {
    const uint8_t b = text_byte(text, pos);
    if (b == cr) break;
    if (run) {
      ReadRun(pos);
      const int n = line_kind.RunCount;
      if (column <= 80) {
        const int drawn = n < 81 - column ? n : 81 - column;
        shown(p, drawn, column);
        column += drawn;
      }
      p += n;
      continue;
    }
    ++pos;
    if (in_control_set(b)) continue;
    if (b == tab) {
      const int drawn = column <= 73 ? 8 : (column <= 80 ? 81 - column : 0);
      shown(p, drawn, column);
      column += 8;
      p += 8;
    } else if (groups && in_code_set(b)) {
      const int n = word_for(b).length;
      if (column + n - 1 <= 80) {
        shown(p, n, column);
        column += n;
      }
      p += n;
    } else if (b == tilde) {
      ++p;
      if (column > 80) break;
    } else {
      if (column > 80) break;
      shown(p, 1, column);
      ++column;
      ++p;
    }
  }
  const bool more_marker = !ended && column > 80 && text_byte(text, pos) != cr;
  for (int i = 0; i < count; ++i) {
    if (more_marker && columns[i] == 80) columns[i] = 0;
    if (offset > 0 && columns[i] == 1) columns[i] = 0;
  }
}

void ShowSearchFailure() {
  std::string_view message;
  if (!search.repeat) {
    message = search.SearchGlobal ? "- Global search unsuccessful -" : "- Local search unsuccessful -";
  } else {
    message = search.SearchGlobal ? "- Repeat (global) search unsuccessful -"
                                  : "- Repeat (local) search unsuccessful -";
  }
  WriteCentred(1, 80, bottom_row(), 14, 0, message);
}

namespace {

// The text and scope questions of F; false when the search is not to run.
bool ask_text_and_scope() {
  std::string answer = AskString("Text to find: ", search.SearchText);
  if (answer.size() > size_t(max_text)) answer.resize(max_text);
  search.SearchText = answer;
  search.EnterRepeats = prompts.LastExitKey != key_esc;
  if (prompts.LastExitKey == key_esc) {
    DrawStatusRows();
    return false;
  }
  search.SearchKey = UpperCase(search.SearchText);

  std::string question(scope_question);
  question += search.SearchGlobal ? "G " : "L ";
  const uint8_t letter = choose_letter(question, "GL", true, true);
  if (letter == key_esc) {
    prompts.LastExitKey = key_esc;
  } else {
    search.SearchGlobal = letter == 'G';
  }

  if (search.SearchGlobal) {
    viewer.RangeFirst = 1;
    viewer.RangeLast = LineCount();
  } else {
    viewer.RangeFirst = SectionStart();
    viewer.RangeLast = SectionEnd();
  }
  if (prompts.LastExitKey == key_esc) {
    ClearLineKind();
    DrawStatusRows();
    return false;
  }
  return true;
}

void show_progress(int n) {
  const int first = viewer.RangeFirst;
  int span = int(viewer.RangeLast) - first + 1;
  if (span < 1) span = 1;
  long percent = rounded_percent(n - first, span);
  // A repeat may start before the range (line 0 before any match, or a range that an output
  // command moved): those lines count as 0%.
  if (percent < 0) percent = 0;
  // The same figure again needs no writing: the row shows it already.
  if (percent == search.shown_percent) return;
  search.shown_percent = int(percent);
  PutString(progress_column, bottom_row(), viewer.PromptAttr, FormatNumber(percent, 3) + "%");
}

void place_and_mark(int match_line, int m) {
  const int n = match_line + 1;
  search.LastMatch = uint16_t(n);
  if (n > 11) {
    viewer.CurrentLine = uint16_t(n - 11);
    viewer.TopLine = uint16_t(viewer.CurrentLine - 1);
    search.MatchRow = 12;
  } else {
    viewer.CurrentLine = 1;
    viewer.TopLine = 0;
    search.MatchRow = uint16_t(n);
  }
  DrawPage();

  const int length = search.SearchText.size() < size_t(max_text) ? int(search.SearchText.size()) : max_text;
  int columns[max_text];
  match_columns(match_line, m, length, columns);
  for (int i = 0; i < length; ++i) {
    const int x = columns[i];
    if (x == 0) continue;
    const char ch = char(CharAt(x, search.MatchRow));
    PutString(x, search.MatchRow, viewer.MatchAttr, std::string_view(&ch, 1));
  }
  ClearLineKind();
  DrawStatusRows();
}

}  // namespace

void FindText(bool repeat) {
  search.repeat = repeat;
  prompts.LastExitKey = 0;
  if (!repeat && !ask_text_and_scope()) return;

  PutString(1, bottom_row(), viewer.PromptAttr, searching_banner);
  search.shown_percent = -1;
  prepare_search(search.SearchKey);
  const char* const line_text = search.line_upper.data();

  const std::string_view key = search.SearchKey;
  const int last = viewer.RangeLast;
  const int first_line = repeat ? search.LastMatch : viewer.RangeFirst;
  // Lines before `candidate` have been found unable to hold the key; between candidates the
  // scan steps from one progress point to the next, which is all those lines do.
  int candidate = first_line;
  int n = first_line;
  int m = 0;
  {
    const BottomRowInUse banner_shown;
    while (n <= last) {
      if (!(repeat && n == first_line) && n % progress_every_lines == 0) {
        if (KeyWaiting()) {
          const uint8_t k = GetKey();
          if (k == key_esc && !input.ExtendedKey) {
            DrawStatusRows();
            DrawPage();
            return;
          }
        }
        show_progress(n);
      }
      if (n >= candidate) {
        m = find_key(line_text, decode_line_upper(n), key);
        if (m > 0) break;
        candidate = next_line_that_may_hold_key(n + 1, last);
      }
      const int next_progress = (n / progress_every_lines + 1) * progress_every_lines;
      n = candidate < next_progress ? candidate : next_progress;
    }
  }

  if (m > 0) {
    place_and_mark(n, m);
    return;
  }
  PutString(1, bottom_row(), viewer.NormalAttr, CharString(' ', 80));
  ShowSearchFailure();
  Pause(failure_pause_ms);
  ClearLineKind();
  DrawStatusRows();
}
