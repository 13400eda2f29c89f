/*
 * Builds the rights page and fills its tree through OnRefresh, which the first display, the check
 * box and the Refresh button share.
 */
#include "console/ui/PPUsersPrintersRights.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/TreeCtrlPrinterRights.h"

TROVANEL_SHEET_PAGE(CPPUsersPrintersRights)

BOOL CPPUsersPrintersRights::OnInitDialog() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The label, the check box and the button get no text here, as the sheet sets labels by control
  // id.
  sizer->Add(new wxStaticText(this, IDC_RIGHTS_PAGE_LABEL, ""), 0, wxALL, 6);
  m_tree = new CTreeCtrlPrinterRights(this);
  sizer->Add(m_tree, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_allPrinters = new wxCheckBox(this, IDC_RIGHTS_ALL_PRINTERS, "");
  row->Add(m_allPrinters, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(new wxButton(this, IDC_RIGHTS_REFRESH, ""), 0);
  sizer->Add(row, 0, wxEXPAND | wxALL, 6);
  SetSizer(sizer);
  // The language and the images are set before the first OnRefresh, so they are in place when the
  // tree is first filled.
  m_tree->SetLanguage(GetSheet()->GetLanguage());
  m_tree->InitImages();
  OnRefresh();
  m_allPrinters->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnRefresh(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); }, IDC_RIGHTS_REFRESH);
  return TRUE;
}

void CPPUsersPrintersRights::OnRefresh() {
  // A BOOL, not the bool of the toolkit's repaint.
  m_tree->Refresh(static_cast<BOOL>(m_allPrinters->GetValue()));
}
