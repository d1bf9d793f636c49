// Placeholder: run-program tags and the launcher land here.
#include "launch/tags.h"
void SelectRunTag() {}
