// The client compatibility level box: "1", "2", "3"; 3 when nothing is selected.
#pragma once

#include "console/ui/ComboModel.h"

#include <wx/choice.h>

class CComboBoxClientCompatibility : public wxChoice {
 public:
  using wxChoice::wxChoice;

  // A stored level the list lacks stays as an extra entry.
  static CComboModel Entries(int current);
  static int SelectedCompatibility(const CComboModel& model) { return static_cast<int>(model.GetSelectedData(3)); }

  void Fill(int current) { Entries(current).ShowIn(*this); }
  int GetSelectedCompatibility() const {
    return SelectedCompatibility(CComboModel::ReadFrom(*this, GetSelection()));
  }
};
