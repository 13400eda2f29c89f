/*
 * Shows the ports and printers in two lists and turns buttons and double clicks into requests to
 * the service. Both lists are filled from the configuration held by m_actions. A handler that
 * changed something calls Refresh, which reloads that configuration and refills the lists, so they
 * show the service's state and not a local guess. Most handlers work on the selected rows, so the
 * buttons are updated after a selection change and after a refill.
 */
#include "console/ui/PPPortsPrinters.h"

#include "console/config/ConsoleMessages.h"
#include "console/ui/ControlTexts.h"
#include "console/ui/ListCtrlPorts.h"
#include "console/ui/ListCtrlPrinters.h"
#include "console/ui/ListSelection.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PortConfigDlg.h"
#include "console/ui/PortsOptionsDlg.h"
#include "console/ui/PrinterConfigDlg.h"
#include "console/ui/UserPrinterRights.h"
#include "console/ui/WindowHelpers.h"
#include "productcommon/common/DC.h"
#include "productcommon/common/MonitorUtilities.h"
#include "productcommon/common/TrovanelCommon.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

TROVANEL_SHEET_PAGE(CPPPortsPrinters)

namespace {

enum {
  kPortsGroup = 1099, kPorts = 1085, kAddPort = 1089, kRemovePorts = 1088, kEditPort = 1087, kDuplicatePort = 1093,
  kPortsOptions = 1220, kPrintersGroup = 1098, kAllPrinters = 1097, kPrinters = 1086, kAddPrinter = 1090,
  kRemovePrinters = 1091, kEditPrinter = 1092, kDuplicatePrinter = 1094, kRights = 1100, kPrintTest = 1096,
  kRefresh = 1166,
};

// Each search starts one row after the last hit: with rows 0 and 2 selected, it finds 0, then 2
// from row 1, then nothing from row 3, which gives 2.
int SelectedCount(const CListCells& cells) {
  int count = 0;
  for (int i = cells.GetFirstSelectedItem(); i >= 0; i = cells.FindNextSelectedItem(i + 1)) ++count;
  return count;
}

wxSizer* Buttons(wxWindow* page, std::initializer_list<int> ids) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (int id : ids) row->Add(new wxButton(page, id, ""), 0, wxRIGHT, 4);
  return row;
}

}  // namespace

BOOL CPPPortsPrinters::OnInitDialog() {
  CPSTrovanelAdm& sheet = *GetSheet();
  // Created before anything else, because Refresh and the handlers use m_actions without testing
  // it.
  m_actions = std::make_unique<CPortsPrintersActions>(SheetLink(sheet, this));
  // Starts from the configuration the sheet already holds, so the Refresh(FALSE, ...) below fills
  // the lists without a reload.
  m_actions->Config() = sheet.GetServerConfig().GetPortsPrintersConfig();
  CreateControls();
  const ServerModules& modules = sheet.GetModules();
  // Hidden and not destroyed: BindActions and UpdateButtons still find the button by its id and
  // use the result without a null test.
  if (!modules.s && !modules.d) FindWindow(kRights)->Hide();
  m_ports->InitColumns(sheet.GetLanguage());
  m_printers->InitColumns(sheet.GetLanguage(), TRUE);
  // The test page goes through the spooler of the console's own machine, so it is offered only
  // when that machine is the one administered.
  if (!sheet.GetServerConfig().IsLocalServer()) FindWindow(kPrintTest)->Hide();
  BindActions();
  Refresh(FALSE, nullptr, nullptr);
  UpdateButtons(FALSE);
  SetModified(FALSE);
  return TRUE;
}

void CPPPortsPrinters::CreateControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* ports = new wxStaticBoxSizer(new wxStaticBox(this, kPortsGroup, ""), wxVERTICAL);
  m_ports = new CListCtrlPorts(this, kPorts, wxDefaultPosition, wxSize(560, 150));
  ports->Add(m_ports, 1, wxEXPAND | wxALL, 2);
  ports->Add(Buttons(this, {kAddPort, kRemovePorts, kEditPort, kDuplicatePort, kPortsOptions}), 0, wxALL, 2);
  sizer->Add(ports, 1, wxEXPAND | wxALL, 4);
  auto* printers = new wxStaticBoxSizer(new wxStaticBox(this, kPrintersGroup, ""), wxVERTICAL);
  m_allPrinters = new wxCheckBox(this, kAllPrinters, "");
  printers->Add(m_allPrinters, 0, wxALL, 2);
  m_printers = new CListCtrlPrinters(this, kPrinters, wxDefaultPosition, wxSize(560, 150));
  printers->Add(m_printers, 1, wxEXPAND | wxALL, 2);
  // Two rows: in one, a local service's seven buttons would make the sheet wider than a small screen.
  printers->Add(Buttons(this, {kAddPrinter, kRemovePrinters, kEditPrinter, kDuplicatePrinter}), 0, wxALL, 2);
  printers->Add(Buttons(this, {kRights, kPrintTest, kRefresh}), 0, wxALL, 2);
  sizer->Add(printers, 1, wxEXPAND | wxALL, 4);
  SetSizer(sizer);
}

// Needs the controls of CreateControls, since each button is looked up by id and used at once. The
// two lists also open their edit dialog on activation, which does not depend on the state of the
// edit buttons.
void CPPPortsPrinters::BindActions() {
  auto on = [this](int id, void (CPPPortsPrinters::*handler)()) {
    // The member pointer is captured by value because this helper has returned long before a click
    // arrives.
    FindWindow(id)->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
  };
  on(kAddPort, &CPPPortsPrinters::OnAddPort);
  on(kEditPort, &CPPPortsPrinters::OnEditPort);
  on(kRemovePorts, &CPPPortsPrinters::OnRemovePorts);
  on(kDuplicatePort, &CPPPortsPrinters::OnDuplicatePort);
  on(kPortsOptions, &CPPPortsPrinters::OnPortsOptions);
  on(kAddPrinter, &CPPPortsPrinters::OnAddPrinter);
  on(kEditPrinter, &CPPPortsPrinters::OnEditPrinter);
  on(kDuplicatePrinter, &CPPPortsPrinters::OnDuplicatePrinter);
  on(kRemovePrinters, &CPPPortsPrinters::OnRemovePrinters);
  on(kRights, &CPPPortsPrinters::OnPrinterRights);
  on(kPrintTest, &CPPPortsPrinters::OnPrintTest);
  FindWindow(kRefresh)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Refresh(TRUE, nullptr, nullptr); });
  m_allPrinters->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Refresh(TRUE, nullptr, nullptr); });
  m_ports->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditPort(); });
  m_printers->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditPrinter(); });
  for (CListCtrlEx* list : {static_cast<CListCtrlEx*>(m_ports), static_cast<CListCtrlEx*>(m_printers)}) {
    auto update = [this](wxListEvent& event) {
      event.Skip();
      // Put off until the current event is done: moving the selection from one row to another
      // deselects and selects, and a count taken in between could be 0 and switch the buttons off
      // for a moment.
      CallAfter([this] { UpdateButtons(FALSE); });
    };
    list->Bind(wxEVT_LIST_ITEM_SELECTED, update);
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, update);
  }
}

void CPPPortsPrinters::OnRelocalize() {
  m_ports->Relocalize(GetSheet()->GetLanguage());
  m_printers->Relocalize(GetSheet()->GetLanguage());
}

// When a reload fails, it returns before touching either list, so the rows and the selection stay
// as they were. The "all printers" box is read at each reload, which is why ticking it only needs
// a refresh.
void CPPPortsPrinters::Refresh(BOOL fromService, LPCTSTR portName, LPCTSTR printerName) {
  if (fromService && !m_actions->Reload(m_allPrinters->GetValue())) return;
  // The selected name has to be read before FillFromJson replaces the rows. The row is remembered
  // by name because a reload can move it to another position.
  CString port = portName ? CString(portName) : GetSelectedItemText(*m_ports);
  m_ports->FillFromJson(CJSon(m_actions->Config(), "ports"), port);
  CString printer = printerName ? CString(printerName) : GetSelectedItemText(*m_printers);
  m_printers->FillFromJson(CJSon(m_actions->Config(), "printers"), printer);
  UpdateButtons(FALSE);
}

void CPPPortsPrinters::UpdateButtons(BOOL markModified) {
  TPageButtons buttons =
      CPortsPrintersActions::Buttons(SelectedCount(m_ports->Cells()), SelectedCount(m_printers->Cells()));
  FindWindow(kRemovePorts)->Enable(buttons.removePorts != FALSE);
  for (int id : {kEditPort, kDuplicatePort}) FindWindow(id)->Enable(buttons.onePort != FALSE);
  FindWindow(kRemovePrinters)->Enable(buttons.removePrinters != FALSE);
  for (int id : {kEditPrinter, kDuplicatePrinter, kPrintTest, kRights}) {
    FindWindow(id)->Enable(buttons.onePrinter != FALSE);
  }
  if (markModified) SetModified(TRUE);
}

// Goes from the last row to the first: with A, B and C listed and A and C selected, the result is
// C, A. The name must stay in column 0, as the remove requests are built from that cell.
CStringArray CPPPortsPrinters::SelectedNamesLastFirst(CListCells& cells) const {
  CStringArray names;
  for (int i = cells.GetItemCount() - 1; i >= 0; --i) {
    if (cells.IsItemSelected(i)) names.Add(cells.GetCellText(i, 0));
  }
  return names;
}

void CPPPortsPrinters::OnAddPort() {
  CPSTrovanelAdm& sheet = *GetSheet();
  // Without the monitor module there is nothing to add a port to, so the user gets an error naming
  // the monitor and the dialog is not opened.
  if (!sheet.GetModules().monitor) {
    CString text;
    text.Format(CConsoleMessages::GetConsoleMessageText(sheet.GetLanguage(), 3, 291).GetString(),
                TROVANEL_MONITOR_NAME);
    ConsoleMessageBox(this, text, wxOK | wxICON_ERROR, sheet.GetLanguage());
    return;
  }
  CPortConfigDlg dialog(this, sheet, sheet.GetModules().thin, sheet.GetModules().s, "");
  // The new port's name is passed on so that its row is selected after the reload; the null keeps
  // the printer selection.
  if (dialog.ShowModal() == wxID_OK) Refresh(TRUE, dialog.GetPortName(), nullptr);
}

void CPPPortsPrinters::OnEditPort() {
  CString name = GetSelectedItemText(*m_ports);
  // An empty name must not go further: OnAddPort opens the same dialog with an empty name for a
  // new port.
  if (name.IsEmpty()) return;
  CPSTrovanelAdm& sheet = *GetSheet();
  CPortConfigDlg dialog(this, sheet, sheet.GetModules().thin, sheet.GetModules().s, name);
  if (dialog.ShowModal() == wxID_OK) Refresh(TRUE, nullptr, nullptr);
}

void CPPPortsPrinters::OnRemovePorts() {
  if (m_actions->RemovePorts(SelectedNamesLastFirst(m_ports->Cells()))) Refresh(TRUE, nullptr, nullptr);
}

void CPPPortsPrinters::OnRemovePrinters() {
  if (m_actions->RemovePrinters(SelectedNamesLastFirst(m_printers->Cells()))) Refresh(TRUE, nullptr, nullptr);
}

void CPPPortsPrinters::OnAddPrinter() {
  CPrinterConfigDlg dialog(m_actions->GetLink(), "", this);
  if (dialog.DoModal() == wxID_OK) Refresh(TRUE, nullptr, dialog.m_printerName);
}

void CPPPortsPrinters::OnEditPrinter() {
  CString name = GetSelectedItemText(*m_printers);
  if (name.IsEmpty()) return;
  CPrinterConfigDlg dialog(m_actions->GetLink(), name, this);
  if (dialog.DoModal() != wxID_OK) return;
  // The row gets the new name before the reload, because Refresh with a null name searches for the
  // text of the selected row. If P1 was renamed to P2, it must look for P2, as P1 is gone.
  SetSelectedItemText(*m_printers, dialog.m_printerName);
  Refresh(TRUE, nullptr, nullptr);
}

// The copy is made on the service first, then selected and opened for editing, so the dialog works
// on an existing printer. OK keeps it, under the name given there; any other result deletes it.
void CPPPortsPrinters::OnDuplicatePrinter() {
  CString copy = m_actions->DuplicatePrinter(GetSelectedItemText(*m_printers));
  // An empty name means there is no copy, so there is nothing to edit or delete.
  if (copy.IsEmpty()) return;
  Refresh(TRUE, nullptr, copy);
  CPrinterConfigDlg dialog(m_actions->GetLink(), copy, this);
  if (dialog.DoModal() == wxID_OK) {
    SetSelectedItemText(*m_printers, dialog.m_printerName);
    Refresh(TRUE, nullptr, dialog.m_printerName);
    return;
  }
  // The copy already exists at this point and would stay behind after a cancel. The reload then
  // brings the list back in line with the service.
  m_actions->DeletePrinter(copy);
  Refresh(TRUE, nullptr, GetSelectedItemText(*m_printers));
}

// Follows the same steps as OnDuplicatePrinter, so a change to the order of copy, refresh, edit
// and delete in one belongs in the other too.
void CPPPortsPrinters::OnDuplicatePort() {
  CString copy = m_actions->DuplicatePort(GetSelectedItemText(*m_ports));
  if (copy.IsEmpty()) return;
  Refresh(TRUE, copy, nullptr);
  CPSTrovanelAdm& sheet = *GetSheet();
  CPortConfigDlg dialog(this, sheet, sheet.GetModules().thin, sheet.GetModules().s, copy);
  if (dialog.ShowModal() == wxID_OK) {
    SetSelectedItemText(*m_ports, dialog.GetPortName());
    Refresh(TRUE, dialog.GetPortName(), nullptr);
    return;
  }
  m_actions->DeletePort(copy);
  Refresh(TRUE, GetSelectedItemText(*m_ports), nullptr);
}

void CPPPortsPrinters::OnPortsOptions() {
  CPortsOptionsDlg dialog(this, GetSheet()->GetLanguage(), GetSheet()->GetConfig());
  // No refresh here: the dialog works on the sheet's configuration, so the page only has to be
  // marked as modified.
  if (dialog.ShowModal() == wxID_OK) UpdateButtons(TRUE);
}

void CPPPortsPrinters::OnPrinterRights() {
  CString printer = GetSelectedItemText(*m_printers);
  if (printer.IsEmpty()) return;
  CUserPrinterRights rights(this);
  rights.SetLanguage(GetSheet()->GetLanguage());
  rights.SetPrinterName(printer);
  // The language and the printer name are set before this call, since the rights object is all
  // that ReadRights receives. The rights are written back only after OK.
  m_actions->ReadRights(rights);
  if (rights.DoModal() == wxID_OK) m_actions->WriteRights(rights);
}

void CPPPortsPrinters::OnPrintTest() {
  CString printer = GetSelectedItemText(*m_printers);
  if (printer.IsEmpty()) return;
  // The driver and port names come from the spooler's GetPrinter at level 2 (GetPrinterW's); the
  // printer's device context (CreateDCW's) is the cairo CDC, whose document fails when the printer does.
  CString driver, port;
  HANDLE handle = nullptr;
  // If the printer cannot be opened, both names stay empty and the test page is still tried.
  if (CMonitorUtilities::OpenPrinter(printer, &handle, nullptr)) {
    DWORD needed = 0;
    // The first call passes no buffer and only asks for the size; the second one fills it. If 600
    // bytes are needed, the buffer has 601 and the call is told 600; if the size stays 0, the
    // second call is skipped.
    GetPrinter(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + 1);
    if (needed && GetPrinter(handle, 2, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2*>(buffer.data());
      // The strings lie inside the buffer, so they are copied into driver and port before it goes
      // away at the end of this block. A null pointer becomes an empty name.
      driver = info->pDriverName ? info->pDriverName : "";
      port = info->pPortName ? info->pPortName : "";
    }
    ClosePrinter(handle);
  }
  CStringArray lines;
  lines.Add("Informations Trovanel:");
  lines.Add("Version TrovanelServer: 4.7.0220");
  CDC dc(printer);
  BOOL printed = CTrovanelCommon::PrintTestPage(dc, "TrovanelAdm Test Page", printer, driver, port, 1,
                                                "Trovanel Administrator Test Page", lines);
  CString text = printed ? FormatString("Une page de test a été envoyée sur l'imprimante '%s'", printer.GetString())
                         : FormatString("Un problème est survenu durant l'impression de la page de test sur "
                                        "l'imprimante '%s'", printer.GetString());
  ConsoleMessageBox(this, text, wxOK | (printed ? wxICON_INFORMATION : wxICON_ERROR), GetSheet()->GetLanguage());
}
