/*
 * Edits one bandwidth entry that the caller puts into the public members before ShowModal and
 * reads back after wxID_OK. ShowModal fills the edits, each edit change decides whether OK is
 * enabled, and OnOK passes the texts through CheckEntry before it stores them. A cancelled or
 * refused entry leaves the members as they were.
 */
#include "console/ui/PortBandwidthSettingsDlg.h"

#include "console/config/ConsoleMessages.h"
#include "console/ui/ControlTexts.h"
#include "console/ui/WindowHelpers.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>

namespace {

enum { kLabelText = 1227, kLabel = 1226, kSubnetText = 1228, kSubnet = 1229, kMaskText = 1230, kMask = 1232,
       kBandwidthText = 1234, kBandwidth = 1238 };

const TControlText kTexts[] = {
    {kLabelText, 309, TRUE}, {kSubnetText, 310, TRUE}, {kMaskText, 311, TRUE}, {kBandwidthText, 312, TRUE},
    {IDC_DIALOG_OK, 4, FALSE}, {IDC_DIALOG_CANCEL, 5, FALSE},
};

// Label and edit ids in the order of m_edits: 0 label, 1 subnet, 2 mask, 3 bandwidth. ShowModal
// and OnOK use these indices, so a changed order must be changed there too.
const int kFields[4][2] = {{kLabelText, kLabel}, {kSubnetText, kSubnet}, {kMaskText, kMask}, {kBandwidthText, kBandwidth}};

BOOL Holds(const CString& text, const char* separators) { return text.FindOneOf(separators) >= 0; }

}  // namespace

CPortBandwidthSettingsDlg::CPortBandwidthSettingsDlg(wxWindow* parent, WORD language)
    : wxDialog(parent, IDD_PORT_BANDWIDTH_SETTINGS, ""), m_language(language) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, 4, 8);
  grid->AddGrowableCol(1);
  for (const auto& field : kFields) {
    grid->Add(new wxStaticText(this, field[0], ""), 0, wxALIGN_CENTER_VERTICAL);
    m_edits[&field - kFields] = new wxTextCtrl(this, field[1], "", wxDefaultPosition, wxSize(180, -1));
    grid->Add(m_edits[&field - kFields], 1, wxEXPAND);
  }
  sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK, "");
  buttons->Add(ok, 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, ""));
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(sizer);
  ok->SetDefault();
  // The event is not skipped, so wxDialog's own OK handling does not run and a refused entry keeps
  // the dialog open.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
  for (wxTextCtrl* edit : m_edits) edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditChange(); });
}

BOOL CPortBandwidthSettingsDlg::IsOkEnabled(const CString& label, const CString& subnet) {
  return !label.IsEmpty() && !subnet.IsEmpty();
}

// The separators are checked first, then the number; value is written only when everything passed.
// An empty mask is accepted.
CString CPortBandwidthSettingsDlg::CheckEntry(const CString& label, const CString& subnet, const CString& mask,
                                              const CString& bandwidth, DWORD& value) {
  if (Holds(label, ";=")) return "The label may not hold ';' or '='.";
  if (Holds(subnet, ";=/")) return "The subnet may not hold ';', '=' or '/'.";
  if (Holds(mask, ";=/")) return "The mask may not hold ';', '=' or '/'.";
  CString digits = bandwidth;
  digits.Trim();
  // The limit of ten digits keeps strtoull far from overflow, leaving the range test below to
  // decide: 4294967295 passes, 4294967296 is refused. A sign is refused as well, while spaces
  // around the digits are trimmed.
  BOOL number = !digits.IsEmpty() && digits.GetLength() <= 10 && digits.SpanIncluding("0123456789") == digits;
  unsigned long long parsed = number ? std::strtoull(digits.GetString(), nullptr, 10) : 0;
  if (!number || parsed > 0xFFFFFFFFull) return "Please enter an unsigned number for the value.";
  value = static_cast<DWORD>(parsed);
  return "";
}

int CPortBandwidthSettingsDlg::ShowModal() {
  SetTitle(WxText(CConsoleMessages::GetConsoleMessageText(m_language, 0, 315)));
  ApplyControlTexts(*this, m_language, kTexts, std::size(kTexts));
  m_edits[0]->ChangeValue(WxText(m_label));
  m_edits[1]->ChangeValue(WxText(m_subnet));
  m_edits[2]->ChangeValue(WxText(m_mask));
  m_edits[3]->ChangeValue(WxText(FormatString("%u", m_maxBandwidth)));
  // ChangeValue sends no wxEVT_TEXT, so the state of OK is set by hand for the first display.
  OnEditChange();
  return wxDialog::ShowModal();
}

void CPortBandwidthSettingsDlg::OnEditChange() {
  FindWindow(wxID_OK)->Enable(IsOkEnabled(FromWx(m_edits[0]->GetValue()), FromWx(m_edits[1]->GetValue())) != FALSE);
}

void CPortBandwidthSettingsDlg::OnOK() {
  CString label = FromWx(m_edits[0]->GetValue()), subnet = FromWx(m_edits[1]->GetValue());
  CString mask = FromWx(m_edits[2]->GetValue());
  DWORD value = 0;
  CString refusal = CheckEntry(label, subnet, mask, FromWx(m_edits[3]->GetValue()), value);
  if (!refusal.IsEmpty()) {
    ConsoleMessageBox(this, refusal, wxOK | wxICON_EXCLAMATION, m_language);
    return;
  }
  // Reached only by a checked entry, so the four members change together or not at all.
  m_label = label;
  m_subnet = subnet;
  m_mask = mask;
  m_maxBandwidth = value;
  EndModal(wxID_OK);
}
