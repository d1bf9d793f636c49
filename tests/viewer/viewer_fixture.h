// The viewer on a fresh emulated PC: the units started as the program's entry code starts them,
// a test document loaded, and the viewer run until the queued keys run out or the program ends.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "output/send.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "search/find.h"
#include "support/pc_test.h"
#include "support/screen_units.h"
#include "support/test_doc.h"
#include "viewer/display/display.h"
#include "viewer/viewer.h"

// How a run of the viewer ended.
struct RunEnd {
  enum Kind { waiting_for_key, returned, exited } kind = waiting_for_key;
  int exit_code = -1;
};

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  void start(AdapterKind adapter = AdapterKind::vga, int rows = 25) {
    start_screen_units(adapter, rows);
    rows_ = rows;
    waits_.clear();
    machine.on_starved = [this] {
      if (waits_.empty()) throw KeysExhausted{};
      auto step = std::move(waits_.front());
      waits_.pop_front();
      step.first();
      push_text(step.second);
    };
  }

  // The next time the program waits for a key with none queued, `check` looks at the screen
  // and then `then` is typed; steps queue up in order. Without a step left, the run stops.
  void at_wait(std::function<void()> check, const std::string& then) {
    waits_.emplace_back(std::move(check), then);
  }

  // The whole program from InitViewer on.
  RunEnd run_viewer(const TestDoc& doc) {
    load_test_doc(doc);
    return run([] { ViewerMain(); });
  }
  // The key loop again, on the state the last run left.
  RunEnd resume() {
    return run([] { KeyLoop(); });
  }

  template <typename F>
  RunEnd run(F body) {
    RunEnd end;
    try {
      body();
      end.kind = RunEnd::returned;
    } catch (const KeysExhausted&) {
      end.kind = RunEnd::waiting_for_key;
    } catch (const ProgramExited& e) {
      end.kind = RunEnd::exited;
      end.exit_code = e.code;
    }
    return end;
  }

  // The viewer's drawing state without running InitViewer: scheme 0, the document's margin.
  void prepare_drawing(const TestDoc& doc) {
    load_test_doc(doc);
    InitScreen();
    ApplyColourScheme(0);
    viewer.MarginText = std::string(doc.left_margin, ' ');
  }

  std::string screen() const { return dump_screen(rows_); }

  int rows_ = 25;
  std::deque<std::pair<std::function<void()>, std::string>> waits_;
};

inline std::string repeat(int n, char c) { return std::string(size_t(n), c); }
