/*
 * Lists levels -1 to 9 as catalogue text plus the number, so that levels sharing a text can still
 * be told apart.
 */
#include "console/ui/ComboBoxCompressionLevel.h"

#include "console/config/ConsoleMessages.h"

namespace {

// The catalogue text of a level: default, none, fastest, the middle levels, best.
int LevelMessage(int level) {
  switch (level) {
    case -1: return 136;
    case 0: return 137;
    case 1: return 138;
    case 9: return 140;
    // Levels 2 to 8 share this text, and so does a stored level outside the list.
    default: return 139;
  }
}

CString LevelText(WORD language, int level) {
  return FormatString("%s (%d)", CConsoleMessages::GetConsoleMessageText(language, 0, LevelMessage(level)).GetString(),
                      level);
}

}  // namespace

CComboModel CComboBoxCompressionLevel::Entries(WORD language, int current) {
  CComboModel model;
  for (int level = -1; level <= 9; ++level) model.Add(LevelText(language, level), level);
  int selection = model.FindData(current);
  // A stored 12 goes to index 11, after the eleven regular levels.
  if (selection == -1) selection = model.Add(LevelText(language, current), current);
  model.Select(selection);
  return model;
}
