/*
 * Shows a CUserPrinterRights and passes the user's actions to it. The dialog object owns the
 * entries, while the list controls own the selection, so the two are kept in step in both
 * directions: ShowList pushes rows into a control, and OnSelection copies the control's items back
 * before the buttons are evaluated. Add, edit and delete change the dialog object first and then
 * call ShowList. The constructor creates all controls before it fills, labels and sizes them.
 */
#include "console/ui/UserPrinterRightsWindow.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

#include "console/config/ConsoleMessages.h"
#include "console/ui/DialogSizers.h"
#include "console/ui/GetTextDlg.h"
#include "console/ui/ListCtrlADOUs.h"
#include "console/ui/ListCtrlSubnets.h"
#include "console/ui/ListCtrlUsers.h"
#include "console/ui/ListCtrlWorkstations.h"
#include "console/ui/WindowHelpers.h"

namespace {

struct TListControls {
  int label, add, edit, del;
  int askCaption, askLabel;  // messages of the input box (0: the OU browser)
};
// Indexed by the RIGHTS_ values, so the rows must stay in the order of that enum.
const TListControls kControls[RIGHTS_LIST_COUNT] = {
    {IDC_RIGHTS_USERS_LABEL, IDC_RIGHTS_USERS_ADD, IDC_RIGHTS_USERS_EDIT, IDC_RIGHTS_USERS_DEL, 180, 84},
    {IDC_RIGHTS_SUBNETS_LABEL, IDC_RIGHTS_SUBNETS_ADD, IDC_RIGHTS_SUBNETS_EDIT, IDC_RIGHTS_SUBNETS_DEL, 181, 182},
    {IDC_RIGHTS_ADOUS_LABEL, IDC_RIGHTS_ADOUS_ADD, IDC_RIGHTS_ADOUS_EDIT, IDC_RIGHTS_ADOUS_DEL, 0, 0},
    {IDC_RIGHTS_WORKSTATIONS_LABEL, IDC_RIGHTS_WORKSTATIONS_ADD, IDC_RIGHTS_WORKSTATIONS_EDIT,
     IDC_RIGHTS_WORKSTATIONS_DEL, 183, 184},
};

// A list shows this many entries before it scrolls.
constexpr int kListLines = 5;

// The controls are created as children of the window, which destroys them with itself.
CListCtrlRights* NewList(wxWindow* parent, int list) {
  switch (list) {
    case RIGHTS_USERS: return new CListCtrlUsers(parent);
    case RIGHTS_SUBNETS: return new CListCtrlSubnets(parent);
    case RIGHTS_ADOUS: return new CListCtrlADOUs(parent);
    default: return new CListCtrlWorkstations(parent);
  }
}

}  // namespace

CUserPrinterRightsWindow::CUserPrinterRightsWindow(wxWindow* parent, CUserPrinterRights& dialog)
    : wxDialog(parent, IDD_USER_PRINTER_RIGHTS, "<<printer rights>>"), m_dialog(dialog) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (int list = 0; list < RIGHTS_LIST_COUNT; ++list) CreateListRow(list, *sizer);
  sizer->Add(NewOkCancelRow(*this), 0, wxEXPAND | wxALL, kDialogMargin);
  // Fills the rows from the arrays; ShowList below has nothing to display before this.
  m_dialog.OnInitDialog();
  SetTitle(WxText(m_dialog.GetCaption()));
  m_dialog.ApplyTexts(*this);
  for (int list = 0; list < RIGHTS_LIST_COUNT; ++list) {
    // The column comes first because the minimum width is taken from it. With a character height
    // of 16 the minimum height is 6 * 24 = 144 pixels.
    m_lists[list]->InitColumn(m_dialog.GetLanguage());
    // Its column whole, and a few entries and the title in height.
    m_lists[list]->SetMinSize(wxSize(m_lists[list]->GetColumnWidth(0) + 2 * kDialogMargin,
                                     (kListLines + 1) * (GetCharHeight() + 8)));
    // Needs the buttons of all four lists to exist, since OnSelection enables or disables them
    // all; hence this second loop.
    ShowList(list);
  }
  FindWindow(wxID_OK)->Enable(m_dialog.IsOkEnabled() != FALSE);
  // Runs after ApplyTexts, as the widths depend on the button texts, and before the sizer is
  // fitted, so that the fit takes them into account.
  AlignButtons();
  // Sized once the language's texts are in.
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, &CUserPrinterRightsWindow::OnOK, this, wxID_OK);
}

void CUserPrinterRightsWindow::CreateListRow(int list, wxSizer& sizer) {
  const TListControls& ids = kControls[list];
  sizer.Add(new wxStaticText(this, ids.label, ""), 0, wxLEFT | wxRIGHT | wxTOP, kDialogMargin);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  sizer.Add(row, 1, wxEXPAND | wxALL, kDialogMargin);
  m_lists[list] = NewList(this, list);
  row->Add(m_lists[list], 1, wxEXPAND | wxRIGHT, kDialogMargin);
  auto* column = new wxBoxSizer(wxVERTICAL);
  row->Add(column, 0);
  const int buttons[] = {ids.add, ids.edit, ids.del};
  for (int i = 0; i < 3; ++i) {
    auto* button = new wxButton(this, buttons[i], "");
    column->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
    // The list and button numbers are captured by value, because both loop variables are gone when
    // a click arrives.
    button->Bind(wxEVT_BUTTON, [this, list, i](wxCommandEvent&) {
      if (i == 0) OnAdd(list);
      if (i == 1) OnEdit(list);
      if (i == 2) OnDelete(list);
    });
  }
  m_lists[list]->Bind(wxEVT_LIST_ITEM_SELECTED, [this, list](wxListEvent& event) {
    // Skip leaves the control its own handling of the event. CallAfter delays the copy until this
    // event is done, when the selection has settled; moving to another row can raise a deselect
    // and a select event.
    event.Skip();
    CallAfter([this, list] { OnSelection(list); });
  });
  m_lists[list]->Bind(wxEVT_LIST_ITEM_DESELECTED, [this, list](wxListEvent& event) {
    event.Skip();
    CallAfter([this, list] { OnSelection(list); });
  });
  m_lists[list]->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this, list](wxListEvent&) { OnEdit(list); });
}

void CUserPrinterRightsWindow::AlignButtons() {
  // Two passes: the widest button over all lists must be known before any width is set. The height
  // of -1 leaves that dimension to the button.
  int widest = 0;
  for (const TListControls& ids : kControls) {
    for (int id : {ids.add, ids.edit, ids.del}) widest = std::max(widest, FindWindow(id)->GetBestSize().x);
  }
  for (const TListControls& ids : kControls) {
    for (int id : {ids.add, ids.edit, ids.del}) FindWindow(id)->SetMinSize(wxSize(widest, -1));
  }
}

void CUserPrinterRightsWindow::OnSelection(int list) {
  // The items are copied whole, selection included, because EditEntry and DeleteEntry act on the
  // row selected in the dialog's copy.
  m_dialog.GetRows(list).Items() = m_lists[list]->Cells().Items();
  m_dialog.UpdateButtons();
  for (int i = 0; i < RIGHTS_LIST_COUNT; ++i) {
    FindWindow(kControls[i].edit)->Enable(m_dialog.IsEditEnabled(i) != FALSE);
    FindWindow(kControls[i].del)->Enable(m_dialog.IsEditEnabled(i) != FALSE);
  }
}

void CUserPrinterRightsWindow::ShowList(int list) {
  m_lists[list]->ShowRows(m_dialog.GetRows(list));
  OnSelection(list);
}

BOOL CUserPrinterRightsWindow::AskText(int list, CString& text) {
  WORD language = m_dialog.GetLanguage();
  CGetTextDlg box(this);
  box.m_caption = CConsoleMessages::GetConsoleMessageText(language, 0, kControls[list].askCaption);
  box.m_label = CConsoleMessages::GetConsoleMessageText(language, 0, kControls[list].askLabel);
  box.m_value = text;
  // An empty input counts as Cancel, so it changes nothing and raises no error box.
  if (box.DoModal() != IDOK || box.m_value.IsEmpty()) return FALSE;
  text = box.m_value;
  return TRUE;
}

void CUserPrinterRightsWindow::RefuseEntry() {
  ConsoleMessageBox(this, "An entry can neither be empty nor hold '!'.", wxOK | wxICON_ERROR, m_dialog.GetLanguage());
}

void CUserPrinterRightsWindow::OnAdd(int list) {
  CString text;
  BOOL given = list == RIGHTS_ADOUS ? m_dialog.BrowseOU(this, "", text) : AskText(list, text);
  if (!given) return;
  // After a refusal the rows are unchanged and the user has to press Add again; the text typed is
  // not kept.
  if (!m_dialog.AddEntry(list, text)) RefuseEntry();
  ShowList(list);
}

void CUserPrinterRightsWindow::OnEdit(int list) {
  // A double click or Enter on a row gets here without the Edit button, so its enabled state
  // cannot be relied on for a selection.
  if (m_dialog.GetRows(list).GetFirstSelectedItem() < 0) return;
  CString text = m_dialog.GetSelectedEntry(list);
  // With Shift held, Edit on an OU copies its path and leaves the entry alone.
  if (list == RIGHTS_ADOUS && wxGetKeyState(WXK_SHIFT)) {
    CopyTextToClipboard(text);
    ConsoleMessageBox(this, "OU has ben copied to clipboard", wxOK, m_dialog.GetLanguage());
    return;
  }
  BOOL given = list == RIGHTS_ADOUS ? m_dialog.BrowseOU(this, text, text) : AskText(list, text);
  if (!given) return;
  if (!m_dialog.EditEntry(list, text)) RefuseEntry();
  ShowList(list);
}

void CUserPrinterRightsWindow::OnDelete(int list) {
  m_dialog.DeleteEntry(list);
  ShowList(list);
}

void CUserPrinterRightsWindow::OnOK(wxCommandEvent& event) {
  // Without Skip the event ends here and the dialog stays open.
  if (!m_dialog.IsOkEnabled()) return;
  m_dialog.OnOK();
  // Passes the event on to wxDialog, which closes with wxID_OK. The arrays are written before
  // that, so the opener finds them complete.
  event.Skip();
}
