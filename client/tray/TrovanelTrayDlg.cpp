/*
 * Holds the tray settings as plain values between the per-user store and the window or menu that
 * shows them. LoadSettings fills the values and SaveSettings writes them back. A handler changes a
 * value and saves; where labels or lists may differ afterwards it also loads again and then renews
 * the enabled flags. The store is thus the meeting point, and a change not saved before a load is
 * lost.
 */
#include "client/tray/TrovanelTrayDlg.h"

#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// Shares its index with kRadioModes and m_radios: index 3 is the print-to button with mode 5,
// index 4 the save-as button with mode 3. A change of order must be made in both tables, and in
// UpdateControlStates, which uses 3 and 4 directly.
constexpr std::array<int, 6> kRadioIds = {IDC_RADIO_NO_PRINT, IDC_RADIO_DEFAULT, IDC_RADIO_CHOOSE,
                                          IDC_RADIO_PRINT_TO, IDC_RADIO_SAVE_AS, IDC_RADIO_MAIL};
constexpr std::array<int, 6> kRadioModes = {0, 1, 2, 5, 3, 4};

// Control and message number of the labels, in the order they are set.
constexpr std::pair<int, UINT> kLabels[] = {
    {IDC_GROUP_PRINT, 140},   {IDC_RADIO_NO_PRINT, 141}, {IDC_RADIO_CHOOSE, 144}, {IDC_RADIO_PRINT_TO, 145},
    {IDC_RADIO_SAVE_AS, 146}, {IDC_RADIO_MAIL, 147},     {IDC_PREVIEW, 148},      {IDC_AUTO_CLOSE, 149},
    {IDC_LAUNCH_READER, 151}, {IDC_GROUP_READER, 150},   {IDC_GROUP_LANGUAGE, 20}, {IDC_HIDE, 24}};

// Copies one value from the machine's settings to the user's. When the query fails, nothing is
// written and the user's setting stays unset. T is deduced from both functions, so a query and a
// setter of different value types do not compile.
template <class T>
void CopyMachineValue(BOOL (*queryMachine)(T&), BOOL (*setUser)(const T&)) {
  T value{};
  if (queryMachine(value)) setUser(value);
}

CString DefaultLanguageLabel(WORD language) { return CClientMessages::FormatMessageNoLevel(language, 6); }

}  // namespace

CTrovanelTrayDlg::CTrovanelTrayDlg(BOOL plugIn) : m_plugIn(plugIn), m_languages(&DefaultLanguageLabel) {
  m_languages.SetSorted(TRUE);
}

CString CTrovanelTrayDlg::GetTitle(LPCTSTR programName) {
  CString title;
  title.Format("%s Version %s", programName, "4.7");
  return title;
}

void CTrovanelTrayDlg::CopyMachineSettingsOnFirstRun() {
  BOOL preview = FALSE;
  // The user's Preview value is the marker of an earlier run: once it can be read, nothing is
  // copied. SaveSettings writes it too, so machine values do not replace choices already saved.
  if (RegQueryHKCUTrovanelClientPreview(preview)) return;
  CopyMachineValue(&RegQueryHKLMTrovanelClientLanguage, &RegSetHKCUTrovanelClientLanguage);
  CopyMachineValue(&RegQueryHKLMTrovanelClientPrintingMode, &RegSetHKCUTrovanelClientPrintingMode);
  CopyMachineValue(&RegQueryHKLMTrovanelClientPrinterTo, &RegSetHKCUTrovanelClientPrinterTo);
  CopyMachineValue(&RegQueryHKLMTrovanelClientPreview, &RegSetHKCUTrovanelClientPreview);
  CopyMachineValue(&RegQueryHKLMTrovanelClientSaveAsDir, &RegSetHKCUTrovanelClientSaveAsDir);
  CopyMachineValue(&RegQueryHKLMTrovanelClientReader, &RegSetHKCUTrovanelClientReader);
  CopyMachineValue(&RegQueryHKLMTrovanelClientSpecificReader, &RegSetHKCUTrovanelClientSpecificReader);
  CopyMachineValue(&RegQueryHKLMTrovanelClientAutoClose, &RegSetHKCUTrovanelClientAutoClose);
}

void CTrovanelTrayDlg::LoadLanguage() {
  WORD stored = RegGetHKCUTrovanelClientLanguage();
  m_language = stored == LANGUAGE_ID_DEFAULT ? CComboBoxLanguage::UserDefaultLanguage() : stored;
}

void CTrovanelTrayDlg::LoadSettings() {
  CopyMachineSettingsOnFirstRun();
  // Needed before the list and the labels below, which are made with m_language.
  LoadLanguage();
  // The stored value goes along with the resolved language, because m_language no longer tells
  // whether the user chose the default row.
  m_languages.Fill(m_language, RegGetHKCUTrovanelClientLanguage());
  SetPrintMode(RegGetHKCUTrovanelClientPrintingMode());
  Check(IDC_PREVIEW) = RegGetHKCUTrovanelClientPreview();
  m_printers.FillWithLocalPrinters(RegGetHKCUTrovanelClientPrinterTo(), CStringArray(), TRUE);
  // Filling the list is no choice of the user's; until a printer is picked, saving leaves the
  // remembered one alone.
  m_printerChosen = FALSE;
  m_saveAsDir = RegGetHKCUTrovanelClientSaveAsDir();
  Check(IDC_AUTO_CLOSE) = RegGetHKCUTrovanelClientAutoClose();
  Check(IDC_LAUNCH_READER) = RegGetHKCUTrovanelClientLaunchReaderAtStartup();
  int reader = RegGetHKCUTrovanelClientReader();
  // Any stored value other than 99 is taken as automatic, and the next save writes 89 in its
  // place.
  m_reader = reader == READER_SPECIFIC ? READER_SPECIFIC : READER_AUTO;
  m_anotherReader = RegGetHKCUTrovanelClientSpecificReader();
  SetLabels();
}

void CTrovanelTrayDlg::SaveSettings() {
  RegSetHKCUTrovanelClientPrintingMode(GetPrintMode());
  // A remembered printer that is offline is not in the list: what the list shows in its place is
  // no choice of the user's and must not replace it.
  if (m_printerChosen) RegSetHKCUTrovanelClientPrinterTo(m_printers.GetSelectedPrinter());
  RegSetHKCUTrovanelClientPreview(Check(IDC_PREVIEW));
  RegSetHKCUTrovanelClientSaveAsDir(m_saveAsDir);
  RegSetHKCUTrovanelClientAutoClose(Check(IDC_AUTO_CLOSE));
  RegSetHKCUTrovanelClientLaunchReaderAtStartup(Check(IDC_LAUNCH_READER));
  RegSetHKCUTrovanelClientReader(m_reader);
  RegSetHKCUTrovanelClientSpecificReader(m_anotherReader);
  RegSetHKCUTrovanelClientLanguage(m_languages.GetSelectedLanguage());
}

void CTrovanelTrayDlg::SetLabels() {
  for (const auto& [control, message] : kLabels) {
    m_labels[control] = CClientMessages::FormatMessageNoLevel(m_language, message);
  }
  // Set apart from the table because this label also carries the name of the current default
  // printer.
  m_labels[IDC_RADIO_DEFAULT] = GetDefaultPrinterLabel();
}

void CTrovanelTrayDlg::UpdateControlStates() {
  m_enabled[IDC_PRINTER] = m_radios[3];
  m_enabled[IDC_SAVE_AS_DIR] = m_enabled[IDC_BROWSE_SAVE_AS] = m_radios[4];
  m_enabled[IDC_ANOTHER_READER] = m_enabled[IDC_BROWSE_READER] = m_reader == READER_SPECIFIC;
}

BOOL CTrovanelTrayDlg::IsEnabled(int control) const {
  auto found = m_enabled.find(control);
  // A control without an entry counts as enabled, which is also the state of them all before the
  // first UpdateControlStates.
  return found == m_enabled.end() || found->second;
}

int CTrovanelTrayDlg::GetPrintMode() const {
  for (size_t i = 0; i < m_radios.size(); ++i) {
    if (m_radios[i]) return kRadioModes[i];
  }
  // Reached when SetPrintMode was given an unknown mode: a stored 7 clears all the buttons, this
  // returns 2, and the next save stores 2.
  return 2;
}

void CTrovanelTrayDlg::SetPrintMode(int mode) {
  for (size_t i = 0; i < m_radios.size(); ++i) m_radios[i] = kRadioModes[i] == mode;
}

CString CTrovanelTrayDlg::GetDefaultPrinterLabel() const {
  CString label = CClientMessages::FormatMessageNoLevel(m_language, 142);
  CString printer = CTrovanelCommon::GetDefaultPrinter();
  if (printer.IsEmpty()) return label;
  CString text;
  text.Format("%s (%s)", label.GetString(), printer.GetString());
  return text;
}

CString CTrovanelTrayDlg::GetPrintToLabel() const { return CClientMessages::FormatMessageNoLevel(m_language, 145); }

CString CTrovanelTrayDlg::GetLabel(int control) const {
  auto found = m_labels.find(control);
  return found == m_labels.end() ? CString() : found->second;
}

// Gives a reference into the state, so callers both read and set through it. Checking a radio
// button this way does not clear the others; SetPrintMode does. An id that is no radio button gets
// a map entry, FALSE at first use.
BOOL& CTrovanelTrayDlg::Check(int control) {
  for (size_t i = 0; i < kRadioIds.size(); ++i) {
    if (kRadioIds[i] == control) return m_radios[i];
  }
  return m_checks[control];
}

void CTrovanelTrayDlg::OnPrinterSelected(int index) {
  if (index < 0 || index >= m_printers.GetCount()) return;
  m_printers.SetCurSel(index);
  // Must be set before the save, which otherwise skips the printer.
  m_printerChosen = TRUE;
  SaveSettings();
}

void CTrovanelTrayDlg::OnLanguageChanged(int index) {
  if (index < 0 || index >= m_languages.GetCount()) return;
  m_languages.SetCurSel(index);
  // Saved first because LoadSettings takes the language from the store; the reload then words the
  // labels and the list anew.
  SaveSettings();
  LoadSettings();
  UpdateControlStates();
}

void CTrovanelTrayDlg::OnReaderSelected(int readerId) {
  if (readerId != READER_AUTO && readerId != READER_SPECIFIC) return;
  m_reader = readerId;
  SaveSettings();
  UpdateControlStates();
}

CString CTrovanelTrayDlg::GetLanguageRowLabel(int row) const {
  const CComboBoxLanguage::TLanguageRow& language = CComboBoxLanguage::kLanguages[row];
  return language.id == LANGUAGE_ID_DEFAULT ? DefaultLanguageLabel(m_language) : CString(language.text);
}

// Decodes the menu's numbers, where the offset in a range carries the value: 40103 is print mode
// 3, 40489 is reader 89 and 40502 the third printer. An offset that names no reader or printer
// changes nothing but still counts as handled.
BOOL CTrovanelTrayDlg::OnCommand(UINT command) {
  if (command == 40002 || command == 40008 || command == 40052) {
    BOOL& box = Check(command == 40002 ? IDC_AUTO_CLOSE : command == 40008 ? IDC_PREVIEW : IDC_LAUNCH_READER);
    box = !box;
  } else if (command >= 40100 && command <= 40199) {
    SetPrintMode(static_cast<int>(command - 40100));
  } else if (command >= 40200 && command <= 40299) {
    // The offset is a row of the language table, not a position in the list, which is sorted;
    // hence the search by item data.
    m_languages.SelectItemByData(command - 40200);
  } else if (command >= 40400 && command <= 40499) {
    int reader = static_cast<int>(command - 40400);
    if (reader == READER_AUTO || reader == READER_SPECIFIC) m_reader = reader;
  } else if (command >= 40500 && command <= 40599) {
    int index = static_cast<int>(command - 40500);
    if (index < m_printers.GetCount()) {
      // Picking a printer implies the print-to mode, for which the menu has no command of its own.
      SetPrintMode(5);
      m_printers.SetSelection(index);
      m_printerChosen = TRUE;
    }
  } else {
    return FALSE;
  }
  // Saving has to come before loading, which would otherwise put the stored values back over the
  // change. The load also clears m_printerChosen, so the printer must be written here.
  SaveSettings();
  LoadSettings();
  UpdateControlStates();
  return TRUE;
}
