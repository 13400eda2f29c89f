// The parameters of a configuration export or import (dialog 169): the file path (edit 1295, a file
// chooser behind button 1296: a save dialog for an export, an open dialog for an import) and whether
// printers are left out (check box 1297). OK is enabled exactly while the path is not empty; whether
// the file can be read or written is the export's or import's to find.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include "console/ui/ClassLibrary.h"

#define IDD_EXPORT_CONFIG_PARAMETERS 169
#define IDC_EXPORT_PATH_TEXT 1294
#define IDC_EXPORT_PATH 1295
#define IDC_EXPORT_BROWSE 1296
#define IDC_EXPORT_EXCLUDE_PRINTERS 1297

#define EXPORT_CONFIG_MODE_EXPORT 0
#define EXPORT_CONFIG_MODE_IMPORT 1

class wxButton;
class wxCheckBox;
class wxTextCtrl;

class CExportConfigParametersDlg : public CDialog {
 public:
  // Mode 0 exports; any other value imports.
  CExportConfigParametersDlg(int mode, WORD language, wxWindow* parent);

  // IDOK or IDCANCEL.
  int DoModal();
  // The file chooser's answer taken as the path (button 1296 shows the chooser, then calls this).
  void OnFileChosen(const CString& path);

  CString m_path;
  BOOL m_excludePrinters = FALSE;

 private:
  BOOL IsExport() const { return m_mode == EXPORT_CONFIG_MODE_EXPORT; }
  void OnInitDialog();
  void DoDataExchange(bool save);
  void OnChangePath(wxCommandEvent& event);
  void OnBrowse(wxCommandEvent& event);
  void OnOK(wxCommandEvent& event);

  int m_mode;
  WORD m_language;
  wxTextCtrl* m_pathEdit;
  wxCheckBox* m_exclude;
  wxButton* m_ok;
};
