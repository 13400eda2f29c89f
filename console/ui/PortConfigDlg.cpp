/*
 * Edits one printer port of the service, new or existing, through the form object m_form. The
 * constructor loads the form, ShowValues copies it into the controls and ReadValues copies it
 * back. On a change of a watched control UpdateControls asks the form which controls the selected
 * type and values allow, and FitToType then sizes the dialog to the groups of that type. Handlers
 * that change the form themselves call ReadValues first and ShowValues and UpdateControls after,
 * so that other edits are kept. OnOK sends the form and closes the dialog only when that
 * succeeded.
 */
#include "console/ui/PortConfigDlg.h"

#include <wx/display.h>

#include <algorithm>

#include "console/ui/ComboBoxHalqordIdent.h"
#include "console/ui/ComboBoxPortType.h"
#include "console/ui/ControlTexts.h"
#include "console/ui/DialogSizers.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/TestServerConnection.h"
#include "console/ui/WindowHelpers.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/net/SockAddress.h"
#include "commonlibcpp/net/SockPort.h"
#include "console/config/ConsoleFolder.h"
#include "console/ui/ConsoleLogFile.h"
#include "console/ui/PrintersChoiceDlg.h"
#include "productcommon/common/TrovanelCommon.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

enum {
  kTypeText = 1100, kType = 1116, kDescriptionText = 1114, kDescription = 1115, kDynamicGroup = 1194,
  kDynamic = 1166, kIdentifierText = 1193, kIdentifier = 1202, kClearHosts = 1195, kHostsText = 1101,
  kHosts = 1102, kTest = 1103, kFormat = 1178, kPrinterGroup = 1190, kNet = 1104, kNetText = 1106,
  kNetAddress = 1107, kWindows = 1105, kUseLocalName = 1108, kRemotePrinterText = 1110, kRemotePrinter = 1111,
  kChoosePrinter = 1112, kBandwidthGroup = 1056, kBandwidthText = 1109, kBandwidth = 1117, kBandwidthNote = 1118,
  kNoCompression = 1113, kArchived = 1155, kSpoolFile = 1156,
};

const TControlText kTexts[] = {
    {IDC_DIALOG_CANCEL, 5, FALSE}, {IDC_DIALOG_OK, 4, FALSE}, {kDynamic, 91, FALSE}, {kIdentifierText, 92, FALSE},
    {kClearHosts, 93, FALSE}, {kTypeText, 90, TRUE}, {kHostsText, 97, TRUE}, {kTest, 102, FALSE},
    {kFormat, 101, FALSE}, {kNet, 98, FALSE}, {kWindows, 99, FALSE}, {kNetText, 100, TRUE},
    {kUseLocalName, 103, FALSE}, {kRemotePrinterText, 104, TRUE}, {kDescriptionText, 96, TRUE},
    {kNoCompression, 105, FALSE}, {kArchived, 106, FALSE}, {kBandwidthGroup, 117, FALSE},
    {kBandwidthText, 118, TRUE}, {kBandwidthNote, 119, FALSE},
};

wxBoxSizer* Row(wxSizer* parent) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  parent->Add(row, 0, wxEXPAND | wxALL, 3);
  return row;
}

// The labels before an edit or list, whose fields start at one line (AlignLabels).
constexpr int kAlignedLabels[] = {kTypeText, kDescriptionText, kHostsText, kRemotePrinterText, kBandwidthText,
                                  kIdentifierText};

// Sized by its text, which the dialog's language gives later.
wxStaticText* Label(wxWindow* owner, wxSizer* row, int id) {
  auto* label = new wxStaticText(owner, id, "");
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  return label;
}

wxTextCtrl* Edit(wxWindow* owner, wxSizer* row, int id) {
  auto* edit = new wxTextCtrl(owner, id, "");
  row->Add(edit, 1, wxEXPAND);
  return edit;
}

}  // namespace

// The steps depend on each other: the controls must exist before they get their texts, the form
// must be loaded before the type list and the values are filled from it, and the size is taken
// last, when it is known which groups the type shows.
CPortConfigDlg::CPortConfigDlg(wxWindow* parent, CPSTrovanelAdm& sheet, BOOL thinInstalled, BOOL sInstalled,
                               const CString& portName)
    : wxDialog(parent, IDD_PORT_CONFIG, "", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_sheet(sheet), m_link(SheetLink(sheet, this)) {
  m_form.PortName = portName;
  // The controls' events while they are made and filled must not overwrite the values read.
  m_updating = TRUE;
  CreateControls();
  SetTitle(WxText(m_form.Caption(m_link.language)));
  ApplyControlTexts(*this, m_link.language, kTexts, std::size(kTexts));
  m_identifier->Fill(sheet);
  // An empty port name means a new port: nothing is loaded and the type list is filled with
  // keepType FALSE. For a named port keepType is the result of Load.
  BOOL keepType = !portName.IsEmpty();
  if (keepType) keepType = m_form.Load(m_link);
  // A named port that the form does not report as loaded leaves the type list unfilled.
  if (portName.IsEmpty() || m_form.IsLoaded()) m_type->Fill(m_form.PortType, thinInstalled, sInstalled, keepType);
  // The diagnostic check box appears only when Ctrl and Alt are both held down while the dialog is
  // being made; its value is still read and shown when it is hidden.
  m_spoolFile->Show(wxGetKeyState(WXK_CONTROL) && wxGetKeyState(WXK_ALT));
  Show({kClearHosts}, m_link.localHost != FALSE);
  // ShowValues also ends the m_updating state set above; without that the next call would return
  // at once.
  ShowValues();
  UpdateControls();
  FitToType();
}

// Makes every control for every port type; which of them are seen is decided later by
// UpdateControls and FitToType. All windows are children of the dialog, while the nested sizers
// only place them. The three group sizers are kept in members because FitToType shows and hides
// them whole.
void CPortConfigDlg::CreateControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxBoxSizer* row = Row(sizer);
  Label(this, row, kTypeText);
  m_type = new CComboBoxPortType(this, kType);
  row->Add(m_type, 1, wxEXPAND);
  row = Row(sizer);
  Label(this, row, kDescriptionText);
  m_description = Edit(this, row, kDescription);
  row = Row(sizer);
  m_archived = new wxCheckBox(this, kArchived, "");
  m_spoolFile = new wxCheckBox(this, kSpoolFile, "Create spool file (diag. only)");
  row->Add(m_archived, 0, wxRIGHT, 12);
  row->Add(m_spoolFile);

  row = Row(sizer);
  Label(this, row, kHostsText);
  m_hosts = Edit(this, row, kHosts);
  row->Add(new wxButton(this, kTest, ""), 0, wxLEFT, 4);
  sizer->Add(new wxStaticText(this, kFormat, ""), 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);

  auto* printer = m_printerBox = new wxStaticBoxSizer(new wxStaticBox(this, kPrinterGroup, ""), wxVERTICAL);
  sizer->Add(printer, 0, wxEXPAND | wxALL, 3);
  // wxRB_GROUP starts the radio group, and the next radio button, m_windows, joins it. A radio
  // button created between the two would join as well.
  m_net = new wxRadioButton(this, kNet, "", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  printer->Add(m_net, 0, wxALL, 2);
  // The address's label is as wide as the dialog: the address goes below it.
  printer->Add(new wxStaticText(this, kNetText, ""), 0, wxLEFT | wxRIGHT | wxTOP, 3);
  m_netAddress = new wxTextCtrl(this, kNetAddress, "");
  printer->Add(m_netAddress, 0, wxEXPAND | wxALL, 3);
  m_windows = new wxRadioButton(this, kWindows, "");
  printer->Add(m_windows, 0, wxALL, 2);
  m_useLocalName = new wxCheckBox(this, kUseLocalName, "");
  printer->Add(m_useLocalName, 0, wxLEFT, 20);
  row = Row(printer);
  Label(this, row, kRemotePrinterText);
  m_remotePrinter = Edit(this, row, kRemotePrinter);
  row->Add(new wxButton(this, kChoosePrinter, "...", wxDefaultPosition, wxSize(44, -1)), 0, wxLEFT, 4);

  auto* bandwidth = m_bandwidthBox = new wxStaticBoxSizer(new wxStaticBox(this, kBandwidthGroup, ""), wxVERTICAL);
  sizer->Add(bandwidth, 0, wxEXPAND | wxALL, 3);
  row = Row(bandwidth);
  Label(this, row, kBandwidthText);
  m_bandwidth = Edit(this, row, kBandwidth);
  bandwidth->Add(new wxStaticText(this, kBandwidthNote, ""), 0, wxALL, 2);

  auto* dynamic = m_dynamicBox = new wxStaticBoxSizer(new wxStaticBox(this, kDynamicGroup, ""), wxVERTICAL);
  sizer->Add(dynamic, 0, wxEXPAND | wxALL, 3);
  m_dynamic = new wxCheckBox(this, kDynamic, "");
  dynamic->Add(m_dynamic, 0, wxALL, 2);
  row = Row(dynamic);
  Label(this, row, kIdentifierText);
  m_identifier = new CComboBoxHalqordIdent(this, kIdentifier, "");
  row->Add(m_identifier, 1, wxEXPAND);
  row->Add(new wxButton(this, kClearHosts, ""), 0, wxLEFT, 4);
  m_noCompression = new wxCheckBox(this, kNoCompression, "");
  sizer->Add(m_noCompression, 0, wxALL, 5);

  sizer->Add(NewOkCancelRow(*this), 0, wxEXPAND | wxALL, 3);
  // Sized once the type's groups are known (FitToType): a first size with every group would stay.
  SetSizer(sizer);

  // The event is not skipped, so the dialog's default closing does not run and OnOK alone decides
  // whether it ends.
  FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
  // FitToType must come second: it sets the visibility of whole groups, which overrides what
  // UpdateControls set inside them, and it measures the result.
  m_type->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    UpdateControls();
    FitToType();
  });
  // These texts are watched because each keystroke can change which controls are allowed, OK
  // included. The bandwidth edit is not among them: its text is read in OnOK.
  for (wxTextCtrl* edit : {m_hosts, m_netAddress, m_remotePrinter}) {
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); });
  }
  m_identifier->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); });
  // Typing an identifier only updates the controls, but choosing one from the list also replaces
  // the remote hosts.
  m_identifier->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnIdentifierChosen(); });
  for (wxWindow* button : std::initializer_list<wxWindow*>{m_net, m_windows}) {
    button->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
  }
  for (wxCheckBox* check : {m_useLocalName, m_dynamic}) {
    check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); });
  }
  FindWindow(kChoosePrinter)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseRemotePrinter(); });
  FindWindow(kTest)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTestConnection(); });
  FindWindow(kClearHosts)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearDynamicHosts(); });
}

// Copies the whole form into the controls. While m_updating is set UpdateControls does nothing, so
// an event cannot read half-filled controls back into the form. The flag is FALSE on return,
// whatever it was before, and callers then run UpdateControls themselves.
void CPortConfigDlg::ShowValues() {
  m_updating = TRUE;
  m_description->ChangeValue(WxText(m_form.Description));
  m_hosts->ChangeValue(WxText(m_form.RemoteHosts));
  m_netAddress->ChangeValue(WxText(m_form.NetPrinterAddress));
  m_remotePrinter->ChangeValue(WxText(m_form.RemotePrinter));
  m_bandwidth->ChangeValue(WxText(FormatString("%u", m_form.MaxBandwidth)));
  m_identifier->ChangeValue(WxText(m_form.DynamicIdentifier));
  (m_form.NetPrinting ? m_net : m_windows)->SetValue(true);
  m_useLocalName->SetValue(m_form.UseLocalPrinterName != FALSE);
  m_noCompression->SetValue(m_form.NoCompression != FALSE);
  m_archived->SetValue(m_form.Archived != FALSE);
  m_dynamic->SetValue(m_form.DynamicHosting != FALSE);
  m_spoolFile->SetValue(m_form.CreateSpoolFile != FALSE);
  m_updating = FALSE;
}

// The bandwidth is left out because its text may not be a number; OnOK parses it and can refuse.
// The port type is not read either: it stays in m_type and is passed on where it is needed.
void CPortConfigDlg::ReadValues() {
  m_form.Description = FromWx(m_description->GetValue());
  m_form.RemoteHosts = FromWx(m_hosts->GetValue());
  m_form.NetPrinterAddress = FromWx(m_netAddress->GetValue());
  m_form.RemotePrinter = FromWx(m_remotePrinter->GetValue());
  m_form.DynamicIdentifier = FromWx(m_identifier->GetValue());
  m_form.NetPrinting = m_net->GetValue();
  m_form.UseLocalPrinterName = m_useLocalName->GetValue();
  m_form.NoCompression = m_noCompression->GetValue();
  m_form.Archived = m_archived->GetValue();
  m_form.DynamicHosting = m_dynamic->GetValue();
  m_form.CreateSpoolFile = m_spoolFile->GetValue();
}

void CPortConfigDlg::Show(std::initializer_list<int> ids, bool show) {
  for (int id : ids) {
    if (wxWindow* control = FindWindow(id)) control->Show(show);
  }
}

void CPortConfigDlg::Enable(std::initializer_list<int> ids, bool enable) {
  for (int id : ids) {
    if (wxWindow* control = FindWindow(id)) control->Enable(enable);
  }
}

// Reads the controls into the form, lets the form work out the states for the selected type and
// applies them. The rules therefore live in m_form.States, and this method only maps each state to
// its controls.
void CPortConfigDlg::UpdateControls() {
  if (m_updating) return;
  ReadValues();
  TPortControlStates s = m_form.States(m_type->GetSelectedPortType());
  Show({kHostsText, kHosts, kFormat}, s.hostsShown);
  Show({kTest}, s.testShown);
  Enable({kNet, kWindows}, s.printerKind);
  Enable({kUseLocalName}, s.useLocalName);
  Enable({kRemotePrinterText, kRemotePrinter}, s.remotePrinter);
  Enable({kChoosePrinter}, s.choosePrinter);
  Enable({kNetText, kNetAddress}, s.netAddress);
  Enable({kBandwidthGroup, kBandwidthText, kBandwidth, kBandwidthNote}, s.bandwidth);
  Show({kDynamicGroup, kDynamic, kIdentifierText, kIdentifier}, s.dynamicShown);
  // Clearing needs both a type with the dynamic part and a sheet connected to the console's own
  // host.
  Show({kClearHosts}, s.dynamicShown && m_link.localHost);
  Enable({kDynamic, kNoCompression}, s.dynamicShown);
  Enable({kIdentifierText, kIdentifier, kClearHosts}, s.dynamicControls);
  // While the dynamic controls are in use the hosts can be read and copied but not typed; they
  // then change through OnIdentifierChosen or OnClearDynamicHosts.
  m_hosts->SetEditable(!s.dynamicControls);
  Show({kArchived}, s.archiveShown);
  Enable({wxID_OK}, s.ok);
  // Places the controls again within the present size; the dialog itself is resized only by
  // FitToType.
  Layout();
}

// Gives all labels in kAlignedLabels one minimum width, so that the fields behind them line up.
// With shown labels of 60 and 90 pixels and a hidden one of 140, all get 90.
void CPortConfigDlg::AlignLabels() {
  // The widest of the shown labels: a hidden one would widen the dialog for nothing.
  int widest = 0;
  for (int id : kAlignedLabels) {
    wxWindow* label = FindWindow(id);
    // Undoes the width of the previous run and drops the cached best size, so that the label is
    // measured by its present text.
    label->SetMinSize(wxDefaultSize);
    label->InvalidateBestSize();
    if (label->IsShown()) widest = std::max(widest, label->GetBestSize().x);
  }
  for (int id : kAlignedLabels) FindWindow(id)->SetMinSize(wxSize(widest, -1));
}

// Type 4 keeps all the groups, type 6 only the printer group, type 21 only the bandwidth group,
// and any other type none of them. Run it after UpdateControls, since the fitted size depends on
// what is shown.
void CPortConfigDlg::FitToType() {
  // The lower groups of the types that do not use them are left out and the dialog fits the rest.
  int type = m_type->GetSelectedPortType();
  GetSizer()->Show(m_printerBox, type == 4 || type == 6, true);
  GetSizer()->Show(m_bandwidthBox, type == 4 || type == 21, true);
  GetSizer()->Show(m_dynamicBox, type == 4, true);
  GetSizer()->Show(m_noCompression, type == 4);
  // Showing the group showed all of it: the clearing stays for the console's own host.
  Show({kClearHosts}, type == 4 && m_link.localHost);
  AlignLabels();
  // The minimum size of the previous type is cleared first; otherwise the dialog could not shrink,
  // for example when the type changes from 4 to 6.
  SetMinSize(wxDefaultSize);
  InvalidateBestSize();
  wxSize size = GetSizer()->ComputeFittingWindowSize(this);
  SetMinSize(size);
  SetSize(size);
  // Grown below the screen's bottom, the dialog moves up.
  wxRect area = wxDisplay(this).GetClientArea(), rect = GetScreenRect();
  // With a screen area from 0 to 1079 and a dialog 700 high at y 500, the bottom is 1199 and the
  // dialog moves to 1079 - 700 = 379. A dialog taller than the area is put at the area's top, so
  // its title bar stays reachable.
  if (rect.GetBottom() > area.GetBottom()) Move(rect.x, std::max(area.y, area.GetBottom() - rect.height));
}

void CPortConfigDlg::OnIdentifierChosen() {
  // The other controls are read first, because ShowValues writes back every value and would undo
  // edits the form has not yet taken. Only then does the chosen identifier's address replace the
  // hosts.
  ReadValues();
  m_form.RemoteHosts = m_identifier->GetSelectedAddress();
  ShowValues();
  UpdateControls();
}

// The bandwidth is parsed before anything is sent; a refused text is reported, gets the focus and
// leaves the dialog open.
void CPortConfigDlg::OnOK() {
  ReadValues();
  if (!CPortConfigForm::ParseBandwidth(FromWx(m_bandwidth->GetValue()), m_form.MaxBandwidth)) {
    ConsoleMessageBox(this, "Please enter an integer between 0 and 99999999.", wxOK | wxICON_EXCLAMATION,
                      m_link.language);
    m_bandwidth->SetFocus();
    return;
  }
  // When Send fails the dialog stays open with its values, so the user can correct them or try
  // again.
  if (m_form.Send(m_link, m_type->GetSelectedPortType())) EndModal(wxID_OK);
}

// Tests the comma-separated hosts in turn, using the selected port type, and shows one result box
// for each entry that is not empty. Nothing is sent to the service's configuration, and the form
// only takes over what the controls hold.
void CPortConfigDlg::OnTestConnection() {
  ReadValues();
  CStringArrayEx hosts(m_form.RemoteHosts, ',');
  for (INT_PTR i = 0; i < hosts.GetSize(); ++i) {
    if (hosts[i].IsEmpty()) continue;
    CString result;
    BOOL done = TestServerConnection(hosts[i], m_type->GetSelectedPortType(), result);
    ConsoleMessageBox(this, result, wxOK | (done ? wxICON_INFORMATION : wxICON_ERROR), 9);
  }
}

// Asks the remote hosts in order for their printers and lets the user pick one from the first list
// received. A host that cannot be reached or gives no list is reported and the next one is tried.
// The chosen printer goes into the form and the controls; it is stored only with OK.
void CPortConfigDlg::OnChooseRemotePrinter() {
  if (m_type->GetSelectedPortType() != 4) return;
  ReadValues();
  // The log goes to the console's own folder, never a fixed name in the shared temporary one.
  CString folder = GetConsoleFolder();
  // The folder is created before the log is opened in it; when the log cannot be opened, the
  // search stops before any connection is made.
  CreateDirectoryTree(folder);
  CString path = CombinePath(folder, "TrovanelAdm.log");
  CConsoleLogFile log(path);
  auto error = [this](const CString& text) { ConsoleMessageBox(this, text, wxOK | wxICON_ERROR, 9); };
  if (!log.IsOpen()) {
    error(FormatString("Unable to create log file '%s' (%s)", path.GetString(), GetLastErrorText()));
    return;
  }
  // Static, so the numbering runs on through later calls and later dialogs of the same process;
  // failed attempts use up a number too.
  static DWORD s_connection = 0;
  CStringArrayEx hosts(m_form.RemoteHosts, ',');
  for (INT_PTR i = 0; i < hosts.GetSize(); ++i) {
    CTrovanelSockZ sock;
    sock.SetTimeout(60);
    sock.SetConnectionNumber(++s_connection);
    CString host, portText;
    CTrovanelCommon::SplitHostPort(hosts[i], "4558", host, portText);
    log.Write(FormatString("RemoteHost:'%s' Host:%s Port:%s\n", hosts[i].GetString(), host.GetString(),
                           portText.GetString()));
    CSockAddress address(host, nullptr);
    CSockPort port(portText, "tcp");
    log.Write(FormatString("Connecting to %s(%s):%s(%u)...\n", host.GetString(),
                           address.GetText(FALSE, AF_INET, 0).GetString(), portText.GetString(), port.GetPort()));
    if (!sock.Connect(address, port)) {
      error(FormatString("Unable to connect to %s:%u (%s)", host.GetString(), port.GetPort(),
                         sock.GetSocketErrorText().GetString()));
      continue;
    }
    CPrinterArray printers;
    if (!sock.GetPrintersList(printers)) {
      error(FormatString("Unable to get printers list (%s)", sock.GetLastError().GetString()));
      sock.Close();
      continue;
    }
    // The list is already held in printers, so the connection is closed before the choice opens
    // and is not kept while the user decides.
    sock.Close();
    CPrintersChoiceDlg choice(printers, m_link.language, this);
    choice.SetHostText(hosts[i]);
    if (choice.DoModal() == wxID_OK) {
      m_form.RemotePrinter = choice.GetChosenPrinter();
      ShowValues();
      UpdateControls();
    }
    // The first list ends the search, even when the choice was cancelled; later hosts are not
    // asked.
    return;
  }
}

void CPortConfigDlg::OnClearDynamicHosts() {
  // Repeats the condition under which the button is shown, so the removal cannot run for another
  // host however this method is reached.
  if (!m_link.localHost) return;
  ReadValues();
  // The removal is called at the click and does not wait for OK, whereas the emptied host list
  // below reaches the service only when OnOK sends the form.
  CPortConfig::RemoveDynamicHosts(m_form.PortName);
  m_form.RemoteHosts.Empty();
  ShowValues();
  UpdateControls();
}
