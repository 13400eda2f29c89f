// One entry of the ports bandwidth table (dialog 160, "Bandwidth settings"): label, subnet, mask and
// the bandwidth in Kb/s. OK needs a label and a subnet; the bandwidth must be an unsigned number. A
// field holding a separator of the table's text (';' between entries, '=' after the label, '/' between
// the other fields) is refused: it would split the entry or join it with the next one.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/dialog.h>

class wxTextCtrl;

#define IDD_PORT_BANDWIDTH_SETTINGS 160

class CPortBandwidthSettingsDlg : public wxDialog {
 public:
  CPortBandwidthSettingsDlg(wxWindow* parent, WORD language);

  CString m_label, m_subnet, m_mask;
  DWORD m_maxBandwidth = 0;

  static BOOL IsOkEnabled(const CString& label, const CString& subnet);
  // "" when the entry can be stored, else the reason shown.
  static CString CheckEntry(const CString& label, const CString& subnet, const CString& mask,
                            const CString& bandwidth, DWORD& value);

  int ShowModal() override;

 private:
  void OnEditChange();
  void OnOK();

  WORD m_language;
  wxTextCtrl* m_edits[4] = {};
};
