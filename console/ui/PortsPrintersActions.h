// The requests of the ports and printers page without its window: the ports and printers configuration
// read from the service, the removals asked one by one, the duplicates of a port or printer (and their
// deletion when the dialog on the copy is cancelled), the special rights of a printer, and the states of
// the page's buttons. Every action runs on a connection of its own through the sheet.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "console/ui/ServerLink.h"
#include "console/ui/UserPrinterRights.h"

struct TPageButtons {
  BOOL removePorts = FALSE;       // 1088
  BOOL onePort = FALSE;           // 1087, 1093
  BOOL removePrinters = FALSE;    // 1091
  BOOL onePrinter = FALSE;        // 1092, 1094, 1096, 1100
};

class CPortsPrintersActions {
 public:
  explicit CPortsPrintersActions(const TServerLink& link) : m_link(link) {}

  static TPageButtons Buttons(int selectedPorts, int selectedPrinters);
  const TServerLink& GetLink() const { return m_link; }

  // The ports and printers configuration (the member "ConfigPortsPrinters" of the last reply).
  CJSon& Config() { return m_config; }
  // getPortsPrintersConfig; FALSE, the configuration kept, when the connection or the request failed.
  BOOL Reload(BOOL wantAllPrinters);

  // Each port asked (Yes/No) and deleted on Yes, in the given order; FALSE when a connection failed,
  // which ends the walk (the caller then does not refresh).
  BOOL RemovePorts(const CStringArray& names);
  BOOL RemovePrinters(const CStringArray& names);
  // A new port with the configuration of the named one; "" when it could not be made (box shown).
  CString DuplicatePort(const CString& name);
  // "Copy of <name>" with the named printer's configuration; "" when it could not be made.
  CString DuplicatePrinter(const CString& name);
  // The copy deleted again (the dialog on it was cancelled); a failure shows its box.
  void DeletePort(const CString& name);
  void DeletePrinter(const CString& name);

  // The dialog's four lists read for its printer; when the connection or the request failed the
  // dialog opens with empty lists and without OK.
  BOOL ReadRights(CUserPrinterRights& rights);
  // The dialog's lists sent after its OK; a failure shows no box.
  BOOL WriteRights(CUserPrinterRights& rights);

 private:
  BOOL Remove(const CStringArray& names, int askMessage, BOOL (CPortsPrintersActions::*remove)(const CString&));
  BOOL RemovePortOn(const CString& name);
  BOOL RemovePrinterOn(const CString& name);
  void Error(const CString& text) const;

  TServerLink m_link;
  CJSon m_config;
};
