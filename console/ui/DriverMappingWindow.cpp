#include "console/ui/DriverMappingWindow.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/DriverMappingDlg.h"

CDriverMappingWindow::CDriverMappingWindow(wxWindow* parent, CDriverMappingDlg& dialog)
    : wxDialog(parent, IDD_DRIVER_MAPPING, "<<driver mapping>>"), m_dialog(dialog) {
  SetClientSize(ConvertDialogToPixels(wxSize(250, 76)));
  new wxStaticText(this, IDC_MAPPING_WORKSTATION_LABEL, "", ConvertDialogToPixels(wxPoint(7, 7)),
                   ConvertDialogToPixels(wxSize(236, 8)));
  m_workstation = new wxTextCtrl(this, IDC_MAPPING_WORKSTATION, WxText(dialog.GetWorkstationDriver()),
                                 ConvertDialogToPixels(wxPoint(7, 17)), ConvertDialogToPixels(wxSize(236, 12)));
  new wxStaticText(this, IDC_MAPPING_SERVER_LABEL, "", ConvertDialogToPixels(wxPoint(7, 33)),
                   ConvertDialogToPixels(wxSize(236, 8)));
  m_server = new wxTextCtrl(this, IDC_MAPPING_SERVER, WxText(dialog.GetServerDriver()),
                            ConvertDialogToPixels(wxPoint(7, 43)), ConvertDialogToPixels(wxSize(236, 12)));
  auto* ok = new wxButton(this, wxID_OK, "", ConvertDialogToPixels(wxPoint(139, 59)),
                          ConvertDialogToPixels(wxSize(50, 14)));
  new wxButton(this, wxID_CANCEL, "", ConvertDialogToPixels(wxPoint(193, 59)), ConvertDialogToPixels(wxSize(50, 14)));
  ok->SetDefault();
  m_dialog.OnInitDialog();
  SetTitle(WxText(m_dialog.GetCaption()));
  size_t count = 0;
  const TControlText* texts = CDriverMappingDlg::Texts(count);
  ApplyControlTexts(*this, m_dialog.GetLanguage(), texts, count);
  ok->Enable(m_dialog.IsOkEnabled() != FALSE);
  m_workstation->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditChange(); });
  m_server->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditChange(); });
}

void CDriverMappingWindow::OnEditChange() {
  m_dialog.SetWorkstationDriver(FromWx(m_workstation->GetValue()));
  m_dialog.SetServerDriver(FromWx(m_server->GetValue()));
  FindWindow(wxID_OK)->Enable(m_dialog.UpdateOkButton() != FALSE);
}
