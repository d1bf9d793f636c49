// The help viewer: the first screenful of HELP.DOC in a framed panel.
#pragma once

void ShowHelp();

// Looks for HELP.DOC: in the current directory, then along the path, then in the data
// directory of the program's installation; sets HelpPath (full name), HelpFound, and the
// built-in help text when no file was found.
void look_up_help_file();
