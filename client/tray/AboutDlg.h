// The tray program's about box (dialog 100): the version line, the maker's web site and contact
// address as links, the notice line and the picture; button 1 closes it.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/dialog.h>

#define IDC_ABOUT_NOTICE 1015
#define IDC_ABOUT_VERSION 1016
#define IDC_ABOUT_PICTURE 1018
#define IDC_ABOUT_CONTACT 1021
#define IDC_ABOUT_WEBSITE 1022

class CAboutDlg : public wxDialog {
 public:
  CAboutDlg(wxWindow* owner, LPCTSTR programName);

  // "<program> Version 4.7.0220".
  static CString GetVersionLine(LPCTSTR programName);

 private:
  CString m_version;
  CString m_notice;
  CString m_webSite;
  CString m_contact;
};
