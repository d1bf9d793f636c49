// The launcher: runs the program of a chosen tag line with the screen handed over to it, finds
// the program as written or along the path, runs it swapped out or plainly, reports the outcome
// in words and takes the screen back, in the viewer's row count. A program path or arguments
// that cannot reach the child whole are refused, never cut.
#include "launch/launcher.h"

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "launch/swap.h"
#include "launch/tags.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "viewer/display/display.h"

LaunchState launch;
void reset_launch() { launch = LaunchState{}; }

namespace {

constexpr uint8_t any_attribute = 0x3F;
constexpr int message_row = 10;
constexpr int message_fore = 14, message_back = 0;
// The launcher's copies of the name and the arguments live in the image as its locals would:
// two length-prefixed strings of at most 255 characters, handed to the kernel by far pointer.
constexpr uint32_t launch_strings_bytes = 512;
constexpr size_t launch_string_max_chars = 255;

uint8_t rows_from_bios() {
  const uint8_t count = peek_byte(bda_rows_minus_one);
  switch (count) {
    case 24: return 25;
    case 42: return 43;
    case 49: return 50;
    default: return count;
  }
}

// The caller keeps the text to launch_string_max_chars.
void put_length_prefixed(uint32_t linear, std::string_view text) {
  poke_byte(linear, uint8_t(text.size()));
  for (size_t i = 0; i < text.size(); ++i) poke_byte(linear + 1 + uint32_t(i), uint8_t(text[i]));
}

void show_failure(std::string_view program) {
  InitScreen();
  FillArea(1, 1, 80, viewer.ScreenRows, 7, 0, ' ');
  switch (launch.LaunchResult) {
    case dos_error::file_not_found:
      WriteCentred(1, 80, message_row, message_fore, message_back,
                   std::string(program) + std::string(not_found_text) + std::string(press_any_key_text));
      break;
    case dos_error::insufficient_memory:
      for (int i = 0; i < 4; ++i)
        WriteCentred(1, 80, message_row + i, message_fore, message_back, memory_message[i]);
      break;
    default:
      WriteCentred(
          1, 80, message_row, message_fore, message_back,
          std::string(cannot_execute_text) + std::string(program) + "   " + std::string(press_any_key_text));
      break;
  }
  GetKey();
}

}  // namespace

void PlainRun(std::string_view program, std::string_view arguments) {
  ExchangeVectors();
  RunChild(program, arguments);
  ExchangeVectors();
  launch.LaunchResult = dos.DosErrorCode;
}

void LaunchProgram(std::string program, std::string_view arguments, bool no_swap) {
  // An empty name is not looked up: the path search would otherwise offer any file called
  // ".com" or ".exe" along the path.
  if (program.empty()) {
    launch.LaunchResult = dos_error::file_not_found;
    return;
  }
  const bool no_dot = program.find('.') == std::string::npos;
  SearchRec rec;
  FindFirstFile(program, any_attribute, rec);
  if (dos.DosErrorCode != 0) {
    const std::string path_list = GetEnvValue("path");
    std::string found = SearchPath(program, path_list);
    if (found.empty() && no_dot) found = SearchPath(program + ".com", path_list);
    if (found.empty() && no_dot) found = SearchPath(program + ".exe", path_list);
    // The found path is kept whole, however long: cut, it would name another file.
    if (!found.empty()) program = ExpandFileName(found);
  }

  ChooseSwapPath();
  if (!no_swap && launch.PrepareSwapHook && launch.SwapAndRunHook && launch.ReleaseSwapHook) {
    const uint32_t strings = AllocBlock(launch_strings_bytes);
    const uint32_t program_at = far_to_linear(strings), arguments_at = program_at + 256;
    // A text the kernel's strings cannot hold whole is refused as the kernel refuses what its
    // loader request cannot hold; a plain run, when no medium is ready, takes it whole.
    const uint16_t refusal = program.size() > launch_string_max_chars     ? dos_error::path_not_found
                             : arguments.size() > launch_string_max_chars ? dos_error::invalid_data
                                                                          : dos_error::none;
    if (refusal == dos_error::none) {
      put_length_prefixed(program_at, program);
      put_length_prefixed(arguments_at, arguments);
    }
    const uint32_t top = heap_top_linear();
    const uint32_t heap_top = far_pointer(uint16_t(top >> 4), uint16_t(top & 0xF));
    if (launch.PrepareSwapHook(heap_top, swap.SwapPath)) {
      if (refusal != dos_error::none) {
        launch.LaunchResult = refusal;
      } else {
        ExchangeVectors();
        launch.LaunchResult = launch.SwapAndRunHook(
            strings, far_pointer(uint16_t(arguments_at >> 4), uint16_t(arguments_at & 0xF)));
        ExchangeVectors();
      }
      launch.ReleaseSwapHook();
      FreeBlock(strings, launch_strings_bytes);
      return;
    }
    FreeBlock(strings, launch_strings_bytes);
  }
  PlainRun(program, arguments);
}

void RunExecTag(std::string_view tag_line) {
  const uint8_t rows_before = viewer.ScreenRows;
  std::string program, arguments;
  ParseExecTag(tag_line, program, arguments);
  // DOS hands a child at most command_tail_max_chars of command tail; the run is refused here,
  // over the page, rather than run with arguments cut short.
  if (arguments.size() > command_tail_max_chars) {
    PressAnyKey(std::string(arguments_too_long_text) + std::to_string(command_tail_max_chars) +
                " characters");
    return;
  }

  Shutdown();
  ConsoleOut("Executing " + program + "\r\n");
  LaunchProgram(program, arguments, tags.NoSwap);

  if (launch.LaunchResult != 0) {
    show_failure(program);
  } else {
    HideCursor();
    if (!tags.SkipPause) {
      // The row above the bottom one as the child left the screen, so its output stays in view.
      int row = peek_byte(bda_rows_minus_one);
      if (row < 1) row = 24;
      WriteCentred(1, 80, row, message_fore, message_back, return_prompt_text);
      GetKey();
    }
    InitScreen();
    DrawStatusRows();
  }

  if (viewer.ScreenRows < rows_before && (rows_before == 43 || rows_before == 50)) {
    SetTextMode(uint16_t((console.ConsoleMode & 0xFF) + 256));
    viewer.ScreenRows = rows_from_bios();
    SetBrightBackgrounds(viewer.DisplayKind);
    HideCursor();
    DrawStatusRows();
  }
}

void install_launch_hooks() {
  launch.PrepareSwapHook = PrepareSwap;
  launch.SwapAndRunHook = SwapAndRun;
  launch.ReleaseSwapHook = ReleaseSwap;
  swap.UseEms = true;
}
