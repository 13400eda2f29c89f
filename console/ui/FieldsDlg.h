// The base of the console's small edit dialogs: rows of a label and an edit bound to a text member,
// OK (wxID_OK) and Cancel below; the title and labels come from the catalogue in the caller's
// language when the dialog opens, and OK is enabled only while every required edit is not empty.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include "console/ui/ClassLibrary.h"

#include <vector>

class wxButton;
class wxFlexGridSizer;
class wxTextCtrl;

class CFieldsDlg : public CDialog {
 public:
  // IDOK or IDCANCEL; the members hold the edits' texts after wxID_OK.
  int DoModal();

  WORD m_language;

 protected:
  CFieldsDlg(wxWindow* parent, int id, const char* caption, WORD language, int titleMessage);
  // A row: label control and message (with a colon on request), the edit and its member.
  void AddField(int labelId, const char* defaultLabel, int message, BOOL colon, int editId, CString& value,
                BOOL required);
  // Once every row is added.
  void FinishLayout();

 private:
  struct TField {
    int labelId;
    int message;
    BOOL colon;
    wxTextCtrl* edit;
    CString* value;
    BOOL required;
  };

  void OnInitDialog();
  // Edits to members (save) or members to edits.
  void DoDataExchange(bool save);
  void UpdateOk();
  void OnChange(wxCommandEvent& event);
  void OnOK(wxCommandEvent& event);

  int m_titleMessage;
  std::vector<TField> m_fields;
  wxFlexGridSizer* m_grid;
  wxButton* m_ok;
};
