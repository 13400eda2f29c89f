/*
 * Holds the state and rules of adding or changing a printer, apart from the window that shows
 * them. OnInitDialog reads the printer, ports and drivers over one connection and fills the
 * fields; UpdateControls derives from them which controls apply and whether OK is allowed; OnOK
 * checks that again and sends. m_formerPrinterName separates the two uses: empty means add,
 * otherwise it names the printer to change. DoModal runs the window on this object.
 */
#include "console/ui/PrinterConfigDlg.h"

#include <wx/defs.h>

#include <iterator>

#include "console/config/ConsoleMessages.h"
#include "console/ui/ComboBoxPortName.h"
#include "console/ui/ComboBoxPrinterDrivers.h"
#include "console/ui/PrinterConfigWindow.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

constexpr int kMsgCaption = 290;
constexpr int kMsgAddFailed = 296;
constexpr int kMsgChangeFailed = 299;
constexpr int kMsgLocalName = 108;
constexpr int kMsgHostOrDevice = 113;

// The port types of the product's monitor that the rules name.
constexpr int kTypeMapping = 3;
constexpr int kTypeThinDirect = 9;
constexpr int kTypeThinMappingDirect = 10;

const TControlText kTexts[] = {
    {IDC_DIALOG_CANCEL, 5, FALSE},
    {IDC_DIALOG_OK, 4, FALSE},
    {IDC_PRINTER_NAME_LABEL, 107, TRUE},
    {IDC_PRINTER_LOCAL_LABEL, kMsgLocalName, TRUE},
    {IDC_PRINTER_NET_USB, 114, FALSE},
    {IDC_PRINTER_PORT_LABEL, 89, TRUE},
    {IDC_PRINTER_DIRECT, 112, FALSE},
    {IDC_PRINTER_DRIVER_LABEL, 111, TRUE},
    {IDC_PRINTER_COMMENT_LABEL, 109, TRUE},
    {IDC_PRINTER_LOCATION_LABEL, 110, TRUE},
};

BOOL IsDirectPort(int type) { return type == kTypeThinDirect || type == kTypeThinMappingDirect; }

}  // namespace

CPrinterConfigDlg::CPrinterConfigDlg(const TServerLink& link, const CString& printerName, wxWindow* parent)
    : m_printerName(printerName), m_link(link), m_parent(parent) {}

const TControlText* CPrinterConfigDlg::Texts(size_t& count) {
  count = std::size(kTexts);
  return kTexts;
}

CString CPrinterConfigDlg::GetCaption() const {
  return CConsoleMessages::Format(m_link.language, kMsgCaption,
                                  m_printerName.IsEmpty() ? "New printer" : m_printerName.GetString());
}

BOOL CPrinterConfigDlg::OnInitDialog() {
  CTrovanelSockZ sock;
  if (!m_link.Connect(sock)) {
    // The box was shown; an existing printer whose fields stay empty must not be sent.
    m_readFailed = !m_printerName.IsEmpty();
    UpdateControls();
    return TRUE;
  }
  CPrinterConfig printer;
  BOOL read = ReadFromService(sock, printer);
  sock.Close();
  if (!read) {
    m_readFailed = TRUE;
    UpdateControls();
    return TRUE;
  }
  m_localPrinterName = printer.GetLocalPrinterName();
  m_comment = printer.GetComment();
  m_location = printer.GetLocation();
  m_remoteHost = printer.GetRemoteHost();
  m_driverBox = CComboBoxPrinterDrivers::Entries(m_drivers, printer.GetDriverName());
  // Must run before the port box is filled, so that the printer's own port is among its entries.
  KeepPrinterPort(printer);
  BOOL direct = FALSE;
  m_portBox = CComboBoxPortName::Entries(m_ports, printer.GetPortName(), &direct);
  // Either the printer's flag or the one set by Entries turns this on. It is kept twice:
  // OnPortSelChange forces the first for direct port types and goes back to the second for others.
  m_directPrinting = m_initialDirectPrinting = printer.IsDirectPrinting() || direct;
  m_directNetUSB = printer.IsDirectNetUSB();
  // Set only after a successful read and before any edit, so a rename is sent against the name the
  // service knows: former "A", new "B".
  m_formerPrinterName = m_printerName;
  UpdateControls();
  return TRUE;
}

// The printer (when named), then the ports and drivers; a failed list leaves its box empty.
BOOL CPrinterConfigDlg::ReadFromService(CTrovanelSockZ& sock, CPrinterConfig& printer) {
  if (!m_printerName.IsEmpty() && !sock.GetPrinterConfig(m_printerName, printer)) {
    m_link.Box(FormatString("Unable to read printer config (%s)", sock.GetLastError().GetString()),
               wxOK | wxICON_ERROR);
    return FALSE;
  }
  if (!sock.EnumPorts(m_ports, TROVANEL_MONITOR_NAME)) m_ports.RemoveAll();
  if (!sock.EnumPrinterDrivers(m_drivers)) m_drivers.RemoveAll();
  return TRUE;
}

// Adds the printer's current port when the list lacks it, for example after the listing failed;
// without it the box could not offer the port the printer already uses.
void CPrinterConfigDlg::KeepPrinterPort(const CPrinterConfig& printer) {
  if (printer.GetPortName().IsEmpty()) return;
  for (INT_PTR i = 0; i < m_ports.GetSize(); ++i) {
    if (m_ports[i].PortName == printer.GetPortName()) return;
  }
  TPort port;
  port.PortName = printer.GetPortName();
  port.PortType = printer.GetPortType();
  port.PortTypeName = printer.GetPortTypeText();
  m_ports.Add(port);
}

// 0 stands for no selection and matches none of the types tested in UpdateControls.
int CPrinterConfigDlg::GetSelectedPortType() const {
  const TPort* port = CComboBoxPortName::SelectedPort(m_portBox, m_ports);
  return port ? port->PortType : 0;
}

CString CPrinterConfigDlg::SelectedPortName() const {
  const TPort* port = CComboBoxPortName::SelectedPort(m_portBox, m_ports);
  return port ? port->PortName : CString();
}

CString CPrinterConfigDlg::SelectedDriver() const {
  CString driver;
  m_driverBox.GetSelectedText(driver);
  return driver;
}

void CPrinterConfigDlg::UpdateControls() {
  int type = GetSelectedPortType();
  // Type 9 needs the local name field only when net USB is set: then localName is TRUE and the
  // label is message 113; without it localName is FALSE and the label goes back to 108.
  BOOL hostOrDevice = type == kTypeThinDirect && m_directNetUSB;
  m_controls.localName = type == kTypeMapping || type == kTypeThinMappingDirect || hostOrDevice;
  m_controls.direct = type == 4 || type == 5 || type == 21;
  m_controls.netUsb = type == kTypeThinDirect;
  m_controls.localLabel = hostOrDevice ? kMsgHostOrDevice : kMsgLocalName;
  // The local name counts only when its field applies, so type 4 passes with it empty, while type
  // 3 does not.
  m_controls.ok = !m_readFailed && !m_printerName.IsEmpty() && !SelectedDriver().IsEmpty() &&
                  !SelectedPortName().IsEmpty() && (!m_controls.localName || !m_localPrinterName.IsEmpty());
}

void CPrinterConfigDlg::OnPortSelChange() {
  // Starting from FALSE, choosing type 9 gives TRUE and then type 4 gives FALSE again, the value
  // from opening; a setting changed in between is replaced.
  m_directPrinting = IsDirectPort(GetSelectedPortType()) ? TRUE : m_initialDirectPrinting;
  UpdateControls();
}

BOOL CPrinterConfigDlg::OnOK() {
  UpdateControls();
  if (!m_controls.ok) return FALSE;
  CTrovanelSockZ sock;
  if (!m_link.Connect(sock)) return FALSE;
  BOOL sent;
  if (m_formerPrinterName.IsEmpty()) {
    sent = sock.AddPrinter(m_printerName, m_localPrinterName, "", SelectedPortName(), SelectedDriver(), "",
                           m_directPrinting, m_directNetUSB, m_location, m_comment);
  } else {
    sent = sock.SetPrinterConfig(m_formerPrinterName, m_printerName, m_localPrinterName, m_remoteHost,
                                 SelectedPortName(), SelectedDriver(), m_directPrinting, m_directNetUSB, m_comment,
                                 m_location);
  }
  // Taken before Close, so that closing cannot alter the message shown below.
  CString error = sock.GetLastError();
  sock.Close();
  if (sent) return TRUE;
  if (m_formerPrinterName.IsEmpty()) {
    m_link.Box(CConsoleMessages::Format(m_link.language, kMsgAddFailed, error.GetString()), wxOK | wxICON_ERROR);
  } else {
    m_link.Box(CConsoleMessages::Format(m_link.language, kMsgChangeFailed, m_formerPrinterName.GetString(),
                                        error.GetString()),
               wxOK | wxICON_ERROR);
  }
  return FALSE;
}

int CPrinterConfigDlg::DoModal() {
  // The window exists only for this call, while the fields live on in this object.
  CPrinterConfigWindow window(m_parent, *this);
  return window.ShowModal();
}
