// The properties of one server of the servers tree (dialog 168): label edit 1270 and host edit 1272
// ("host[:port]"); OK is enabled only while both are not empty. The caller sets the two texts (empty
// for a new server) before DoModal and reads them after wxID_OK.
#pragma once

#include "console/ui/FieldsDlg.h"

#define IDD_SERVER_PROPERTIES 168
#define IDC_SERVER_LABEL_TEXT 1269
#define IDC_SERVER_LABEL 1270
#define IDC_SERVER_HOST_TEXT 1271
#define IDC_SERVER_HOST 1272

class CServerPropertiesDlg : public CFieldsDlg {
 public:
  CServerPropertiesDlg(wxWindow* parent, WORD language);

  CString m_label;
  CString m_host;
};
