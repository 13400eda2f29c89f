// The settings dialog of the tray program (dialog 102) as state without a display: the print mode's
// radio buttons, the check boxes, the two edits and the three lists, read from and written to the
// per-user client settings, and the tray menu's commands. A window (CTrovanelTrayWindow) shows this
// state and forwards the user's changes to the handlers here.
#pragma once

#include <array>
#include <map>

#include "productcommon/controls/ComboBoxLanguage.h"
#include "productcommon/controls/ComboBoxPrinter.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#define IDC_GROUP_PRINT 1000
#define IDC_RADIO_NO_PRINT 1001
#define IDC_RADIO_DEFAULT 1002
#define IDC_RADIO_CHOOSE 1003
#define IDC_RADIO_SAVE_AS 1004
#define IDC_RADIO_MAIL 1005
#define IDC_SAVE_AS_DIR 1006
#define IDC_BROWSE_SAVE_AS 1007
#define IDC_PREVIEW 1008
#define IDC_AUTO_CLOSE 1009
#define IDC_GROUP_READER 1010
#define IDC_READER 1011
#define IDC_ANOTHER_READER 1012
#define IDC_BROWSE_READER 1013
#define IDC_GROUP_LANGUAGE 1014
#define IDC_LANGUAGE 1015
#define IDC_RADIO_PRINT_TO 1016
#define IDC_HIDE 1018
#define IDC_PRINTER 1019
#define IDC_LAUNCH_READER 1020

#define READER_AUTO 89
#define READER_SPECIFIC 99

class CTrovanelTrayDlg {
 public:
  explicit CTrovanelTrayDlg(BOOL plugIn);

  // "TrovanelTray Version 4.7" for the program name.
  static CString GetTitle(LPCTSTR programName);
  // The UI language from the user's TrovanelClientLanguage (0xFFFF: the user's locale).
  void LoadLanguage();
  // The settings into the dialog (a first run copies the machine values), the labels in the UI
  // language.
  void LoadSettings();
  // Every value to the user's settings; PrintTo only once the user chose a printer.
  void SaveSettings();
  // The printer list only in mode 5, the save-as folder only in mode 3, the program path only for
  // the specific reader.
  void UpdateControlStates();

  // The checked radio button in the order 1001, 1002, 1003, 1016, 1004, 1005; 2 when none is.
  int GetPrintMode() const;
  // Checks the mode's button and clears the others (all clear for a mode outside 0-5).
  void SetPrintMode(int mode);
  CString GetDefaultPrinterLabel() const;
  // The label of the tray menu's printer submenu.
  CString GetPrintToLabel() const;

  // Handlers of the window's controls: each saves.
  void OnSettingChanged() { SaveSettings(); }
  void OnPrinterSelected(int index);
  void OnLanguageChanged(int index);
  void OnReaderSelected(int readerId);
  // A tray-menu command; FALSE when it is none of the menu's.
  BOOL OnCommand(UINT command);

  BOOL IsPlugIn() const { return m_plugIn; }
  WORD GetLanguage() const { return m_language; }
  CString GetLabel(int control) const;
  BOOL IsEnabled(int control) const;
  BOOL& Check(int control);
  CString& Text(int control) { return control == IDC_SAVE_AS_DIR ? m_saveAsDir : m_anotherReader; }
  CComboBoxPrinter& Printers() { return m_printers; }
  int GetSelectedReader() const { return m_reader; }
  CComboBoxLanguage& Languages() { return m_languages; }
  // The language table's row, its default row labelled in the UI language.
  CString GetLanguageRowLabel(int row) const;

 private:
  static void CopyMachineSettingsOnFirstRun();
  void SetLabels();

  BOOL m_plugIn;
  WORD m_language = 9;
  // Radios 1001, 1002, 1003, 1016, 1004, 1005.
  std::array<BOOL, 6> m_radios{};
  std::map<int, BOOL> m_checks;
  std::map<int, CString> m_labels;
  std::map<int, BOOL> m_enabled;
  CString m_saveAsDir, m_anotherReader;
  CComboBoxPrinter m_printers;
  BOOL m_printerChosen = FALSE;
  int m_reader = READER_AUTO;
  CComboBoxLanguage m_languages;
};
