// The special rights of one printer (dialog 161): four lists (users, subnets, AD OUs, workstations)
// edited one entry at a time. The opener sets the language, the printer name and the four arrays (or
// reads them from the print service with ReadRights), runs the dialog and, after OK, finds the edited
// lists in the arrays (WriteRights sends them back). The logic runs without a display; DoModal shows
// it in a CUserPrinterRightsWindow bound to this object.
//
// A read that failed leaves the dialog without OK: the lists it shows are not the printer's, and
// sending them would replace the stored lists with empty ones.
#pragma once

#include "commonlibcpp/net/SockZ.h"
#include "console/ui/ControlTexts.h"
#include "console/ui/ListCells.h"
#include "platform/Array.h"

#define IDD_USER_PRINTER_RIGHTS 161
#define IDC_RIGHTS_USERS_LABEL 1231
#define IDC_RIGHTS_SUBNETS_LABEL 1233
#define IDC_RIGHTS_ADOUS_LABEL 1234
#define IDC_RIGHTS_WORKSTATIONS_LABEL 1236
#define IDC_RIGHTS_USERS_ADD 1239
#define IDC_RIGHTS_USERS_DEL 1240
#define IDC_RIGHTS_USERS_EDIT 1247
#define IDC_RIGHTS_SUBNETS_ADD 1243
#define IDC_RIGHTS_SUBNETS_DEL 1246
#define IDC_RIGHTS_SUBNETS_EDIT 1250
#define IDC_RIGHTS_ADOUS_ADD 1244
#define IDC_RIGHTS_ADOUS_DEL 1248
#define IDC_RIGHTS_ADOUS_EDIT 1251
#define IDC_RIGHTS_WORKSTATIONS_ADD 1245
#define IDC_RIGHTS_WORKSTATIONS_DEL 1249
#define IDC_RIGHTS_WORKSTATIONS_EDIT 1252

// The four lists, top to bottom.
enum { RIGHTS_USERS, RIGHTS_SUBNETS, RIGHTS_ADOUS, RIGHTS_WORKSTATIONS, RIGHTS_LIST_COUNT };

class CUserPrinterRights {
 public:
  explicit CUserPrinterRights(wxWindow* parent = nullptr);

  void SetLanguage(WORD language) { m_language = language; }
  WORD GetLanguage() const { return m_language; }
  void SetPrinterName(const CString& name) { m_printerName = name; }
  const CString& GetPrinterName() const { return m_printerName; }
  // The opener's array of a list: read once at the start, written once on OK.
  CStringArray& GetArray(int list) { return m_arrays[list]; }
  // The rows the dialog shows of a list, with their selection.
  CListCells& GetRows(int list) { return m_rows[list]; }

  // getPrinterSpecialRights into the four arrays; on failure they are emptied, OK stays disabled and
  // GetError says why.
  BOOL ReadRights(CSockZ& endpoint);
  // setPrinterSpecialRights with the four arrays; refused after a failed read.
  BOOL WriteRights(CSockZ& endpoint);
  // The opener could not read the lists (its connection failed): they are emptied and OK disabled.
  void SetReadFailed(const CString& error);
  BOOL IsReadFailed() const { return m_readFailed; }
  const CString& GetError() const { return m_error; }

  // The rows filled from the arrays, the buttons evaluated; TRUE.
  BOOL OnInitDialog();
  CString GetCaption() const;
  void ApplyTexts(wxWindow& window) const;
  // Edit and Del of a list enabled exactly while one of its rows is selected.
  void UpdateButtons();
  BOOL IsEditEnabled(int list) const { return m_editEnabled[list]; }
  BOOL IsOkEnabled() const { return !m_readFailed; }

  // The entry added (the OU and workstation lists ignore a text they hold without regard to case)
  // or the selected row replaced. FALSE, nothing changed, for an entry the stored list cannot hold.
  BOOL AddEntry(int list, const CString& text);
  BOOL EditEntry(int list, const CString& text);
  void DeleteEntry(int list);
  CString GetSelectedEntry(int list) const;
  // The rows read into the arrays.
  void OnOK();

  // The root of the container browser: "LDAP://" and "dc=<part>" for each part of USERDNSDOMAIN
  // split at '.', joined by ',' (an unset variable gives one empty part), cut at 259 characters.
  static CString GetBrowseRoot();
  // The container browser (dialog of the window) started at the path; TRUE and the chosen path when
  // the user chose a container, FALSE on Cancel or after the browser's error box.
  BOOL BrowseOU(wxWindow* owner, const CString& current, CString& chosen) const;

  // wxID_OK or wxID_CANCEL.
  int DoModal();

 private:
  wxWindow* m_parent;
  WORD m_language = 9;
  CString m_printerName;
  CStringArray m_arrays[RIGHTS_LIST_COUNT];
  CListCells m_rows[RIGHTS_LIST_COUNT];
  BOOL m_editEnabled[RIGHTS_LIST_COUNT] = {};
  BOOL m_readFailed = FALSE;
  CString m_error;
};
