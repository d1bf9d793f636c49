// The units' start after the host's, and the hand-over to the viewer.
#include "run_viewer.h"

#include "dialogs/key_input.h"
#include "doc/document.h"
#include "launch/launcher.h"
#include "launch/swap.h"
#include "platform/pc/dos.h"
#include "screen/video.h"
#include "viewer/viewer.h"

void run_viewer(void (*document_loaded)()) {
  // The screen toolkit and key input.
  InitVideo();
  InitWindows();
  InitInput();

  // The swap unit puts its exit handler in front of the one it finds; then the launcher's
  // three routine hooks are filled with its routines and UseEms is set.
  init_swap_unit();
  install_launch_hooks();

  load_document();
  if (document_loaded) document_loaded();
  ViewerMain();
  EndProgram(0);
}
