/*
 * Builds the text list of printers a user may see. Names come from two lookups, the account's
 * access rights and the product's special rights, and are merged without repeating a name from the
 * second. Each candidate is then checked against its configuration, the client's address and
 * workstation and, on request, its port type. Those that pass are turned into the result text by
 * CPrinterConfig, and the steps are logged along the way.
 */
#include "service/printers/UserPrintersList.h"

#include <algorithm>

#include "commonlibcpp/base/Printer.h"
#include "commonlibcpp/log/LogFactory.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/PrintersForAccount.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

constexpr const char* kProductMonitor = "Trovanel Monitor";
// Compared with CPrinterConfig::GetPortType, so both values must stay in step with what it
// returns.
constexpr int kPortTypeTrovanelD = 4;
constexpr int kPortTypeHalqord = 5;

CLogger* Log() { return CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc"); }

#define LIST_LOG(priority, ...) LOG_IF_ENABLED(Log(), priority, __VA_ARGS__)

// Handed to GetPrintersForAccount as a callback. The text goes through "%s" so that a percent sign
// in it is not read as a format directive.
void LogMessage(const char* text, LPVOID) { LIST_LOG(PRIORITY_INFO, "%s", text); }
void LogError(const char* text, LPVOID) { LIST_LOG(PRIORITY_ERROR, "%s", text); }

// The format must hold exactly one %s, which receives the name.
void LogNames(const CStringArray& names, const char* format) {
  for (const CString& name : names) LIST_LOG(PRIORITY_INFO, format, name.GetString());
}

// The candidate as an item of the list, or FALSE (with its line) when it does not qualify.
BOOL QualifiedPrinter(const CString& name, LPCTSTR userName, BOOL printersOnly, LPCTSTR clientAddress,
                      LPCTSTR workstation, TPrinter& printer) {
  CPrinterConfig config;
  // A printer whose configuration cannot be read is dropped without a log line from this function.
  if (!config.ReadPrinterConfig(name)) return FALSE;
  if (!CTrovanelCommon::CheckPrinterSpecialRights(name, clientAddress, userName, workstation)) {
    LIST_LOG(PRIORITY_INFO,
             "     --> Printer:'%s' doesn't match with client ip address '%s' and ADOU and Workstation for user '%s'.",
             name.GetString(), clientAddress, userName);
    return FALSE;
  }
  // This narrows the list further than the monitor name given to the lookups: with printersOnly
  // set, a port type of 3 is dropped here, while without it any port type passes.
  if (printersOnly && config.GetPortType() != kPortTypeTrovanelD && config.GetPortType() != kPortTypeHalqord) {
    LIST_LOG(PRIORITY_INFO, "     --> Printer:'%s' is not a TrovanelD or Halqord printer.", name.GetString());
    return FALSE;
  }
  // The item is filled only after all checks have passed, so a refused candidate leaves it
  // untouched.
  printer.PrinterName = name;
  printer.Comment = config.GetComment();
  printer.Location = config.GetLocation();
  printer.DriverName = config.GetDriverName();
  printer.PortName = config.GetPortName();
  printer.ShareName = config.GetShareName();
  printer.IsDirectPrinting = config.IsDirectPrinting();
  printer.IsDirectNetUSB = config.IsDirectNetUSB();
  printer.IsDefault = CPrinterConfig::IsDefaultPrinter(name);
  printer.Status = config.GetStatus();
  printer.Jobs = config.GetJobs();
  LIST_LOG(PRIORITY_INFO, "     --> Adding printer '%s' (Default:%d) for user:'%s'.", name.GetString(),
           printer.IsDefault, userName);
  return TRUE;
}

}  // namespace

// Keeps the order of first, then adds the items of second not yet in result. Repeats inside first
// stay, those inside second go: A, B, A with B, C, C gives A, B, A, C. The result is cleared
// before reading, so it must not be the same array as either input.
void CUserPrintersList::MergeStringArrays(const CStringArray& first, const CStringArray& second, CStringArray& result) {
  result.RemoveAll();
  for (const CString& item : first) result.Add(item);
  for (const CString& item : second) {
    if (std::find(result.begin(), result.end(), item) == result.end()) result.Add(item);
  }
}

// Returns TRUE whether or not a printer is found; an empty result text stands for none. The domain
// may be empty but not null, as its first character is read.
BOOL CUserPrintersList::GetUserPrintersList(UINT connection, LPCTSTR userName, LPCTSTR domain, CString& result,
                                            UINT& count, BOOL printersOnly, LPCTSTR clientAddress, LPCTSTR workstation,
                                            DWORD flags) {
  // Used only in the log lines; the default mark of each item comes from IsDefaultPrinter.
  CString defaultPrinter = CPrinterConfig::GetDefaultPrinterName();
  LIST_LOG(PRIORITY_INFO,
           "[%u] Getting user's printers list for '%s\\%s' [ClientIPAddress:%s/Workstation:%s] (TPrintersOnly:%d, "
           "LocalDefaultPrinter:%s, EnumPrinterFlags:%s)...",
           connection, domain, userName, clientAddress, workstation, printersOnly, defaultPrinter.GetString(),
           GetEnumPrinterFlagsText(flags).GetString());
  // Domain "DOM" and user "bob" give "DOM\bob"; with an empty domain the name stays "bob", without
  // a leading backslash.
  CString account = *domain ? FormatString("%s\\%s", domain, userName) : CString(userName);
  const char* monitor = printersOnly ? kProductMonitor : nullptr;

  LIST_LOG(PRIORITY_INFO, "[%u] Getting user's printers associated to AD account '%s\\%s'...", connection, domain,
           userName);
  CStringArray byAccess, bySpecialRights, candidates;
  GetPrintersForAccount(userName, monitor, byAccess, LogMessage, LogError, nullptr, flags);
  if (byAccess.GetSize() > 0) {
    LIST_LOG(PRIORITY_INFO, "     --> %u printer(s) (AD rights) for '%s'.", static_cast<UINT>(byAccess.GetSize()),
             userName);
    LogNames(byAccess, "       - %s");
  } else {
    LIST_LOG(PRIORITY_INFO, "     no printers associated to AD account %s\\%s", domain, userName);
  }
  CTrovanelCommon::GetPrintersWithSpecialRightsForUser(account, monitor, bySpecialRights);
  if (bySpecialRights.GetSize() > 0) {
    LIST_LOG(PRIORITY_INFO, "     --> %u printer(s) (Special rights) for '%s'.",
             static_cast<UINT>(bySpecialRights.GetSize()), account.GetString());
    LogNames(bySpecialRights, "       - %s");
  }
  // Access-rights names go first, and this order carries through to the printers handed to
  // BuildPrintersList.
  MergeStringArrays(byAccess, bySpecialRights, candidates);
  // With only one source filled, the merged list would just repeat names logged above.
  if (byAccess.GetSize() > 0 && bySpecialRights.GetSize() > 0) {
    LIST_LOG(PRIORITY_INFO, "     --> %u printer(s) after merging both for '%s'.",
             static_cast<UINT>(candidates.GetSize()), account.GetString());
    LogNames(candidates, "       - %s");
  }
  // Cleared before the early return, so text left from an earlier call cannot pass for this user's
  // list.
  result.Empty();
  if (candidates.GetSize() == 0) {
    LIST_LOG(PRIORITY_INFO, "[%u] GetUserPrintersList : no printer for user '%s'.", connection, userName);
    return TRUE;
  }
  LIST_LOG(PRIORITY_INFO, "[%u] Checking printers' configuration (ClientIP/ADOU/Workstation), default printer is '%s'...",
           connection, defaultPrinter.GetString());
  CPrinterArray printers;
  for (const CString& name : candidates) {
    // A fresh item for each candidate keeps values of one printer from leaking into the next.
    TPrinter printer;
    if (QualifiedPrinter(name, userName, printersOnly, clientAddress, workstation, printer)) printers.Add(printer);
  }
  // Counts the printers that qualified, not the candidates: three candidates with one refused give
  // 2.
  count = static_cast<UINT>(printers.GetSize());
  result = CPrinterConfig::BuildPrintersList(printers);
  LIST_LOG(PRIORITY_INFO, "[%u] GetUserPrintersList for user '%s' : '%s'.", connection, userName,
           result.IsEmpty() ? "[None]" : result.GetString());
  return TRUE;
}
