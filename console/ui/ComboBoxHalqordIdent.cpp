/*
 * Fetches the service's list of unknown identifiers over a temporary connection, parses it into
 * m_entries and shows one entry a record. The item data leads from the chosen entry back to its
 * record, and so to its address.
 */
#include "console/ui/ComboBoxHalqordIdent.h"

#include "commonlibcpp/log/LogFactory.h"
#include "console/ui/PSTrovanelAdm.h"
#include "productcommon/common/RemoteSettings.h"

CComboModel CComboBoxHalqordIdent::Entries(const CHalqordEntries& entries) {
  CComboModel model;
  for (INT_PTR i = 0; i < entries.GetSize(); ++i) model.Add(entries[i].Identifier, i);
  return model;
}

CString CComboBoxHalqordIdent::SelectedAddress(const CComboModel& model, const CHalqordEntries& entries) {
  // Text typed without choosing an entry leaves no selection; the -1 then fails the range check
  // and gives "".
  INT_PTR index = model.GetSelectedData(-1);
  return index >= 0 && index < entries.GetSize() ? entries[index].Address : CString();
}

void CComboBoxHalqordIdent::FillFromText(LPCTSTR text) {
  m_entries.Parse(text);
  // ShowIn clears the box, so the identifier already typed is kept here and put back afterwards.
  wxString value = GetValue();
  Entries(m_entries).ShowIn(*this);
  SetValue(value);
}

CString CComboBoxHalqordIdent::GetSelectedAddress() const {
  return SelectedAddress(CComboModel::ReadFrom(*this, GetSelection()), m_entries);
}

void CComboBoxHalqordIdent::Fill(CPSTrovanelAdm& sheet) {
  CTrovanelSockZ sock;
  sock.SetTimeout(60);
  if (!sheet.ConnectToServer(sock)) return;
  CString text;
  RemoteRegGetHKLMTrovanelSvcHalqordUnknownIdent(
      CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelAdm.PortConfig"), &sock, text);
  FillFromText(text);
  sheet.DisconnectFromServer(sock);
}
