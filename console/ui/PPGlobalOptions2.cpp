/*
 * Shows and stores the "GlobalOptions2" section: print mode, delays, destination folder, reader
 * and client compatibility. OnInitDialog creates the controls, loads m_values, shows them and
 * applies the enabling rules, in that order. A change by the user only reapplies the rules and
 * marks the page modified; m_values is read back from the controls in OnApply alone, so between
 * the two it holds the values last loaded or applied. The compatibility level chosen in its box
 * decides which groups of controls are enabled.
 */
#include "console/ui/PPGlobalOptions2.h"

#include <wx/radiobut.h>

#include <iterator>
#include <tuple>

#include "console/ui/ComboBoxBandwidth.h"
#include "console/ui/ComboBoxClientCompatibility.h"
#include "console/ui/ComboBoxDrive.h"
#include "console/ui/ComboBoxReader.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"

TROVANEL_SHEET_PAGE(CPPGlobalOptions2)

namespace {

enum {
  kNoPrint = 1014, kDefaultPrinter = 1015, kChoosePrinter = 1016, kSaveAs = 1017, kPreview = 1018,
  kDestinationGroup = 1019, kMail = 1021, kStationFolder = 1022, kMappedLabel = 1023, kMappedDrive = 1024,
  kCreateDestFolder = 1025, kReaderLabel = 1026, kReader = 1028, kStationLabel = 1030, kPrintGroup = 1047,
  kClientGroup = 1049, kCompatibility = 1057, kCompatibilityLabel = 1058, kBandwidthLabel = 1059,
  kBandwidth = 1060, kTempoPreview = 1070, kTempoPreviewLabel = 1071, kTempoPrintLabel = 1072,
  kTempoPrint = 1074, kPrintTo = 1075, kDdePrint = 1076, kTempoARLabel = 1077, kTempoAR = 1080,
};
// The radio buttons in the order of the print modes they stand for.
constexpr int kPrintModeButtons[] = {kNoPrint, kDefaultPrinter, kChoosePrinter, kPrintTo, kSaveAs, kMail};
// Button i stands for kPrintModes[i], so the two arrays must be changed together. This catches a
// missing or extra entry at compile time, but not a different order.
static_assert(std::size(kPrintModeButtons) == std::size(CGlobalOptions2Values::kPrintModes));
// The reader and bandwidth boxes show their English texts.
constexpr WORD kListLanguage = 0xFFFF;

}  // namespace

CPPGlobalOptions2::CPPGlobalOptions2() : CPropertyPage(kDialogId) {
  // Reapplies the rules each time the page is shown. Skip passes the event on so that other
  // handlers still get it.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) OnSetActive();
    event.Skip();
  });
}

BOOL CPPGlobalOptions2::OnInitDialog() {
  CreateControls();
  CJSon section;
  GetSheet()->GetSection("GlobalOptions2", section);
  m_values.Load(section);
  ShowValues();
  // Must follow ShowValues, because the rules take the level from the compatibility box and not
  // from m_values.
  ApplyEnablingRules(TRUE);
  PostSheetUnchanged(*this);
  return TRUE;
}

wxRadioButton* CPPGlobalOptions2::AddPrintMode(wxSizer* sizer, int id) {
  // Only the first button finds m_printModes empty and gets wxRB_GROUP, which opens the group; the
  // later ones join it, so selecting one clears the others.
  auto* button = new wxRadioButton(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   m_printModes.empty() ? wxRB_GROUP : 0);
  sizer->Add(button, 0, wxALL, 2);
  button->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnChanged(); });
  // The position in the vector is the button's index into kPrintModes, so buttons have to be added
  // in the order of kPrintModeButtons.
  m_printModes.push_back(button);
  return button;
}

void CPPGlobalOptions2::CreateControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* print = AddGroup(this, sizer, kPrintGroup);
  for (int id : kPrintModeButtons) AddPrintMode(print, id);
  // The group's hidden last button: a stored mode without a button of its own selects none of the six.
  m_noPrintMode = new wxRadioButton(this, wxID_ANY, wxEmptyString);
  // It is created straight after the six without wxRB_GROUP and so belongs to their group. It
  // stays out of m_printModes, which keeps ReadValues from taking it for a print mode.
  m_noPrintMode->Hide();
  m_preview = AddCheck(this, print, kPreview);
  // Each entry holds a label id, an edit id and the address of the member that receives the edit.
  // The loop copies the tuple, but the copied pointer still leads to the member.
  for (auto [labelId, editId, edit] : {std::tuple{kTempoPreviewLabel, kTempoPreview, &m_tempoPreview},
                                       std::tuple{kTempoPrintLabel, kTempoPrint, &m_tempoPrint},
                                       std::tuple{kTempoARLabel, kTempoAR, &m_tempoARToTop}}) {
    wxBoxSizer* row = AddRow(print);
    AddLabel(this, row, labelId);
    *edit = AddEdit(this, row, editId);
  }

  wxStaticBoxSizer* client = AddGroup(this, sizer, kClientGroup);
  wxStaticBoxSizer* destination = AddGroup(this, client, kDestinationGroup);
  wxBoxSizer* row = AddRow(destination);
  AddLabel(this, row, kStationLabel);
  m_stationFolder = AddEdit(this, row, kStationFolder);
  m_createDestFolder = AddCheck(this, destination, kCreateDestFolder);
  row = AddRow(destination);
  AddLabel(this, row, kMappedLabel);
  m_drive = new CComboBoxDrive(this, kMappedDrive);
  row->Add(m_drive, 1);
  row = AddRow(client);
  AddLabel(this, row, kReaderLabel);
  m_reader = new CComboBoxReader(this, kReader);
  row->Add(m_reader, 1);
  m_ddePrint = AddCheck(this, client, kDdePrint);
  row = AddRow(client);
  AddLabel(this, row, kCompatibilityLabel);
  m_compatibility = new CComboBoxClientCompatibility(this, kCompatibility);
  row->Add(m_compatibility, 0, wxRIGHT, 8);
  AddLabel(this, row, kBandwidthLabel);
  m_bandwidth = new CComboBoxBandwidth(this, kBandwidth);
  row->Add(m_bandwidth, 1);
  SetSizer(sizer);

  for (wxCheckBox* check : {m_preview, m_createDestFolder, m_ddePrint}) {
    check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChanged(); });
  }
  for (wxTextCtrl* edit : {m_stationFolder, m_tempoPreview, m_tempoPrint, m_tempoARToTop}) {
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChanged(); });
  }
  // The drive box can be typed in as well as picked from, and each way has its own event.
  m_drive->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChanged(); });
  m_drive->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnChanged(); });
  // The list type is spelled out because the three boxes are of different classes, from which a
  // plain braced list could not deduce a common type.
  for (wxChoice* box : std::initializer_list<wxChoice*>{m_reader, m_compatibility, m_bandwidth}) {
    box->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChanged(); });
  }
}

void CPPGlobalOptions2::ShowValues() {
  // While this is set OnChanged does nothing, so showing stored values neither marks the page
  // modified nor runs the rules against a compatibility box that is filled only further down.
  m_filling = TRUE;
  // Gives the index of the mode's button, or a negative number if it has none. Index 2, for
  // example, selects kChoosePrinter; a negative one selects the hidden button, which clears all
  // six visible ones.
  int button = CGlobalOptions2Values::PrintModeButton(m_values.printMode);
  (button < 0 ? m_noPrintMode : m_printModes[static_cast<size_t>(button)])->SetValue(true);
  m_preview->SetValue(m_values.preview != FALSE);
  SetEditText(*m_stationFolder, m_values.stationFolder);
  m_createDestFolder->SetValue(m_values.createDestFolder != FALSE);
  m_drive->Fill(m_values.mappedDrive);
  m_reader->Fill(kListLanguage, m_values.reader);
  m_bandwidth->Fill(kListLanguage, m_values.bandwidth);
  m_compatibility->Fill(m_values.compatibility);
  SetEditText(*m_tempoPreview, m_values.tempoPreview);
  SetEditText(*m_tempoPrint, m_values.tempoPrint);
  SetEditText(*m_tempoARToTop, m_values.tempoARToTop);
  m_ddePrint->SetValue(m_values.ddePrint != FALSE);
  m_filling = FALSE;
}

void CPPGlobalOptions2::ReadValues() {
  // Stays 0 when none of the six buttons is set, as while the hidden button holds the selection.
  // The group allows one selected button, so the loop can stop at the first.
  m_values.printMode = 0;
  for (size_t i = 0; i < m_printModes.size(); ++i) {
    if (m_printModes[i]->GetValue()) {
      m_values.printMode = CGlobalOptions2Values::kPrintModes[i];
      break;
    }
  }
  m_values.preview = m_preview->GetValue();
  m_values.stationFolder = FromWx(m_stationFolder->GetValue());
  m_values.createDestFolder = m_createDestFolder->GetValue();
  m_values.mappedDrive = FromWx(m_drive->GetValue());
  m_values.reader = m_reader->GetSelectedReader();
  m_values.tempoPreview = FromWx(m_tempoPreview->GetValue());
  m_values.tempoPrint = FromWx(m_tempoPrint->GetValue());
  m_values.tempoARToTop = FromWx(m_tempoARToTop->GetValue());
  m_values.ddePrint = m_ddePrint->GetValue();
  m_values.compatibility = m_compatibility->GetSelectedCompatibility();
  m_values.bandwidth = m_bandwidth->GetSelectedBandwidth();
}

void CPPGlobalOptions2::ApplyEnablingRules(BOOL markModified) {
  // Read from the box because m_values.compatibility is not updated until OnApply and would lag
  // behind a choice just made. The three questions below are asked separately, so a level can
  // enable one group and disable another.
  int level = m_compatibility->GetSelectedCompatibility();
  EnableControls(*this, {kPrintGroup, kNoPrint, kDefaultPrinter, kChoosePrinter, kPrintTo, kPreview, kSaveAs, kMail,
                         kReaderLabel, kReader},
                 CGlobalOptions2Values::PrintOptionsEnabled(level) != FALSE);
  EnableControls(*this, {kDestinationGroup, kStationFolder, kMappedLabel, kMappedDrive, kCreateDestFolder},
                 CGlobalOptions2Values::DestinationFolderEnabled(level) != FALSE);
  EnableControls(*this, {kBandwidthLabel, kBandwidth}, CGlobalOptions2Values::BandwidthEnabled(level) != FALSE);
  // Showing the page applies the rules with FALSE, since looking at a page is no change.
  if (markModified) SetModified(TRUE);
}

void CPPGlobalOptions2::OnSetActive() {
  // The show handler is bound in the constructor and can run before CreateControls. Until then
  // m_compatibility is null, and the rules would dereference it.
  if (m_compatibility) ApplyEnablingRules(FALSE);
}

void CPPGlobalOptions2::OnChanged() {
  if (!m_filling) ApplyEnablingRules(TRUE);
}

BOOL CPPGlobalOptions2::OnApply() {
  // Comes first because m_values has not followed the edits; saving without it would write back
  // the old values.
  ReadValues();
  CJSon section;
  // Fetched anew, as the section read in OnInitDialog was local to that method.
  GetSheet()->GetSection("GlobalOptions2", section);
  m_values.Save(section);
  ApplyEnablingRules(TRUE);
  return CPropertyPage::OnApply();
}
