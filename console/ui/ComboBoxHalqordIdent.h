// The dynamic identifier box of the port dialog: the direct-print identifiers the print service received
// without a port for them (its TrovanelSvcHalqordUnknownIdent), each with the address of the host that
// sent it. An entry's item data is the index of its record. Editable: the text is the port's identifier.
#pragma once

#include "console/ui/ComboModel.h"
#include "productcommon/common/HalqordEntries.h"

#include <wx/combobox.h>

class CPSTrovanelAdm;

class CComboBoxHalqordIdent : public wxComboBox {
 public:
  using wxComboBox::wxComboBox;

  // One entry a record, in order, the record's index as item data.
  static CComboModel Entries(const CHalqordEntries& entries);
  // The address of the selected entry's record; "" when none is selected.
  static CString SelectedAddress(const CComboModel& model, const CHalqordEntries& entries);

  // The service's list (TrovanelSvcHalqordUnknownIdent) read through the sheet's connection; nothing
  // added when the connection fails (the sheet showed it) or the value cannot be read.
  void Fill(CPSTrovanelAdm& sheet);
  // The records of the text appended to the list, and every record of the list shown.
  void FillFromText(LPCTSTR text);
  CString GetSelectedAddress() const;
  CHalqordEntries& GetEntries() { return m_entries; }

 private:
  CHalqordEntries m_entries;
};
