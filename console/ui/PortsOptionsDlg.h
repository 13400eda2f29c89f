// The ports options (dialog 159): the ports bandwidth table of the sheet's server configuration
// (member TrovanelPortsBandwidthTable of its section "PPMonitor") as a list with add, edit and remove.
// It works on the sheet's configuration itself; OK writes the table back whole, Cancel leaves it as it
// was, and the service gets it with the sheet's next Apply.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "commonlibcpp/base/JSon.h"
#include "platform/Win32Types.h"

#include <wx/dialog.h>

class CListCtrlPortsBandwidth;

#define IDD_PORTS_OPTIONS 159

class CPortsOptionsDlg : public wxDialog {
 public:
  // config refers to the sheet's configuration (no copy).
  CPortsOptionsDlg(wxWindow* parent, WORD language, CJSon& config);

  // The table text of the configuration's "PPMonitor"; "" when there is none.
  static CString ReadTable(const CJSon& config);
  // The text set as the section's member (replaced only where the member exists).
  static void WriteTable(CJSon& config, const CString& text);

  CListCtrlPortsBandwidth& GetList() { return *m_list; }

 private:
  void UpdateButtons();
  void OnAdd();
  void OnEdit();
  void OnRemove();
  void OnOK();

  CJSon m_config;
  WORD m_language;
  CListCtrlPortsBandwidth* m_list;
};
