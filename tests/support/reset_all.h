// Every state record of every subsystem back at its start: the machine and its memory, DOS
// (drives, handles, expanded memory, the printer and their testing records), the console and
// host output, the document and the decoder, video and windows, key input and prompts, the
// viewer, search, output, launch, tags and swap (help keeps none of its own). Each test
// program's main calls it before every test, so that a test sees the same state whatever ran
// before it; a fixture that starts again mid-test (another adapter, another height) calls it
// through reset_pc.
//
// The terminal's record is not among them: no unit test uses it (the terminal's tests work on
// screens, decoders and settings of their own).
#pragma once

#include "platform/pc/machine.h"

void reset_all(AdapterKind adapter = AdapterKind::vga, int rows = 25);
