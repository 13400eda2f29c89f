// One print server of the user program's print servers list (dialog 156): host edit 1174 (one
// "host[:port]" or a comma-separated list with backups), label edit 1175 and the associated subnet
// 1179, which may stay empty; OK is enabled only while host and label are not empty.
#pragma once

#include "console/ui/FieldsDlg.h"

#define IDD_TROVANELS_CONFIG 156
#define IDC_TROVANELS_HOST 1174
#define IDC_TROVANELS_LABEL 1175
#define IDC_TROVANELS_LABEL_TEXT 1176
#define IDC_TROVANELS_HOST_TEXT 1177
#define IDC_TROVANELS_SUBNET_TEXT 1178
#define IDC_TROVANELS_SUBNET 1179

class CTrovanelSConfigDlg : public CFieldsDlg {
 public:
  CTrovanelSConfigDlg(wxWindow* parent, WORD language);

  CString m_host;
  CString m_label;
  CString m_subnet;
};
