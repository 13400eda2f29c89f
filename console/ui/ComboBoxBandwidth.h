// The bandwidth limit box of the client options: "unlimited" (0) then the usual limits in Kbit/s.
#pragma once

#include "console/ui/ComboModel.h"

#include <wx/choice.h>

class CComboBoxBandwidth : public wxChoice {
 public:
  using wxChoice::wxChoice;

  // The limit as item data; a stored limit the list lacks stays as an extra entry, so it is saved unchanged.
  static CComboModel Entries(WORD language, int current);
  static int SelectedBandwidth(const CComboModel& model) { return static_cast<int>(model.GetSelectedData(0)); }

  void Fill(WORD language, int current) { Entries(language, current).ShowIn(*this); }
  int GetSelectedBandwidth() const { return SelectedBandwidth(CComboModel::ReadFrom(*this, GetSelection())); }
};
