/*
 * Builds the list as a model: the catalogue text with data 0, the fixed limits, then a stored
 * limit missing from them.
 */
#include "console/ui/ComboBoxBandwidth.h"

#include "console/config/ConsoleMessages.h"

namespace {

const int kBandwidths[] = {16, 32, 64, 128, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 8192};
constexpr int kMsgUnlimited = 26;

}  // namespace

CComboModel CComboBoxBandwidth::Entries(WORD language, int current) {
  CComboModel model;
  model.Add(CConsoleMessages::GetConsoleMessageText(language, 0, kMsgUnlimited), 0);
  for (int bandwidth : kBandwidths) model.Add(FormatString("%d", bandwidth), bandwidth);
  int selection = model.FindData(current);
  // A stored 100 becomes index 15, after the unlimited entry and the 14 limits.
  if (selection == -1) selection = model.Add(FormatString("%d", current), current);
  model.Select(selection);
  return model;
}
