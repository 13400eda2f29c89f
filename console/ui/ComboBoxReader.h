// The PDF reader box (client options and the tray's settings): automatic (89) or a specific program (99).
#pragma once

#include "console/ui/ComboModel.h"

#include <wx/choice.h>

class CComboBoxReader : public wxChoice {
 public:
  using wxChoice::wxChoice;

  static constexpr int kReaderAuto = 89;
  static constexpr int kReaderSpecific = 99;

  // The reader id as item data; a stored id the table lacks stays as an extra entry.
  static CComboModel Entries(WORD language, int current);
  static int SelectedReader(const CComboModel& model) {
    return static_cast<int>(model.GetSelectedData(kReaderAuto));
  }

  void Fill(WORD language, int current) { Entries(language, current).ShowIn(*this); }
  int GetSelectedReader() const { return SelectedReader(CComboModel::ReadFrom(*this, GetSelection())); }
  // The selection stays as it was when no entry has the id.
  void SelectReader(int reader);
};
