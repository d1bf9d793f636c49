// Send to file: owns the output state, the range question (whole document, current section or
// current screen) that printing asks as well, the rule by which a document line becomes an
// output line, and the T command, which writes a range into a named text file.
#include "output/send.h"

#include <algorithm>

#include "charset/line_format.h"
#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "viewer/display/display.h"

OutputState output;
void reset_output() { output = OutputState{}; }

namespace {

constexpr size_t max_name = 80;
constexpr size_t max_line = 255;

constexpr std::string_view range_question =
    " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ";
constexpr std::string_view overwrite_question = " File already exists, Overwrite? (Y/N) Y ";

int bottom_row() { return viewer.ScreenRows; }

// The file-write failure: the file is closed with what reached it.
void report_write_error() {
  PressAnyKey("File write error");
  close_text(output.file);
  DrawStatusRows();
}

// Only a file takes the text: a name that cannot be created, or that is a directory or a
// device, gets this.
void report_cannot_create() {
  PressAnyKey("Cannot create " + output.LastFileName);
  DrawStatusRows();
}

}  // namespace

void ChooseRange() {
  console.ConsoleAttr = viewer.PromptAttr;
  CursorTo(1, bottom_row());
  PutString(1, bottom_row(), viewer.PromptAttr, CharString(' ', 80));
  uint8_t choice = choose_letter(range_question, "WSC", true, true);
  if (choice == key_esc) {
    prompts.LastExitKey = key_esc;
    return;
  }
  prompts.LastExitKey = 0;
  if (choice == 'S' && SectionCount() == 0) choice = 'W';
  switch (choice) {
    case 'W':
      viewer.RangeFirst = 1;
      viewer.RangeLast = LineCount();
      break;
    case 'S':
      viewer.RangeFirst = SectionStart();
      viewer.RangeLast = SectionEnd();
      break;
    default: {  // C: the lines on the text rows
      int last = viewer.TopLine + viewer.ScreenRows - 2;
      if (last > LineCount()) last = LineCount();
      viewer.RangeFirst = uint16_t(viewer.TopLine + 1);
      viewer.RangeLast = uint16_t(last);
      break;
    }
  }
}

bool make_output_line(int n, std::string& text) {
  const std::string decoded = DecodeLine(n, true);
  if (!line_kind.LineIsRun && decoded.size() >= 3 && decoded[0] == '-' && decoded[1] == 'C' &&
      decoded[2] == '-')
    return false;
  text.assign(viewer.MarginText);
  text.append(decoded, 0, max_line - std::min(text.size(), max_line));
  if (text.size() > max_line) text.resize(max_line);
  return true;
}

void file_text_of(const std::string& line, std::string& out) {
  out.resize(line.size());
  char* p = out.data();
  for (const char c : line) {
    switch (uint8_t(c)) {
      case highlight_on[1]:
      case highlight_on[2]:
      case highlight_on[3]: *p++ = '<'; break;
      case highlight_off[1]:
      case highlight_off[2]:
      case highlight_off[3]: *p++ = '>'; break;
      case form_feed_byte: *p++ = ' '; break;
      case tilde_byte: break;
      default: *p++ = c;
    }
  }
  out.resize(size_t(p - out.data()));
}

void SendToFile() {
  ChooseRange();
  if (prompts.LastExitKey == key_esc) return;

  std::string name = AskString("Filename to send to: ", output.LastFileName);
  if (name.size() > max_name) name.resize(max_name);
  output.LastFileName = name;
  if (prompts.LastExitKey == key_esc) {
    DrawStatusRows();
    return;
  }

  TextFile& f = output.file;
  f = TextFile{};
  assign_file(f, output.LastFileName);
  // The existence test reads the directory entry, not the file: a file that may only be
  // written is there too, and a FIFO or a device is never opened (an open could wait for ever).
  uint8_t attr = 0;
  text_file_attributes(f, attr);
  if (dos.FileResult == 0 && (attr & (dos_attr::directory | dos_attr::device))) {
    report_cannot_create();
    return;
  }
  if (dos.FileResult == 0) {
    NormalCursor();
    CursorTo(1, bottom_row());
    DrawStatusRows();
    const uint8_t answer = choose_letter(overwrite_question, "YN", true, false);
    if (answer != 'Y') return;
  }

  assign_file(f, output.LastFileName);
  rewrite_text(f);
  if (dos.FileResult != 0) {
    report_cannot_create();
    return;
  }
  set_text_buffer(f, output_file_buffer_bytes);
  std::string banner = " . . . sending text to " + UpperCase(output.LastFileName) + " ";
  // The banner stands on the bottom row and must not run on past its last column.
  if (banner.size() > 80) banner.resize(80);
  PutString(1, bottom_row(), viewer.PromptAttr, banner);

  for (int i = 0; i < 2; ++i) {
    write_line_end(f);
    if (dos.FileResult != 0) {
      report_write_error();
      return;
    }
  }

  {
    const BottomRowInUse banner_shown;
    for (int n = viewer.RangeFirst; n <= viewer.RangeLast; ++n) {
      if (!make_output_line(n, output.line)) continue;
      file_text_of(output.line, output.file_line);
      output.WriteFailed = false;
      if (!output.file_line.empty()) {
        write_text(f, output.file_line);
        output.WriteFailed = dos.FileResult != 0;
      }
      // After a failed write nothing more goes out, so the file keeps only whole writes.
      if (!output.WriteFailed) {
        write_line_end(f);
        output.WriteFailed = dos.FileResult != 0;
      }
      if (KeyWaiting()) {
        const uint8_t k = GetKey();
        if (k == key_esc && !input.ExtendedKey) {
          close_text(f);
          erase_file(f);
          DrawStatusRows();
          DrawPage();
          return;
        }
      }
      if (output.WriteFailed) {
        report_write_error();
        return;
      }
    }
  }

  close_text(f);
  // The last bytes reach the disk only as the file is closed; a failure there is a lost tail
  // of the document and is reported like any other failed write.
  const bool close_failed = dos.FileResult != 0;
  ClearLineKind();
  if (close_failed) PressAnyKey("File write error");
  DrawStatusRows();
}
