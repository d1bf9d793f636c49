// Key reading. GetKey is the one place where the program waits for a key.
#include "dialogs/key_input.h"

#include "dialogs/prompts.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "screen/video.h"

// Waits for keys and records in the shared input state whether the code returned is a plain
// character or a scan code, which callers must check before using it.
InputState input;

void reset_input() { input = InputState{}; }

uint8_t GetKey() {
  for (;;) {
    RegisterRecord r;
    CallInterrupt(0x28, r);
    if (KeyWaiting()) break;
    // Tested after KeyWaiting, so a waiting key goes before a resize.
    if (input.wake_on_resize && machine.resized) {
      input.ExtendedKey = true;
      return resize_wake_code;
    }
  }
  const uint8_t c = uint8_t(ReadKeyChar());
  if (c != 0) {
    input.ExtendedKey = false;
    return c;
  }
  // A first read of 0 announces an extended key; the second read gives its scan code.
  input.ExtendedKey = true;
  return uint8_t(ReadKeyChar());
}

std::string UpperCase(std::string_view text) {
  std::string s(text.substr(0, 255));
  for (char& c : s) c = char(upper_key(uint8_t(c)));
  return s;
}

void InitInput() {
  machine.on_resized = follow_resize_on_bottom_row;
  RegisterRecord r;
  r.ax = 0x0F00;
  CallInterrupt(0x10, r);
  input.MonoDisplay = r.al() == 7;
  console.ConsoleSnowCheck = !IsEgaVga();
}
