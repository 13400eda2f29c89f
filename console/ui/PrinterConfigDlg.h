// The printer configuration dialog (dialog 143): a new printer, or an existing one, of the
// administered print service: name, product port, driver, local printer name, the direct-printing
// flags, comment and location. OnInitDialog reads the printer, the monitor's ports and the drivers
// from the service; OnOK sends addPrinter or setPrinterConfig. The logic runs without a display;
// DoModal shows it in a CPrinterConfigWindow bound to this object.
//
// The port's type is the one of the service's own port records (the port box keeps each entry's
// record), and an existing printer whose configuration could not be read cannot be sent: its empty
// fields would replace the printer's. Fields the dialog does not show (the remote host) go back as read.
#pragma once

#include "console/ui/ComboModel.h"
#include "console/ui/ControlTexts.h"
#include "console/ui/ServerLink.h"
#include "platform/Array.h"

#define IDD_PRINTER_CONFIG 143
#define IDC_PRINTER_NAME_LABEL 1117
#define IDC_PRINTER_NAME 1118
#define IDC_PRINTER_LOCAL_LABEL 1121
#define IDC_PRINTER_LOCAL_NAME 1122
#define IDC_PRINTER_PORT_LABEL 1123
#define IDC_PRINTER_PORT 1124
#define IDC_PRINTER_DRIVER_LABEL 1126
#define IDC_PRINTER_DRIVER 1127
#define IDC_PRINTER_COMMENT_LABEL 1128
#define IDC_PRINTER_COMMENT 1129
#define IDC_PRINTER_LOCATION_LABEL 1130
#define IDC_PRINTER_LOCATION 1131
#define IDC_PRINTER_DIRECT 1166
#define IDC_PRINTER_NET_USB 1332

// The enable rules of the dialog's controls.
struct TPrinterControls {
  BOOL localName = FALSE;  // label 1121 and edit 1122 enabled (and the name then required)
  BOOL direct = FALSE;     // 1166
  BOOL netUsb = FALSE;     // 1332
  int localLabel = 108;    // message of label 1121
  BOOL ok = FALSE;
};

class CPrinterConfigDlg {
 public:
  // For an existing printer its name; empty for a new one.
  CPrinterConfigDlg(const TServerLink& link, const CString& printerName, wxWindow* parent = nullptr);

  // Connects, reads the printer (when named), the ports and the drivers, fills the fields; TRUE.
  BOOL OnInitDialog();
  // The controls' states from the fields.
  void UpdateControls();
  // Another port chosen: direct printing back to its initial state, or on for a direct port.
  void OnPortSelChange();
  // TRUE when the printer was added or changed (the dialog ends); FALSE keeps it open.
  BOOL OnOK();

  WORD GetLanguage() const { return m_link.language; }
  CString GetCaption() const;
  static const TControlText* Texts(size_t& count);
  const TPrinterControls& GetControls() const { return m_controls; }
  BOOL IsReadFailed() const { return m_readFailed; }

  // The fields, as the window exchanges them.
  CString m_printerName;
  CString m_localPrinterName;
  CString m_comment;
  CString m_location;
  BOOL m_directPrinting = FALSE;
  BOOL m_directNetUSB = FALSE;
  CComboModel m_portBox;
  CComboModel m_driverBox;

  const CString& GetFormerPrinterName() const { return m_formerPrinterName; }
  const CPortArray& GetPorts() const { return m_ports; }
  // The selected port's type in the service's records; 0 when none is selected.
  int GetSelectedPortType() const;

  // wxID_OK (m_printerName then holds the name sent) or wxID_CANCEL.
  int DoModal();

 private:
  BOOL ReadFromService(CTrovanelSockZ& sock, CPrinterConfig& printer);
  // A printer on a port of another monitor (a file port) keeps it as an entry of its own: the box lists
  // the product monitor's ports only, and neither a blank port nor a disabled OK is what an edit needs.
  void KeepPrinterPort(const CPrinterConfig& printer);
  CString SelectedPortName() const;
  CString SelectedDriver() const;

  TServerLink m_link;
  wxWindow* m_parent;
  CString m_formerPrinterName;
  CString m_remoteHost;
  BOOL m_initialDirectPrinting = FALSE;
  BOOL m_readFailed = FALSE;
  CPortArray m_ports;
  CStringArray m_drivers;
  TPrinterControls m_controls;
};
