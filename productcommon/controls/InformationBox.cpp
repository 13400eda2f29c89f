#include "productcommon/controls/InformationBox.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

void ShowInformationBox(wxWindow* parent, const CString& text) {
  wxGenericMessageDialog box(parent, wxString::FromUTF8(text.GetString()), "Information", wxOK | wxICON_INFORMATION);
  box.ShowModal();
}
