/*
 * Edits the ports bandwidth table as rows of a list. The constructor turns the stored text into
 * rows, the add, edit and remove handlers change only those rows, and OnOK formats the whole list
 * back into text and stores it through WriteTable. The configuration is therefore untouched until
 * OK. After a change of rows or selection the buttons are set again from the number of selected
 * rows.
 */
#include "console/ui/PortsOptionsDlg.h"

#include "console/config/ConsoleMessages.h"
#include "console/ui/ControlTexts.h"
#include "console/ui/ListCtrlPortsBandwidth.h"
#include "console/ui/PortBandwidthSettingsDlg.h"
#include "productcommon/settings/Settings.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

enum { kGroup = 1225, kList = 1221, kAdd = 1222, kEdit = 1224, kRemove = 1223 };

const TControlText kTexts[] = {
    {kGroup, 305, TRUE}, {kAdd, 306, FALSE}, {kEdit, 308, FALSE}, {kRemove, 307, FALSE},
    {IDC_DIALOG_OK, 4, FALSE}, {IDC_DIALOG_CANCEL, 5, FALSE},
};

}  // namespace

CPortsOptionsDlg::CPortsOptionsDlg(wxWindow* parent, WORD language, CJSon& config)
    : wxDialog(parent, IDD_PORTS_OPTIONS, ""), m_language(language) {
  // m_config refers to the caller's configuration, so what OnOK writes arrives there directly.
  m_config.ReferTo(config);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, kGroup, ""), 0, wxLEFT | wxTOP | wxRIGHT, 10);
  m_list = new CListCtrlPortsBandwidth(this, kList, wxDefaultPosition, wxSize(460, 180));
  sizer->Add(m_list, 1, wxEXPAND | wxALL, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (int id : {kAdd, kEdit, kRemove}) row->Add(new wxButton(this, id, ""), 0, wxRIGHT, 6);
  row->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK, "");
  row->Add(ok, 0, wxRIGHT, 6);
  row->Add(new wxButton(this, wxID_CANCEL, ""));
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(sizer);

  SetTitle(WxText(CConsoleMessages::GetConsoleMessageText(language, 0, 304)));
  ApplyControlTexts(*this, language, kTexts, std::size(kTexts));
  m_list->SetupAndFill(ReadTable(m_config), language);
  UpdateButtons();
  FindWindow(kAdd)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
  FindWindow(kEdit)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); });
  FindWindow(kRemove)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); });
  // This handler does not skip the event, so the toolkit's own OK handling does not close the
  // dialog before the table is written. Cancel has no handler here and falls to the toolkit, which
  // ends the dialog without writing.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    event.Skip();
    // Counting is put off until the current event is done, as one click can deselect one row and
    // select another; the buttons then reflect the settled selection.
    CallAfter([this] { UpdateButtons(); });
  });
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
    event.Skip();
    CallAfter([this] { UpdateButtons(); });
  });
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEdit(); });
}

CString CPortsOptionsDlg::ReadTable(const CJSon& config) {
  CJSon section;
  section.ReferTo(config, "PPMonitor");
  return section.GetNode() ? JSonGetTrovanelPortsBandwidthTable(section) : CString();
}

void CPortsOptionsDlg::WriteTable(CJSon& config, const CString& text) {
  CJSon section;
  section.ReferTo(config, "PPMonitor");
  if (section.GetNode()) JSonSetTrovanelPortsBandwidthTable(section, text);
}

void CPortsOptionsDlg::UpdateButtons() {
  int selected = 0;
  // The search resumes one past the last hit: with rows 1 and 3 selected it visits both and ends
  // at 2, which disables Edit and Remove.
  for (int i = m_list->Cells().GetFirstSelectedItem(); i >= 0; i = m_list->Cells().FindNextSelectedItem(i + 1)) {
    ++selected;
  }
  FindWindow(kEdit)->Enable(selected == 1);
  FindWindow(kRemove)->Enable(selected == 1);
}

void CPortsOptionsDlg::OnAdd() {
  CPortBandwidthSettingsDlg entry(this, m_language);
  if (entry.ShowModal() != wxID_OK) return;
  CPortBandwidth row;
  row.Name = entry.m_label;
  row.AddressText = entry.m_subnet;
  row.MaskText = entry.m_mask;
  row.Bandwidth = entry.m_maxBandwidth;
  CListCtrlPortsBandwidth::AppendRow(m_list->Cells(), row);
  m_list->Sort();
  UpdateButtons();
}

void CPortsOptionsDlg::OnEdit() {
  // Activating a row comes here without passing the Edit button's state, so an empty selection is
  // checked again.
  int item = m_list->Cells().GetFirstSelectedItem();
  if (item < 0) return;
  CPortBandwidth row = CListCtrlPortsBandwidth::GetRow(m_list->Cells(), item);
  CPortBandwidthSettingsDlg entry(this, m_language);
  entry.m_label = row.Name;
  entry.m_subnet = row.AddressText;
  entry.m_mask = row.MaskText;
  entry.m_maxBandwidth = row.Bandwidth;
  if (entry.ShowModal() != wxID_OK) return;
  row.Name = entry.m_label;
  row.AddressText = entry.m_subnet;
  row.MaskText = entry.m_mask;
  row.Bandwidth = entry.m_maxBandwidth;
  CListCtrlPortsBandwidth::SetRow(m_list->Cells(), item, row);
  // Sorting may move the row, so item must not be used after this.
  m_list->Sort();
  UpdateButtons();
}

void CPortsOptionsDlg::OnRemove() {
  int item = m_list->Cells().GetFirstSelectedItem();
  if (item < 0) return;
  m_list->Cells().DeleteItem(item);
  m_list->Refresh();
  UpdateButtons();
}

void CPortsOptionsDlg::OnOK() {
  WriteTable(m_config, m_list->FormatTable());
  EndModal(wxID_OK);
}
