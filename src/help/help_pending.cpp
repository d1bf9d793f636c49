// Placeholder: the help viewer lands here.
#include "help/help.h"
void ShowHelp() {}
