/*
 * Offers levels 1 to 3 with the level as item data; a stored 5 is appended at index 3 and
 * selected.
 */
#include "console/ui/ComboBoxClientCompatibility.h"

CComboModel CComboBoxClientCompatibility::Entries(int current) {
  CComboModel model;
  for (int level = 1; level <= 3; ++level) model.Add(FormatString("%d", level), level);
  int selection = model.FindData(current);
  if (selection == -1) selection = model.Add(FormatString("%d", current), current);
  model.Select(selection);
  return model;
}
