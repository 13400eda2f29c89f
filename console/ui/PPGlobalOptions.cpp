/*
 * Shows and stores the "GlobalOptions" section. CreateControls builds the page and binds its
 * events, Load takes the section into m_values and on into the controls through ShowValues, and
 * Save reads the controls back and writes m_values into the section. Changes by the user pass
 * through OnChanged to ApplyEnablingRule, which refreshes m_values, sets the state of the link
 * label and marks the page modified. m_filling keeps the page's own filling out of that path.
 */
#include "console/ui/PPGlobalOptions.h"

#include <wx/choice.h>

#include "console/config/ConsoleMessages.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"

TROVANEL_SHEET_PAGE(CPPGlobalOptions)

namespace {

// The ids tie the code to the dialog's controls: they are given at creation, and EnableControls is
// later called with ids, not pointers. A control created under another id would drop out of the
// enabling rule.
enum {
  kPrinterName = 1002, kGsPath = 1033, kGsPathChooser = 1035, kDebugMode = 1039, kGsGroup = 1041,
  kDefaultPrinter = 1042, kLinkGroup = 1043, kConverter = 1050, kConverterLabel = 1051, kPrinterGroup = 1053,
  kPrinterLabel = 1054, kRegistered = 1061, kForceLogoff = 1064, kStartHidden = 1166, kSendToLink = 1167,
  kStartGroup = 1168, kStartMinimized = 1169, kLogDir = 1170, kLogDirLabel = 1171, kLinkLabelLabel = 1203,
  kLinkLabel = 1204, kPdfGroup = 1263, kSaveDirLabel = 1264, kSaveDir = 1265, kSaveDirChooser = 1266,
  kUseSaveDir = 1334,
};
constexpr int kMsgSaveDirTip = 202;

}  // namespace

BOOL CPPGlobalOptions::OnInitDialog() {
  // The controls must exist before values are loaded, since ShowValues and ReadValues use their
  // pointers without a check.
  CreateControls();
  Reload();
  // The toolkit relays the mouse to the tip itself (no PreTranslateMessage and TTM_RELAYEVENT here);
  // its lines are the message's own.
  m_saveDir->SetToolTip(ToWx(CConsoleMessages::GetConsoleMessageText(GetSheet()->GetLanguage(), 0, kMsgSaveDirTip)));
  return TRUE;
}

void CPPGlobalOptions::CreateControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* printer = AddGroup(this, sizer, kPrinterGroup);
  m_defaultPrinter = AddCheck(this, printer, kDefaultPrinter);
  wxBoxSizer* row = AddRow(printer);
  AddLabel(this, row, kPrinterLabel);
  m_printer = new wxChoice(this, kPrinterName);
  row->Add(m_printer, 1);
  // Ties the helper to the choice just created; ShowValues fills the box and ReadValues reads the
  // selection through m_printers, so this has to come before either.
  m_printers.Bind(m_printer);

  wxStaticBoxSizer* gs = AddGroup(this, sizer, kGsGroup);
  row = AddRow(gs);
  m_gsPath = AddEdit(this, row, kGsPath);
  AddBrowseButton(this, row, kGsPathChooser)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // FALSE: leaving the folder dialog without a choice does not touch the page. The PDF save
    // folder below passes TRUE.
    OnChooseFolder(m_gsPath, FALSE);
  });
  row = AddRow(gs);
  AddLabel(this, row, kConverterLabel);
  m_converter = AddEdit(this, row, kConverter);

  wxStaticBoxSizer* link = AddGroup(this, sizer, kLinkGroup);
  m_sendToLink = AddCheck(this, link, kSendToLink);
  row = AddRow(link);
  AddLabel(this, row, kLinkLabelLabel);
  m_linkLabel = AddEdit(this, row, kLinkLabel);

  wxStaticBoxSizer* start = AddGroup(this, sizer, kStartGroup);
  m_startHidden = AddCheck(this, start, kStartHidden);
  m_startMinimized = AddCheck(this, start, kStartMinimized);

  wxStaticBoxSizer* pdf = AddGroup(this, sizer, kPdfGroup);
  row = AddRow(pdf);
  AddLabel(this, row, kSaveDirLabel);
  m_saveDir = AddEdit(this, row, kSaveDir);
  AddBrowseButton(this, row, kSaveDirChooser)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    OnChooseFolder(m_saveDir, TRUE);
  });
  m_useSaveDir = AddCheck(this, pdf, kUseSaveDir);

  row = AddRow(sizer);
  AddLabel(this, row, kLogDirLabel);
  m_logDir = AddEdit(this, row, kLogDir);
  m_debugMode = AddCheck(this, sizer, kDebugMode);
  m_forceLogoff = AddCheck(this, sizer, kForceLogoff);
  m_registered = AddCheck(this, sizer, kRegistered);
  SetSizer(sizer);

  // Bound while the controls are still empty, so the later filling happens with live handlers.
  // That is why OnChanged tests m_filling.
  for (wxCheckBox* check : {m_debugMode, m_defaultPrinter, m_registered, m_forceLogoff, m_startHidden, m_sendToLink,
                            m_startMinimized, m_useSaveDir}) {
    check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChanged(); });
  }
  for (wxTextCtrl* edit : {m_gsPath, m_converter, m_logDir, m_linkLabel, m_saveDir}) {
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChanged(); });
  }
  m_printer->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChanged(); });
}

void CPPGlobalOptions::Load() {
  CJSon section;
  GetSheet()->GetSection("GlobalOptions", section);
  m_values.Load(section, GetSheet()->GetLanguage());
  ShowValues();
  // Comes after ShowValues because the rule starts by reading the controls; run earlier, it would
  // replace the loaded values with what the controls held before.
  ApplyEnablingRule();
}

void CPPGlobalOptions::ShowValues() {
  // Set while the controls are only partly filled. An event let through now would reach
  // ReadValues, which would copy fields not yet shown over the values just loaded into m_values.
  m_filling = TRUE;
  SetEditText(*m_gsPath, m_values.gsPath);
  SetEditText(*m_converter, m_values.ps2pdfConverter);
  m_defaultPrinter->SetValue(m_values.defaultPrinter != FALSE);
  m_printers.Fill(m_values.printerName, m_values.printers, m_values.PrinterExtras(GetSheet()->GetLanguage()));
  m_startHidden->SetValue(m_values.startHidden != FALSE);
  m_startMinimized->SetValue(m_values.startMinimized != FALSE);
  m_sendToLink->SetValue(m_values.sendToLink != FALSE);
  SetEditText(*m_linkLabel, m_values.linkLabel);
  SetEditText(*m_saveDir, m_values.pdfSaveDir);
  m_useSaveDir->SetValue(m_values.useSaveDirForPDFPrinters != FALSE);
  SetEditText(*m_logDir, m_values.logDirectory);
  m_debugMode->SetValue(m_values.debugMode != FALSE);
  m_forceLogoff->SetValue(m_values.forceLogoff != FALSE);
  m_registered->SetValue(m_values.isRegistered != FALSE);
  m_filling = FALSE;
}

void CPPGlobalOptions::ReadValues() {
  m_values.gsPath = FromWx(m_gsPath->GetValue());
  m_values.ps2pdfConverter = FromWx(m_converter->GetValue());
  m_values.defaultPrinter = m_defaultPrinter->GetValue();
  // Taken from m_printers, which filled the box, and not from the text the box displays.
  m_values.printerName = m_printers.GetSelectedPrinter();
  m_values.startHidden = m_startHidden->GetValue();
  m_values.startMinimized = m_startMinimized->GetValue();
  m_values.sendToLink = m_sendToLink->GetValue();
  m_values.linkLabel = FromWx(m_linkLabel->GetValue());
  m_values.pdfSaveDir = FromWx(m_saveDir->GetValue());
  m_values.useSaveDirForPDFPrinters = m_useSaveDir->GetValue();
  m_values.logDirectory = FromWx(m_logDir->GetValue());
  m_values.debugMode = m_debugMode->GetValue();
  m_values.forceLogoff = m_forceLogoff->GetValue();
  m_values.isRegistered = m_registered->GetValue();
}

// Reads the controls first, so the rule follows the check box as it stands now: ticking
// kSendToLink sets sendToLink, and controls 1203 and 1204 become enabled. It marks the page
// modified for every caller, Load included.
void CPPGlobalOptions::ApplyEnablingRule() {
  ReadValues();
  EnableControls(*this, {kLinkLabelLabel, kLinkLabel}, m_values.sendToLink != FALSE);
  SetModified(TRUE);
}

void CPPGlobalOptions::OnChanged() {
  if (!m_filling) ApplyEnablingRule();
}

void CPPGlobalOptions::Save() {
  ReadValues();
  CJSon section;
  // Fetched again because Load keeps only m_values and lets its section go.
  GetSheet()->GetSection("GlobalOptions", section);
  m_values.Save(section);
  ApplyEnablingRule();
}

void CPPGlobalOptions::OnChooseFolder(wxTextCtrl* edit, BOOL ruleOnCancel) {
  // ChooseFolderInto stands first so that the folder dialog opens whatever ruleOnCancel says; with
  // the operands swapped, TRUE would skip the dialog. When it returns false, the Ghostscript path
  // (FALSE) leaves the page as it was, while the save folder (TRUE) still runs the rule and marks
  // the page modified.
  if (ChooseFolderInto(this, *edit) || ruleOnCancel) ApplyEnablingRule();
}
