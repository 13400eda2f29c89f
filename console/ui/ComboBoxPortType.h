// The port type box of the port dialog: the type names of the installed modules (the special types only
// with the console computer's TrovanelMonEnableSpecialPorts), sorted as the sorted box shows them, the
// type id as item data. A stored type the box does not offer stays as an extra entry, so an edited port
// keeps its type.
#pragma once

#include "console/ui/ComboModel.h"

#include <wx/choice.h>

class CComboBoxPortType : public wxChoice {
 public:
  using wxChoice::wxChoice;

  // The type selected when offered; with keepStored, a type not offered is added and selected.
  static CComboModel Entries(int portType, BOOL thinInstalled, BOOL sInstalled, BOOL special, BOOL keepStored);
  // 999 when nothing is selected.
  static int SelectedPortType(const CComboModel& model) { return static_cast<int>(model.GetSelectedData(999)); }

  void Fill(int portType, BOOL thinInstalled, BOOL sInstalled, BOOL keepStored);
  int GetSelectedPortType() const { return SelectedPortType(CComboModel::ReadFrom(*this, GetSelection())); }
};
