/*
 * Pairs each reader's text with its id and selects by id, so the translated text never matters.
 */
#include "console/ui/ComboBoxReader.h"

#include "console/config/ConsoleMessages.h"

namespace {

constexpr int kMsgSpecific = 21;

}  // namespace

CComboModel CComboBoxReader::Entries(WORD language, int current) {
  CComboModel model;
  model.Add("PDF Auto.", kReaderAuto);
  model.Add(CConsoleMessages::GetConsoleMessageText(language, 0, kMsgSpecific), kReaderSpecific);
  int selection = model.FindData(current);
  if (selection == -1) selection = model.Add(FormatString("%d", current), current);
  model.Select(selection);
  return model;
}

void CComboBoxReader::SelectReader(int reader) {
  int index = CComboModel::ReadFrom(*this, GetSelection()).FindData(reader);
  // Passing -1 on would clear the selection, as the toolkit takes it for "none".
  if (index != -1) SetSelection(index);
}
