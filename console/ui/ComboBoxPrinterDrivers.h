// The driver box of the printer dialog: the service's printer drivers, sorted as the sorted box shows
// them. A current driver the service does not list stays as an extra entry, so it is saved unchanged.
#pragma once

#include "console/ui/ComboModel.h"
#include "platform/Array.h"

#include <wx/choice.h>

class CComboBoxPrinterDrivers : public wxChoice {
 public:
  using wxChoice::wxChoice;

  // The current driver selected (without regard to case).
  static CComboModel Entries(const CStringArray& drivers, const CString& current);

  void Fill(const CStringArray& drivers, const CString& current) { Entries(drivers, current).ShowIn(*this); }
  // "" when nothing is selected.
  CString GetSelectedDriver() const;
};
