// The mapped drive box of the client options (editable): the mount points of this machine's network
// file systems (cifs, smb3, nfs), as /proc/self/mounts lists them.
#pragma once

#include "console/ui/ComboModel.h"

#include <wx/combobox.h>

class CComboBoxDrive : public wxComboBox {
 public:
  using wxComboBox::wxComboBox;

  // The mount points of the network file systems of a mounts table, in its order.
  static std::vector<CString> NetworkDrives(const CString& mounts);
  // The drive equal to the current text (without regard to case) is selected; a stored text the list
  // lacks stays as an extra entry; an empty one selects nothing.
  static CComboModel Entries(const std::vector<CString>& drives, const CString& current);

  void Fill(const CString& current);
};
