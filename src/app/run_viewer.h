// What docview does once its host has set the PC up, the same on every host: the units started
// in their order (the screen toolkit, key input, the swap unit), the embedded document loaded,
// the viewer run. Ends the program through EndProgram.
#pragma once

// `document_loaded`, when given, runs once the document is in memory (a host that shows its
// title elsewhere reads it there).
[[noreturn]] void run_viewer(void (*document_loaded)() = nullptr);
