// Printer creation and removal.
#include <unistd.h>

#include <memory>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/Printer.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Spooler.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "productcommon/common/MonitorUtilities.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

// Adds printers to the spooler, reads their state, cancels their jobs and removes them. Creation
// first checks that the product's own data will fit, then adds the printer, sets its rights and
// stores the data through the setters in PrinterConfigData.cpp; a failure after the spooler has
// accepted the printer deletes it again. Removal polls the queue, cancels the jobs it finds and
// deletes the printer once it is idle, or regardless when forced. Results travel as a BOOL plus
// the last error, which is why several paths save that error before logging or closing and set it
// again afterwards.
CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.PrinterConfig");
  return s_log;
}

// Null becomes empty text, so the result can go to a %s or a spooler field without a null check.
CString Text(LPCTSTR text) { return CString(text ? text : ""); }

// Everyone's entries out of the printer's DACL, the user in with PRINTER_ALL_ACCESS.
BOOL GiveToUser(CPrinter& printer, const CString& printerName, const CString& user) {
  CSecurityDescriptor* raw = nullptr;
  if (!printer.GetSecurityDescriptor(&raw)) {
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to get printer infos on '%s' (%s)", printerName.GetString(),
                   GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  // Takes ownership of the descriptor handed back through raw, so it is freed on every return
  // below.
  std::unique_ptr<CSecurityDescriptor> security(raw);
  DWORD count = 0;
  security->GetAceCount(count);
  // Runs from the last entry down because a deletion moves the later entries forward. With entries
  // 0 to 2 and a match at 1, an upward loop would go on at 2 and miss the entry that had slid into
  // 1. A count of 0 skips the loop.
  for (DWORD i = count; i-- > 0;) {
    PSID sid = nullptr;
    CString text;
    // S-1-1-0 is the well-known SID of Everyone. Comparing the SID avoids the account name, which
    // differs between system languages.
    if (!security->GetAceSid(i, sid) || !CSecurityDescriptor::SidToText(sid, text) || text != "S-1-1-0") continue;
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Removing rights on '%s' for everyone...", printerName.GetString());
    if (!security->DeleteAce(i)) return FALSE;
  }
  if (!security->AddAccessAllowedAce(user, PRINTER_ALL_ACCESS)) {
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to add rights for user '%s' (%s)", user.GetString(),
                   GetErrorText(error));
    // When the failed call left no error code, ERROR_NONE_MAPPED stands in, so that FALSE is not
    // paired with a success code.
    SetLastError(error ? error : ERROR_NONE_MAPPED);
    return FALSE;
  }
  // The changes so far were made to the descriptor object; this call hands the finished list to
  // the printer.
  if (!printer.SetPrinterSecurityDescriptor(*security)) {
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to set printer security descriptor (%s)", GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// Applies a ready-made descriptor as it stands, whereas GiveToUser edits the one the printer
// already has.
BOOL SetSecurity(CPrinter& printer, PSECURITY_DESCRIPTOR security) {
  if (printer.SetSecurityDescriptor(security)) return TRUE;
  DWORD error = GetLastError();
  LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to set printer security descriptor (%s)", GetErrorText(error));
  SetLastError(error);
  return FALSE;
}

// Fields not set here stay null or zero. The structure only borrows the strings' buffers, so the
// CStrings must live until the spooler call returns; the casts are there because its members are
// not const.
HANDLE AddSpoolerPrinter(const CString& name, const CString& port, const CString& driver, const CString& comment,
                         const CString& location, PSECURITY_DESCRIPTOR security) {
  PRINTER_INFO_2 info{};
  info.pPrinterName = const_cast<LPTSTR>(name.GetString());
  info.pPortName = const_cast<LPTSTR>(port.GetString());
  info.pDriverName = const_cast<LPTSTR>(driver.GetString());
  info.pComment = const_cast<LPTSTR>(comment.GetString());
  info.pLocation = const_cast<LPTSTR>(location.GetString());
  info.pSecurityDescriptor = security;
  LOG_IF_ENABLED(Log(), PRIORITY_TRACE, "Before calling AddPrinter...");
  HANDLE printer = ::AddPrinter(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  // AddPrinter decides on the substitution driver by this error, so it must survive the trace line
  // that follows.
  DWORD error = GetLastError();
  LOG_IF_ENABLED(Log(), PRIORITY_TRACE, "After calling AddPrinter...");
  SetLastError(error);
  return printer;
}

}  // namespace

BOOL CPrinterConfig::AddPrinter(LPCTSTR printerName, LPCTSTR localName, LPCTSTR remoteHost, LPCTSTR portName,
                                LPCTSTR driverName, LPCTSTR substitutionDriverName, BOOL directPrinting,
                                BOOL directNetUSB, LPCTSTR location, LPCTSTR comment, PSECURITY_DESCRIPTOR security,
                                LPCTSTR userAccount) {
  CString name = Text(printerName), driver = Text(driverName), substitution = Text(substitutionDriverName);
  LOG_IF_ENABLED(Log(), PRIORITY_INFO,
                 "Adding printer '%s' on port '%s' (Driver:%s [Substitution:%s], LocalName:%s, RemoteHost:%s, "
                 "DirectPrinting:%d, DirectNetUSB:%d, Location:%s, Comment:%s, PrintProcessor:%s)...",
                 name.GetString(), Text(portName).GetString(), driver.GetString(), substitution.GetString(),
                 Text(localName).GetString(), Text(remoteHost).GetString(), directPrinting, directNetUSB,
                 Text(location).GetString(), Text(comment).GetString(), "[NotSpecified]");
  // Checked before the spooler is touched: a name that is too long is refused here with nothing to
  // undo.
  if (!PrinterDataFits(localName, remoteHost)) return FALSE;
  DWORD start = GetTickCount();
  HANDLE handle = AddSpoolerPrinter(name, Text(portName), driver, Text(comment), Text(location), security);
  // Only an unknown driver leads to a second try, and only if a substitution was given. Any other
  // error, such as a bad port, would come back with the other driver too.
  if (!handle && GetLastError() == ERROR_UNKNOWN_PRINTER_DRIVER && !substitution.IsEmpty()) {
    LOG_IF_ENABLED(Log(), PRIORITY_INFO,
                   "Unable to create printer '%s' with driver '%s', trying to create it with substitution driver '%s'...",
                   name.GetString(), driver.GetString(), substitution.GetString());
    // From here on driver names the one last tried, so the error line below reports the right one.
    driver = substitution;
    handle = AddSpoolerPrinter(name, Text(portName), driver, Text(comment), Text(location), security);
  }
  if (!handle) {
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to add printer '%s' (Driver:%s) (%s)", name.GetString(),
                   driver.GetString(), GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  CPrinter printer(handle);
  BOOL ok = TRUE;
  // A given descriptor wins and userAccount is then ignored. With neither, as from CreatePrinter,
  // the printer keeps the rights it got when it was added.
  if (security) {
    ok = SetSecurity(printer, security);
  } else if (userAccount && *userAccount) {
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Printer '%s' added (TimeSpent:%ums), setting rights with user '%s'...",
                   name.GetString(), static_cast<unsigned>(GetTickCount() - start), userAccount);
    ok = GiveToUser(printer, name, userAccount);
  }
  // Stops at the first step that fails, and none of the data is written if the rights could not be
  // set. The failing step's last error is what the block below reports.
  ok = ok && SetLocalName(handle, localName) && SetDirectPrinting(handle, directPrinting) &&
       SetDirectNetUSB(handle, directNetUSB) && SetRemoteHost(handle, remoteHost);
  if (!ok) {
    // A printer without its rights or data would be open to every user: it goes again.
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to complete printer '%s', deleting it (%s)", name.GetString(),
                   GetErrorText(error));
    ::DeletePrinter(handle);
    SetLastError(error);
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Printer '%s' added successfully.", name.GetString());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CPrinterConfig::CreatePrinter(LPCTSTR printerName, LPCTSTR localName, LPCTSTR remoteHost, LPCTSTR portName,
                                   LPCTSTR driverName, LPCTSTR substitutionDriverName, BOOL directPrinting,
                                   BOOL directNetUSB, LPCTSTR location, LPCTSTR comment) {
  // The two nulls mean no descriptor and no user account, so the rights step is skipped.
  return AddPrinter(printerName, localName, remoteHost, portName, driverName, substitutionDriverName, directPrinting,
                    directNetUSB, location, comment, nullptr, nullptr);
}

// Leaves status and jobs as they were on failure, so a caller should use them only after TRUE. The
// last error is set in both cases.
BOOL CPrinterConfig::GetPrinterStatusAndJobs(HANDLE printer, DWORD& status, DWORD& jobs) {
  DWORD needed = 0, outcome = ERROR_SUCCESS;
  // The call without a buffer is meant to fail with ERROR_INSUFFICIENT_BUFFER and give the size in
  // needed. Any other answer, even success, leaves no usable size and counts as a failure.
  if (GetPrinter(printer, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    outcome = GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_INVALID_DATA);
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "GetPrinterStatusAndJobs/GetPrinter(1) %s", GetErrorText(outcome));
  } else {
    std::vector<BYTE> buffer(needed + 1, 0);
    if (GetPrinter(printer, 2, buffer.data(), needed, &needed)) {
      const auto& info = *reinterpret_cast<const PRINTER_INFO_2*>(buffer.data());
      status = info.Status;
      jobs = info.cJobs;
    } else {
      outcome = GetLastError();
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "GetPrinterStatusAndJobs/GetPrinter(2) %s", GetErrorText(outcome));
    }
  }
  SetLastError(outcome);
  return outcome == ERROR_SUCCESS;
}

BOOL CPrinterConfig::CancelAllJobs(HANDLE printer) {
  DWORD needed = 0, count = 0;
  // Success is accepted here, unlike in GetPrinterStatusAndJobs, because an empty queue needs no
  // bytes. needed is then 0, the buffer gets its one spare byte, and the second call returns a
  // count of 0.
  if (!EnumJobs(printer, 0, 10000, 3, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to enumerate(1) jobs (%s)", GetLastErrorText());
    return FALSE;
  }
  std::vector<BYTE> buffer(needed + 1, 0);
  if (!EnumJobs(printer, 0, 10000, 3, buffer.data(), needed, &needed, &count)) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to enumerate(2) jobs (%s)", GetLastErrorText());
    return FALSE;
  }
  const auto* jobs = reinterpret_cast<const JOB_INFO_3*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    LOG_IF_ENABLED(Log(), PRIORITY_WARN, " Flagging job id:%u to cancel+delete it...", jobs[i].JobId);
    // A refused cancel ends the loop but not the method's TRUE, which only says that the jobs
    // could be listed. DeletePrinter ignores the result and counts the jobs again on its next
    // pass.
    if (!SetJob(printer, jobs[i].JobId, 0, nullptr, JOB_CONTROL_CANCEL)) {
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to flag job id '%u' (%s)", jobs[i].JobId, GetLastErrorText());
      break;
    }
    SetJob(printer, jobs[i].JobId, 0, nullptr, JOB_CONTROL_DELETE);
    SetJob(printer, jobs[i].JobId, 0, nullptr, JOB_CONTROL_SENT_TO_PRINTER);
  }
  return TRUE;
}

// Each pass checks the queue, cancels its jobs and waits a second. With passes 3 and jobs that
// vanish after the first cancel, pass 0 cancels, pass 1 finds the printer idle, and the deletion
// follows two seconds later. With passes 0 nothing is checked and ERROR_BUSY stands, so only force
// gets to the deletion.
BOOL CPrinterConfig::DeletePrinter(LPCTSTR printerName, DWORD passes, BOOL force) {
  CString name = Text(printerName);
  HANDLE printer = nullptr;
  PRINTER_DEFAULTS all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!CMonitorUtilities::OpenPrinter(printerName, &printer, &all)) {
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to open printer '%s' %s)", name.GetString(), GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  DWORD recorded = ERROR_BUSY;  // unless the queue empties within the passes
  bool cancelled = false;
  for (DWORD pass = 0; pass < passes; ++pass) {
    DWORD status = 0, jobs = 0;
    if (!GetPrinterStatusAndJobs(printer, status, jobs)) {
      recorded = GetLastError();
      break;
    }
    if (jobs == 0 && status == 0) {
      LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Printer '%s' ready for removing.", name.GetString());
      recorded = ERROR_SUCCESS;
      break;
    }
    // No jobs but a status other than 0: cancelling cannot change that, so the loop ends at once
    // and ERROR_BUSY stays recorded.
    if (jobs == 0) {
      LOG_IF_ENABLED(Log(), PRIORITY_WARN, "No jobs but printer busy (status '%s') on '%s'",
                     GetPrinterStatusText(status).GetString(), name.GetString());
      break;
    }
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Jobs are still present in queue [%u job(s)] on '%s', trying to cancel them...",
                   jobs, name.GetString());
    CancelAllJobs(printer);
    cancelled = true;
    Sleep(1000);
  }
  // force overrides both a busy printer and a state that could not be read. It does not shorten
  // the passes above.
  if (recorded != ERROR_SUCCESS && !force) {
    ClosePrinter(printer);
    SetLastError(recorded);
    return FALSE;
  }
  // Gives the spooler time to finish with the cancelled jobs; a queue that was empty from the
  // start is deleted without this delay.
  if (cancelled) {
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Waiting for %u seconds before deletion...", 2u);
    Sleep(2000);
  }
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Deleting printer '%s' (ForcePrinterDeletion:%d)...", name.GetString(), force);
  // Force only skips the wait: the deletion's own outcome is the result.
  DWORD outcome = ::DeletePrinter(printer) ? ERROR_SUCCESS : GetLastError();
  if (outcome != ERROR_SUCCESS) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "DeletePrinter/DeletePrinter %s", GetErrorText(outcome));
  }
  ClosePrinter(printer);
  SetLastError(outcome);
  return outcome == ERROR_SUCCESS;
}
