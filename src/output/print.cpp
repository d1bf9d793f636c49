// Printing: the P command. Asks for the printer language, the range, the page length and the
// two page options, then sends the range to LPT1 with a numbered header on every page, the
// emphasis bytes as the printer's bold, italic and underline codes, optional plain stand-ins
// for the box-drawing characters, page breaks on "~" and form feeds, and a filled last page.
#include "output/print.h"

#include <charconv>

#include "charset/line_format.h"
#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "screen/video.h"
#include "viewer/display/display.h"

namespace {

constexpr std::string_view printer_question =
    " <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E ";
constexpr std::string_view line_end = "\r\n";
constexpr char form_feed = 12;
constexpr int header_lines = 6;
constexpr int page_margin_lines = 12;  // header and bottom margin together
constexpr int default_page_length = 66;
constexpr size_t max_page_length_answer = 8;

constexpr uint8_t corner_chars[] = {191, 187, 218, 201, 192, 200, 217, 188, 197, 206, 204, 185, 195, 180};

bool is_corner(uint8_t ch) {
  for (const uint8_t c : corner_chars)
    if (c == ch) return true;
  return false;
}

int bottom_row() { return viewer.ScreenRows; }

// A decimal integer with an optional sign, nothing else; false for anything that is not one or
// does not fit a 16-bit signed number.
bool parse_page_length(const std::string& text, int16_t& value) {
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  if (b == e || (b != text.data() && *b == '-')) return false;
  int v = 0;
  const auto [end, ec] = std::from_chars(b, e, v);
  if (ec != std::errc{} || end != e || v < -32768 || v > 32767) return false;
  value = int16_t(v);
  return true;
}

// The new-page steps: the next page's number, the optional continue question, its header.
// False when the reader stopped printing.
bool start_next_page() {
  ++output.PageNumber;
  if (output.PauseEachPage) {
    AskYesNo("Continue with next page", output.ContinuePrinting);
    if (!output.ContinuePrinting) {
      output.print_stopped = true;
      return false;
    }
    ShowPrintingBanner();
  }
  PrintPageHeader();
  output.LinesOnPage = 0;
  return true;
}

void page_break() {
  printer_send(std::string_view(&form_feed, 1));
  start_next_page();
}

void send_page_length_code() {
  const std::string& code = output.PageLengthCode;
  if (output.LaserPrinter) {
    std::string s = code.substr(0, code.size() - 1);
    s += FormatNumber(output.PageLength, 1);
    s += code.back();
    PrintString(s);
  } else {
    std::string s = code;
    s += char(uint8_t(output.PageLength));
    PrintString(s);
  }
}

// The questions before printing; false when the reader cancelled.
bool ask_print_settings() {
  const uint8_t letter = choose_letter(printer_question, "HE", true, false);
  if (letter == key_esc) return false;
  output.LaserPrinter = letter == 'H';
  SetPrinterCodes();
  for (;;) {
    ChooseRange();
    if (prompts.LastExitKey == key_esc) return false;
    std::string answer = AskString("Printing page length: ", FormatNumber(output.PageLength, 1));
    if (prompts.LastExitKey == key_esc) return false;
    if (answer.size() > max_page_length_answer) answer.resize(max_page_length_answer);
    int16_t value = 0;
    if (!parse_page_length(answer, value)) {
      output.PageLength = default_page_length;
      continue;
    }
    output.PageLength = value;
    if (value > 12 && value < 200) break;
  }
  DrawStatusRows();
  AskYesNo("Pause after each page", output.PauseEachPage);
  AskYesNo("Use alternative line drawing characters", output.AltLineChars);
  return true;
}

// LPT1's status byte from the BIOS printer service (int 17h 02h).
uint8_t printer_status_byte() {
  RegisterRecord r;
  r.set_ah(0x02);
  r.dx = 0;
  CallInterrupt(0x17, r);
  return r.ah();
}

// Not busy, selected, not out of paper, no I/O error.
bool status_ready(uint8_t status) { return (status & 0xB8) == 0x90; }

// Busy with the job, and nothing wrong with the printer (no I/O error, paper there).
bool status_busy(uint8_t status) { return (status & 0x80) == 0 && (status & 0x28) == 0; }

void report_printer_not_ready() {
  ConsoleOut("\a");
  PressAnyKey("Printer not ready");
  DrawStatusRows();
}

// The print command has sent its last byte. As on a PC, it waits while the printer is busy
// taking them (Esc gives up, and what the printer has not taken is cancelled), then reads the
// status once more: a printer that failed on the job is reported as one that is not ready.
// False when nothing was reported.
bool finish_print_job() {
  end_printer_job();
  uint8_t status = printer_status_byte();
  while (status_busy(status)) {
    if (KeyWaiting()) {
      const uint8_t k = GetKey();
      if (k == key_esc && !input.ExtendedKey) {
        cancel_printer_job();
        return false;
      }
    }
    status = printer_status_byte();
  }
  if (status_ready(status)) return false;
  report_printer_not_ready();
  return true;
}

}  // namespace

// Each byte goes into the job; the job's outcome is read from the printer's status at its end.
void printer_send(std::string_view bytes) { PrinterOut(bytes); }

bool PrinterReady() { return status_ready(printer_status_byte()); }

void SetPrinterCodes() {
  output.PageLength = default_page_length;
  const PrinterCodes& c = output.LaserPrinter ? laser_codes : dot_matrix_codes;
  output.BoldOn = c.BoldOn;
  output.BoldOff = c.BoldOff;
  output.ItalicOn = c.ItalicOn;
  output.ItalicOff = c.ItalicOff;
  output.UnderlineOn = c.UnderlineOn;
  output.UnderlineOff = c.UnderlineOff;
  output.PageLengthCode = c.PageLengthCode;
}

void PrintPageHeader() {
  std::string s = FormatNumber(output.PageNumber, 73);
  s += '.';
  for (int i = 0; i < header_lines; ++i) s += line_end;
  printer_send(s);
}

void ShowPrintingBanner() { PutString(1, bottom_row(), MakeAttr(14, 1), printing_banner); }

void PrintString(std::string_view code) { printer_send(code); }

void PrintChar(uint8_t ch, int n) {
  const bool alt = output.AltLineChars;
  switch (ch) {
    case highlight_on[1]: PrintString(output.BoldOn); return;
    case highlight_off[1]: PrintString(output.BoldOff); return;
    case highlight_on[2]: PrintString(output.ItalicOn); return;
    case highlight_off[2]: PrintString(output.ItalicOff); return;
    case highlight_on[3]: PrintString(output.UnderlineOn); return;
    case highlight_off[3]: PrintString(output.UnderlineOff); return;
    case carriage_return: printer_send(line_end); return;
    case form_feed_byte: page_break(); return;
    case tilde_byte: {
      // A "~" before the first section or on a page that has only just begun breaks nothing.
      // Without sections the table holds no first entry to compare with.
      const bool before_first_section = SectionCount() > 0 && n + 1 == SectionStarts(1);
      if (!before_first_section && output.LinesOnPage != 0) page_break();
      return;
    }
    default: break;
  }
  char c = char(ch);
  if (alt) {
    if (ch == 196 || ch == 205)
      c = '-';
    else if (ch == 179 || ch == 186)
      c = '|';
    else if (is_corner(ch))
      c = '+';
  }
  printer_send(std::string_view(&c, 1));
}

void PrintDocument() {
  output.PauseEachPage = false;
  output.print_stopped = false;
  if (!PrinterReady()) {
    report_printer_not_ready();
    return;
  }
  if (!ask_print_settings()) return;

  ShowPrintingBanner();
  const BottomRowInUse banner_shown;
  send_page_length_code();
  output.LinesOnPage = 0;
  output.PageNumber = 1;
  PrintPageHeader();

  for (int n = viewer.RangeFirst; n <= viewer.RangeLast; ++n) {
    if (KeyWaiting()) {
      const uint8_t k = GetKey();
      if (k == key_esc && !input.ExtendedKey) {
        cancel_printer_job();
        DrawStatusRows();
        return;
      }
    }
    if (output.LinesOnPage == output.PageLength - page_margin_lines) {
      if (output.LaserPrinter) {
        for (int i = 0; i < header_lines; ++i) printer_send(line_end);
      } else {
        printer_send(std::string_view(&form_feed, 1));
      }
      if (!start_next_page()) {
        finish_print_job();  // the pages printed so far are the job
        return;
      }
    }
    if (!make_output_line(n, output.line)) continue;
    for (const char c : output.line) {
      PrintChar(uint8_t(c), n);
      if (output.print_stopped) {
        finish_print_job();
        return;
      }
    }
    PrintChar(13, n);
    ++output.LinesOnPage;
  }

  const int fill = output.PageLength - header_lines - output.LinesOnPage;
  for (int i = 0; i < fill; ++i) printer_send(line_end);
  if (!finish_print_job()) DrawStatusRows();
}
