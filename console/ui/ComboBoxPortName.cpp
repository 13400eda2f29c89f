/*
 * Turns port records into sorted display texts and maps the chosen entry back to its record by
 * index. Fill stores the records in m_ports and builds the entries from that array, which the
 * getters then read, so entries and records must change together.
 */
#include "console/ui/ComboBoxPortName.h"

#include "console/ui/ComboModel.h"
#include "productcommon/common/PrinterConfig.h"

CString CComboBoxPortName::EntryText(const TPort& port) {
  CString text = port.PortName;
  if (!port.RemotePrinter.IsEmpty()) text += " " + port.RemotePrinter;
  // A port P1 that is not dynamic, with host srv and description Lab, reads "P1 (srv/Lab) {type}";
  // with the description alone it reads "P1 (Lab) {type}".
  if (!port.DynamicIdentifier.IsEmpty() || !port.RemoteHost.IsEmpty() || !port.Description.IsEmpty()) {
    text += " (";
    text += port.DynamicHosting ? port.DynamicIdentifier : port.RemoteHost;
    if (!port.Description.IsEmpty()) text += (port.RemoteHost.IsEmpty() ? "" : "/") + port.Description;
    text += ")";
  }
  // Another monitor's port (the first run's file) under the name its service gave it, "Local Port".
  text += " {" + (port.PortTypeName.IsEmpty() ? CPortConfig::GetPortTypeName(port.PortType) : port.PortTypeName) + "}";
  if (port.Archived) text += " - Archived";
  return text;
}

CComboModel CComboBoxPortName::Entries(const CPortArray& ports, const CString& current, BOOL* direct) {
  CComboModel model;
  for (INT_PTR i = 0; i < ports.GetSize(); ++i) model.Add(EntryText(ports[i]), i);
  model.Sort();
  // The caller may pass null for direct; it is FALSE when no port has the current name.
  if (direct) *direct = FALSE;
  for (INT_PTR i = 0; i < ports.GetSize(); ++i) {
    if (ports[i].PortName != current) continue;
    // Sorting has moved the entries, so the position is looked up by record index. With a repeated
    // name the last record wins.
    model.Select(model.FindData(i));
    if (direct) *direct = ports[i].PortType == 9 || ports[i].PortType == 10;
  }
  return model;
}

const TPort* CComboBoxPortName::SelectedPort(const CComboModel& model, const CPortArray& ports) {
  INT_PTR index = model.GetSelectedData(-1);
  return index >= 0 && index < ports.GetSize() ? &ports[index] : nullptr;
}

BOOL CComboBoxPortName::Fill(const CPortArray& ports, const CString& current) {
  // The item data indexes this array, and Selected returns a pointer into it, which must not be
  // kept across another Fill.
  m_ports.Copy(ports);
  BOOL direct = FALSE;
  Entries(m_ports, current, &direct).ShowIn(*this);
  return direct;
}

const TPort* CComboBoxPortName::Selected() const {
  return SelectedPort(CComboModel::ReadFrom(*this, GetSelection()), m_ports);
}

CString CComboBoxPortName::GetSelectedPortName() const {
  const TPort* port = Selected();
  return port ? port->PortName : CString();
}

int CComboBoxPortName::GetSelectedPortType() const {
  const TPort* port = Selected();
  return port ? port->PortType : PORT_TYPE_NONE;
}
