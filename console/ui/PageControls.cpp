/*
 * Builds the settings pages' controls and moves text between them and the pages. The Add functions
 * make a control with no text, hand it to the given sizer and return it; the page is the window
 * parent, so it destroys the control. Text crosses the toolkit border through ToWx and FromWx,
 * which SetEditText and ChooseFolderInto use too.
 */
#include "console/ui/PageControls.h"

#include "console/ui/DirDialog.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PropertyPage.h"

namespace {

constexpr int kGap = 4;

// Centred vertically in a row; a vertical sizer takes no vertical alignment.
int RowAlignment(const wxSizer* sizer) {
  // A sizer that is no wxBoxSizer gives null here and is treated like a row.
  auto* box = dynamic_cast<const wxBoxSizer*>(sizer);
  return box && box->GetOrientation() == wxVERTICAL ? 0 : wxALIGN_CENTER_VERTICAL;
}

}  // namespace

// CString bytes are taken as UTF-8; bytes that are not valid UTF-8 give an empty wxString.
wxString ToWx(const CString& text) { return wxString::FromUTF8(text.GetString()); }

CString FromWx(const wxString& text) { return CString(text.utf8_str().data()); }

wxStaticBoxSizer* AddGroup(wxWindow* page, wxSizer* sizer, int id) {
  auto* group = new wxStaticBoxSizer(new wxStaticBox(page, id, wxEmptyString), wxVERTICAL);
  sizer->Add(group, 0, wxEXPAND | wxALL, kGap);
  return group;
}

wxBoxSizer* AddRow(wxSizer* sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(row, 0, wxEXPAND | wxALL, kGap / 2);
  return row;
}

wxStaticText* AddLabel(wxWindow* page, wxSizer* row, int id) {
  auto* label = new wxStaticText(page, id, wxEmptyString);
  row->Add(label, 0, RowAlignment(row) | wxRIGHT, kGap);
  return label;
}

wxTextCtrl* AddEdit(wxWindow* page, wxSizer* row, int id, long style) {
  auto* edit = new wxTextCtrl(page, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
  row->Add(edit, 1, RowAlignment(row) | wxRIGHT, kGap);
  return edit;
}

wxCheckBox* AddCheck(wxWindow* page, wxSizer* sizer, int id) {
  auto* check = new wxCheckBox(page, id, wxEmptyString);
  sizer->Add(check, 0, wxALL, kGap / 2);
  return check;
}

wxButton* AddBrowseButton(wxWindow* page, wxSizer* row, int id) {
  auto* button = new wxButton(page, id, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  row->Add(button, 0, wxALIGN_CENTER_VERTICAL);
  return button;
}

void ShowControls(wxWindow& page, std::initializer_list<int> ids, bool show) {
  for (int id : ids) {
    if (wxWindow* control = page.FindWindow(id)) control->Show(show);
  }
  // Hidden controls leave the layout, so the page is laid out again; enabling moves nothing and
  // needs no such step.
  page.Layout();
}

void EnableControls(wxWindow& page, std::initializer_list<int> ids, bool enable) {
  for (int id : ids) {
    if (wxWindow* control = page.FindWindow(id)) control->Enable(enable);
  }
}

void SetEditText(wxTextCtrl& edit, const CString& text) { edit.ChangeValue(ToWx(text)); }

BOOL ChooseFolderInto(wxWindow* page, wxTextCtrl& edit) {
  CDirDialog dialog;
  dialog.m_startFolder = FromWx(edit.GetValue());
  if (!dialog.DoBrowse(page)) return FALSE;
  SetEditText(edit, dialog.m_selectedPath);
  return TRUE;
}

void PostSheetUnchanged(CPropertyPage& page) {
  page.CallAfter([&page] {
    // The sheet is looked up when the queued call runs, not when it is posted, and a page without
    // a sheet is skipped.
    if (CPSTrovanelAdm* sheet = page.GetSheet()) sheet->SetModified(FALSE);
  });
}
