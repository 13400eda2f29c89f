// The compression level box of the monitor page: the compressor's default (-1), then levels 0 to 9.
#pragma once

#include "console/ui/ComboModel.h"

#include <wx/choice.h>

class CComboBoxCompressionLevel : public wxChoice {
 public:
  using wxChoice::wxChoice;

  // The level as item data; a stored level the list lacks stays as an extra entry.
  static CComboModel Entries(WORD language, int current);
  static int SelectedLevel(const CComboModel& model) { return static_cast<int>(model.GetSelectedData(-1)); }

  void Fill(WORD language, int current) { Entries(language, current).ShowIn(*this); }
  int GetSelectedLevel() const { return SelectedLevel(CComboModel::ReadFrom(*this, GetSelection())); }
};
