// A catalogue text at level 0 in the language as the toolkit's string, a ":" appended on request: the
// servers window and its dialogs fetch every label this way.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "console/ui/ControlTexts.h"

inline wxString ConsoleText(WORD language, int message, BOOL colon = FALSE) {
  return WxText(ControlText(language, {0, message, colon}));
}
