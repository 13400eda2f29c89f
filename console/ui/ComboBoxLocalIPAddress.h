// The listen address box of the service and mobile server pages: any address, the loopback address and
// the machine's own IPv4 address. Editable: an address the box does not offer stays as its text.
#pragma once

#include "console/ui/ComboModel.h"

#include <wx/combobox.h>

class CComboBoxLocalIPAddress : public wxComboBox {
 public:
  using wxComboBox::wxComboBox;

  // "0.0.0.0", "127.0.0.1" and the local address; the one equal to current (exact) selected.
  static CComboModel Entries(const CString& current, const CString& localAddress);

  // The entries, and the current address as the box's text.
  void Fill(const CString& current);
};
