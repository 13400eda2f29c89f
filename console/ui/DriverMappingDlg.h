// The driver mapping dialog (dialog 158): one workstation driver name and the server driver that
// replaces it. OK is enabled only while both names are set and neither holds a separator of the
// mappings text ('!', '^'). The logic runs without a display; DoModal shows it in a
// CDriverMappingWindow bound to this object.
#pragma once

#include "console/ui/ControlTexts.h"

#define IDD_DRIVER_MAPPING 158
#define IDC_MAPPING_WORKSTATION_LABEL 1213
#define IDC_MAPPING_WORKSTATION 1214
#define IDC_MAPPING_SERVER_LABEL 1215
#define IDC_MAPPING_SERVER 1218

class CDriverMappingDlg {
 public:
  explicit CDriverMappingDlg(wxWindow* parent = nullptr) : m_parent(parent) {}

  void SetLanguage(WORD language) { m_language = language; }
  WORD GetLanguage() const { return m_language; }
  void SetWorkstationDriver(const CString& name) { m_workstationDriver = name; }
  void SetServerDriver(const CString& name) { m_serverDriver = name; }
  const CString& GetWorkstationDriver() const { return m_workstationDriver; }
  const CString& GetServerDriver() const { return m_serverDriver; }

  // Caption in the language; the OK state evaluated.
  BOOL OnInitDialog();
  // TRUE when OK is to be enabled.
  BOOL UpdateOkButton();
  BOOL IsOkEnabled() const { return m_okEnabled; }
  CString GetCaption() const;
  static const TControlText* Texts(size_t& count);

  // wxID_OK (the names then hold what was typed) or wxID_CANCEL.
  int DoModal();

 private:
  wxWindow* m_parent;
  WORD m_language = 9;
  CString m_workstationDriver;
  CString m_serverDriver;
  BOOL m_okEnabled = FALSE;
};
