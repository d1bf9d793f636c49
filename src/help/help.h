// The help viewer: the first screenful of HELP.DOC in a framed panel.
#pragma once

void ShowHelp();
