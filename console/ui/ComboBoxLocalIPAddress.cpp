/*
 * Offers the two fixed addresses and the machine's own, then sets the stored address as text,
 * whether or not it is listed.
 */
#include "console/ui/ComboBoxLocalIPAddress.h"

#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/net/Sock.h"

CComboModel CComboBoxLocalIPAddress::Entries(const CString& current, const CString& localAddress) {
  CStringArrayEx items("0.0.0.0,127.0.0.1," + localAddress, ',');
  CComboModel model;
  for (INT_PTR i = 0; i < items.GetSize(); ++i) {
    int entry = model.Add(items[i]);
    if (items[i] == current && model.GetSelection() == -1) model.Select(entry);
  }
  return model;
}

void CComboBoxLocalIPAddress::Fill(const CString& current) {
  Entries(current, CSock::GetLocalHostAddress(-1)).ShowIn(*this);
  SetValue(wxString::FromUTF8(current.GetString()));
}
