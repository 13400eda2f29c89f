/*
 * Works out which printers an account may use by turning the account into a SID and testing that
 * SID against the access rights of each enumerated printer. Only a failed SID lookup ends the call
 * with FALSE; a printer that cannot be opened is reported and passed over. Messages go out through
 * two optional callbacks that share one userData.
 */
#include "productcommon/common/PrintersForAccount.h"

#include <cstdlib>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/Printer.h"
#include "commonlibcpp/base/SecurityDescriptor.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

void Tell(PrinterMessageCallback callback, LPVOID userData, const CString& text) {
  if (callback) callback(text.GetString(), userData);
}

}  // namespace

BOOL GetPrintersForAccount(const char* account, const char* monitorName, CStringArray& printers,
                           PrinterMessageCallback progress, PrinterMessageCallback error, LPVOID userData,
                           DWORD flags) {
  Tell(progress, userData, FormatString("Enumerate printers for %s...", account));
  PSID sid = nullptr;
  if (!CSecurityDescriptor::GetSidFromAccount(account, sid)) {
    Tell(error, userData, FormatString("GetSidFromAccount (%s)", ::GetLastErrorText()));
    return FALSE;
  }
  // The way back from the SID to a name serves the progress message only, so its results are not
  // checked.
  CString text, lookedUp;
  CSecurityDescriptor::SidToText(sid, text);
  CSecurityDescriptor::GetAccountFromSid(sid, lookedUp);
  Tell(progress, userData,
       FormatString("OriginalAccount:%s SID:%s LookupAccount:%s", account, text.GetString(), lookedUp.GetString()));
  CStringArray names;
  CPrinterConfig::EnumMonitorPrinterNames(names, monitorName, flags);
  for (const CString& name : names) {
    CPrinter printer(name);
    Tell(progress, userData, FormatString("Opening printer '%s'...", name.GetString()));
    // READ_CONTROL is the right to read the printer's security descriptor; PRINTER_ACCESS_USE
    // alone does not include it.
    if (!printer.OpenPrinter(static_cast<ACCESS_MASK>(READ_CONTROL | PRINTER_ACCESS_USE))) {
      Tell(error, userData, FormatString("OpenPrinter(%s) (%s)", name.GetString(), ::GetLastErrorText()));
      // Nothing was opened, so ClosePrinter is skipped.
      continue;
    }
    Tell(progress, userData,
         FormatString("Printer '%s' opened. Checking if user '%s' granted to this printer...", name.GetString(),
                      account));
    if (printer.IsGranted(sid, PRINTER_ACCESS_USE)) {
      Tell(progress, userData, FormatString("Access granted for '%s' on '%s'", account, name.GetString()));
      printers.Add(name);
    }
    printer.ClosePrinter();
    Tell(progress, userData, FormatString("Printer '%s' closed.", name.GetString()));
  }
  // Freed only after the loop, since IsGranted uses the SID for each printer.
  std::free(sid);
  return TRUE;
}
