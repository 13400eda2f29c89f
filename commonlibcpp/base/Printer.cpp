/*
 * Reads and changes the access rights on one spooler printer, and turns status and enumeration
 * bits into text. A grant or revoke resolves the account or textual SID to a binary SID, reads the
 * printer's descriptor into a copy, edits that copy in memory and writes only its DACL back. A
 * step that fails before the write therefore leaves the printer as it was. The handle is the state
 * all of this shares: reading and writing the descriptor return FALSE while it is null, so
 * OpenPrinter must succeed first unless the object was built from a handle.
 */
#include "commonlibcpp/base/Printer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/WinError.h"

namespace {

// Shared by all printers and null until the first constructor sets it. The free functions below
// log through the same pointer.
CLogger* s_log = nullptr;

#define PR_TRACE(...) LOG_IF_ENABLED(s_log, PRIORITY_TRACE, __VA_ARGS__)
#define PR_DEBUG(...) LOG_IF_ENABLED(s_log, PRIORITY_DEBUG, __VA_ARGS__)
#define PR_INFO(...) LOG_IF_ENABLED(s_log, PRIORITY_INFO, __VA_ARGS__)
#define PR_ERROR(...) LOG_IF_ENABLED(s_log, PRIORITY_ERROR, __VA_ARGS__)

// Narrows the handle to the unsigned long that the %08lX of the trace lines expects.
unsigned long HandleText(HANDLE handle) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)); }

struct FlagName {
  DWORD bit;
  const char* name;
};

// Texts are joined in table order, lowest bit first, so 0x82 gives "error,offline" whatever order
// the bits were set in.
const FlagName kStatusNames[] = {
    {0x1, "paused"},           {0x2, "error"},           {0x4, "pending deletion"},
    {0x8, "paper jam"},        {0x10, "paper out"},      {0x20, "manual feed"},
    {0x40, "paper problem"},   {0x80, "offline"},        {0x100, "io active"},
    {0x200, "busy"},           {0x400, "printing"},      {0x800, "output bin full"},
    {0x1000, "not available"}, {0x2000, "waiting"},      {0x4000, "processing"},
    {0x8000, "initializing"},  {0x10000, "warning up"},  {0x20000, "toner low"},
    {0x40000, "no toner"},     {0x80000, "page punt"},   {0x100000, "user intervention"},
    {0x200000, "out of memory"}, {0x400000, "door open"}, {0x800000, "server unknown"},
    {0x1000000, "power save"}, {0x2000000, "server offline"}, {0x4000000, "driver update needed"},
};

const FlagName kEnumFlagNames[] = {
    {PRINTER_ENUM_LOCAL, "Local"},   {PRINTER_ENUM_NETWORK, "Network"}, {PRINTER_ENUM_CONNECTIONS, "Connections"},
    {PRINTER_ENUM_SHARED, "Shared"}, {PRINTER_ENUM_REMOTE, "Remote"},
};

// The row count N comes from the array type, so a row added to a table needs no other change. Bits
// without a row are dropped silently: 0x410 gives "paper out,printing", and a value with only
// unknown bits gives an empty text.
template <size_t N>
CString JoinNames(DWORD bits, const FlagName (&table)[N]) {
  CString text;
  for (const FlagName& row : table) {
    if (!(bits & row.bit)) continue;
    if (!text.IsEmpty()) text += ",";
    text += row.name;
  }
  return text;
}

}  // namespace

// Only stores the name; the spooler is first contacted by OpenPrinter.
CPrinter::CPrinter(const char* printerName) : m_hPrinter(nullptr), m_strPrinterName(printerName) {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.common.printer");
  PR_TRACE("CPrinter::CPrinter(%s)", m_strPrinterName.GetString());
}

// Takes over the handle: the destructor closes it, so the caller must not close it too. The name
// is only a filler for the log lines.
CPrinter::CPrinter(HANDLE printer) : m_hPrinter(printer), m_strPrinterName("Undefined") {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.common.printer");
  PR_TRACE("CPrinter::CPrinter(h=%08lX)", HandleText(printer));
}

CPrinter::~CPrinter() {
  Clean();
  PR_TRACE("CPrinter::~CPrinter");
}

// May be called repeatedly, because ClosePrinter leaves the handle null and a null handle returns
// at once. The result of the close is dropped.
void CPrinter::Clean() {
  if (!m_hPrinter) return;
  PR_TRACE("CPrinter::Clean(h=%08lX) ClosePrinter", HandleText(m_hPrinter));
  ClosePrinter();
}

// The leading :: reaches the spooler function, which this method's own name hides. The handle is
// forgotten even when the close fails, so it is never closed twice.
BOOL CPrinter::ClosePrinter() {
  BOOL ok = ::ClosePrinter(m_hPrinter);
  m_hPrinter = nullptr;
  return ok;
}

BOOL CPrinter::OpenPrinter(ACCESS_MASK accessMask) {
  // A second open would overwrite the first handle, which could then no longer be closed.
  if (m_hPrinter) {
    PR_DEBUG("CPrinter::OpenPrinter(ACCESS_MASK): Printer already opened");
    return FALSE;
  }
  PR_DEBUG("CPrinter::OpenPrinter(ACCESS_MASK=%08X) '%s'", accessMask, m_strPrinterName.GetString());
  // No data type and no device mode are given; only the access matters here. It must cover the
  // later calls, for example WRITE_DAC for a grant or revoke.
  PRINTER_DEFAULTS defaults{nullptr, nullptr, accessMask};
  if (::OpenPrinter(m_strPrinterName, &m_hPrinter, &defaults)) return TRUE;
  // Null is what the other methods test for "not open", so a failed open must not leave anything
  // else in the member.
  m_hPrinter = nullptr;
  PR_ERROR("CPrinter::OpenPrinter(ACCESS_MASK:%08X) '%s': %s", accessMask, m_strPrinterName.GetString(),
           ::GetLastErrorText());
  return FALSE;
}

// Same guard and same reset on failure as the overload above, but data type, device mode and
// access all come from the caller.
BOOL CPrinter::OpenPrinter(LPPRINTER_DEFAULTS defaults) {
  if (m_hPrinter) {
    PR_DEBUG("CPrinter::OpenPrinter: Printer already opened");
    return FALSE;
  }
  PR_DEBUG("CPrinter::OpenPrinter");
  if (::OpenPrinter(m_strPrinterName, &m_hPrinter, defaults)) return TRUE;
  m_hPrinter = nullptr;
  PR_ERROR("CPrinter::OpenPrinter: %s", ::GetLastErrorText());
  return FALSE;
}

BOOL CPrinter::GetSecurityDescriptor(PSECURITY_DESCRIPTOR* securityDescriptor) {
  PR_TRACE("CPrinter::GetSecurityDescriptor(PSECURITY_DESCRIPTOR * ppSecurityDescriptor)");
  if (!m_hPrinter) {
    PR_DEBUG("CPrinter::GetSecurityDescriptor: hPrinter==NULL");
    return FALSE;
  }
  DWORD needed = 0;
  // The first call offers no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER,
  // leaving the required size in needed. Any other error ends the read.
  if (!::GetPrinter(m_hPrinter, 3, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    PR_ERROR("CPrinter::GetSecurityDescriptor: GetPrinter %s", ::GetLastErrorText());
    return FALSE;
  }
  // Rounded up to a multiple of 8: 61 bytes become (61 + 7) & ~7 = 64. The call below is still
  // told the unrounded size.
  std::vector<BYTE> buffer((needed + 7) & ~7u);
  if (!::GetPrinter(m_hPrinter, 3, buffer.data(), needed, &needed)) {
    PR_ERROR("CPrinter::GetSecurityDescriptor GetPrinter: %s", ::GetLastErrorText());
    return FALSE;
  }
  // The descriptor lies inside buffer and is gone when this method returns, which is why the
  // caller receives a copy.
  PSECURITY_DESCRIPTOR source = reinterpret_cast<PRINTER_INFO_3*>(buffer.data())->pSecurityDescriptor;
  if (!source) {
    // GetPrinter succeeded, so the last error says nothing about the missing descriptor; it is set
    // by hand for the log line and the caller.
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    PR_ERROR("CPrinter::GetSecurityDescriptor GetPrinter: %s", ::GetLastErrorText());
    return FALSE;
  }
  *securityDescriptor = CSecurityDescriptor::CopySecurityDescriptor(source);
  return TRUE;
}

// On failure the caller's pointer is left untouched, so it should be null beforehand if it is
// deleted in any case.
BOOL CPrinter::GetSecurityDescriptor(CSecurityDescriptor** securityDescriptor) {
  PR_TRACE("CPrinter::GetSecurityDescriptor(CSecurityDescriptor ** ppSecurityDescriptor)");
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!GetSecurityDescriptor(&raw)) return FALSE;
  *securityDescriptor = new CSecurityDescriptor(raw, TRUE);
  return TRUE;
}

BOOL CPrinter::SetSecurityDescriptor(PSECURITY_DESCRIPTOR securityDescriptor) {
  PR_TRACE("CPrinter::SetSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor)");
  if (!m_hPrinter) {
    PR_DEBUG("CPrinter::SetPrinterSecurityDescriptor: hPrinter==NULL");
    return FALSE;
  }
  PRINTER_INFO_3 info{securityDescriptor};
  if (::SetPrinter(m_hPrinter, 3, reinterpret_cast<LPBYTE>(&info), 0)) return TRUE;
  PR_ERROR("CPrinter::SetPrinterSecurityDescriptor: SetPrinter error %s", ::GetLastErrorText());
  return FALSE;
}

// Grants, revokes and RevokeAllRights all reach the printer through this method.
BOOL CPrinter::SetPrinterSecurityDescriptor(CSecurityDescriptor& securityDescriptor) {
  PR_TRACE("CPrinter::SetPrinterSecurityDescriptor(CSecurityDescriptor SecurityDescriptor)");
  // Only the DACL is written: with the owner or group the write would need WRITE_OWNER too, which
  // whoever may change the printer's rights (WRITE_DAC) need not hold.
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!securityDescriptor.GetSecurityDescriptorDacl(present, dacl, defaulted)) return FALSE;
  // SetSecurityDescriptorDacl stores a pointer to the ACL and does not copy it, so the source
  // descriptor must stay alive until the write below is done.
  SECURITY_DESCRIPTOR daclOnly;
  if (!::InitializeSecurityDescriptor(&daclOnly, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&daclOnly, present, dacl, defaulted)) {
    return FALSE;
  }
  return SetSecurityDescriptor(&daclOnly);
}

BOOL CPrinter::WithSecurityDescriptor(const std::function<BOOL(CSecurityDescriptor&)>& use) {
  CSecurityDescriptor* sd = nullptr;
  if (!GetSecurityDescriptor(&sd)) return FALSE;
  // Ownership is taken before the callback runs, so the descriptor is deleted on every way out, an
  // exception from the callback included.
  std::unique_ptr<CSecurityDescriptor> owned(sd);
  return use(*owned);
}

BOOL CPrinter::GetRights(CStringArray& rights) {
  // Emptied before the read, so a failure leaves an empty list and not the rights of an earlier
  // call.
  rights.RemoveAll();
  return WithSecurityDescriptor([&](CSecurityDescriptor& sd) { return GetRightsFromSecurityDescriptor(sd, rights); });
}

// Grants by account name and by textual SID meet here once the binary SID is known.
BOOL CPrinter::GrantSid(PSID sid, ACCESS_MASK accessMask) {
  return WithSecurityDescriptor([&](CSecurityDescriptor& sd) { return GrantSidRights(sd, sid, accessMask); });
}

BOOL CPrinter::RevokeSid(PSID sid, ACCESS_MASK accessMask) {
  return WithSecurityDescriptor([&](CSecurityDescriptor& sd) { return RevokeSidRights(sd, sid, accessMask); });
}

BOOL CPrinter::GrantRights(const char* account, ACCESS_MASK accessMask) {
  PR_DEBUG("Granting printer rights for account:'%s', AccessMask:%08X...", account, accessMask);
  return CSecurityDescriptor::WithAccountSid(account, [&](PSID sid) { return GrantSid(sid, accessMask); });
}

BOOL CPrinter::GrantRightsToSid(const char* textualSid, ACCESS_MASK accessMask) {
  PR_DEBUG("Granting printer rights for sid:'%s', AccessMask:%08X...", textualSid, accessMask);
  PR_DEBUG("Getting Sid from TextualSid...");
  return CSecurityDescriptor::WithTextualSid(textualSid, [&](PSID sid) {
    PR_DEBUG("Sid from TextualSid ok.");
    return GrantSid(sid, accessMask);
  });
}

BOOL CPrinter::RevokeRights(const char* account, ACCESS_MASK accessMask) {
  PR_DEBUG("Revoking printer rights for account:'%s', AccessMask:%08X...", account, accessMask);
  return CSecurityDescriptor::WithAccountSid(account, [&](PSID sid) { return RevokeSid(sid, accessMask); });
}

BOOL CPrinter::RevokeRightsOfSid(const char* textualSid) {
  PR_DEBUG("Revoking printer rights for sid:'%s'...", textualSid);
  // With all 32 bits in the mask nothing remains in RevokeSidRights, so the allowed entry is
  // deleted and none is added back.
  return CSecurityDescriptor::WithTextualSid(textualSid, [&](PSID sid) { return RevokeSid(sid, 0xFFFFFFFFu); });
}

BOOL CPrinter::RevokeAllRights() {
  PR_DEBUG("Revoking all printer rights for printer:'%s'...", m_strPrinterName.GetString());
  PR_INFO("Revoking all rights for printer:'%s'...", m_strPrinterName.GetString());
  CSecurityDescriptor* sd = nullptr;
  if (!GetSecurityDescriptor(&sd)) return FALSE;
  // The printer is written only when emptying the copy worked.
  BOOL ok = sd->DeleteAllSidsFromDacl() && SetPrinterSecurityDescriptor(*sd);
  delete sd;
  return ok;
}

// FALSE means either that the right is missing or that the descriptor could not be read; the
// result does not tell them apart.
BOOL CPrinter::IsGranted(PSID sid, ACCESS_MASK accessMask) {
  CSecurityDescriptor* sd = nullptr;
  if (!GetSecurityDescriptor(&sd)) return FALSE;
  BOOL ok = sd->HasSidRights(sid, accessMask);
  delete sd;
  return ok;
}

// The SID's allowed rights grow by the mask, and the mask's bits leave its denied ACEs (other
// denied bits stay), so that the SID then holds the rights.
BOOL CPrinter::GrantSidRights(CSecurityDescriptor& sd, PSID sid, ACCESS_MASK accessMask) {
  if (accessMask == 0) return TRUE;
  ACCESS_MASK allowed = 0, denied = 0;
  if (!sd.GetSidAccessMask(sid, allowed, ACCESS_ALLOWED_ACE_TYPE) ||
      !sd.GetSidAccessMask(sid, denied, ACCESS_DENIED_ACE_TYPE)) {
    return FALSE;
  }
  // All bits of the mask must be there already. With allowed 0x8 and mask 0xC the test gives 0x8,
  // not 0xC, so the entry is rebuilt with 0x8 | 0xC = 0xC.
  bool allowedHasAll = (allowed & accessMask) == accessMask;
  // A single denied bit of the mask is enough to block the grant.
  bool blocked = (denied & accessMask) != 0;
  if (allowed != 0) {
    PR_TRACE("CurAccessMask: %08X", allowed);
    PR_TRACE("CurAccessMask=%08X GrantAccessMask=%08X", allowed, accessMask);
    // Returning here avoids a write, so a grant that changes nothing needs no WRITE_DAC.
    if (allowedHasAll && !blocked) {
      PR_TRACE("Rights already granted --> nothing to do");
      return TRUE;
    }
  } else {
    PR_TRACE("No access yet --> adding...");
  }
  if (blocked && !sd.RemoveSidRights(sid, accessMask, ACCESS_DENIED_ACE_TYPE)) return FALSE;
  if (!allowedHasAll) {
    // The old allowed entry goes first, so the one added below, which carries old and new bits
    // together, replaces it instead of standing beside it.
    if (allowed != 0 && !sd.DeleteSidFromDacl(sid, ACCESS_ALLOWED_ACE_TYPE)) return FALSE;
    PR_TRACE("AddAccessAllowedAce mask:%08X", allowed | accessMask);
    if (!sd.AddAccessAllowedAce(allowed | accessMask, sid)) return FALSE;
  }
  return SetPrinterSecurityDescriptor(sd);
}

// The mask's bits leave the SID's allowed rights; its denied ACEs stay as they are.
BOOL CPrinter::RevokeSidRights(CSecurityDescriptor& sd, PSID sid, ACCESS_MASK accessMask) {
  if (accessMask == 0) return TRUE;
  ACCESS_MASK allowed = 0;
  if (!sd.GetSidAccessMask(sid, allowed, ACCESS_ALLOWED_ACE_TYPE)) return FALSE;
  if (allowed == 0) {
    PR_TRACE("Aucune affectation en cours --> rien a faire");
    return TRUE;
  }
  PR_TRACE("CurAccessMask=%08X RevokeAccessMask=%08X", allowed, accessMask);
  // No bit in common means nothing to take away, so the printer is not written.
  if ((allowed & accessMask) == 0) {
    PR_TRACE("Rights not granted --> nothing to do");
    return TRUE;
  }
  // An entry is not edited in place: it is deleted and added again with the rest. Allowed 0xC
  // minus mask 0x4 leaves 0x8.
  if (!sd.DeleteSidFromDacl(sid, ACCESS_ALLOWED_ACE_TYPE)) return FALSE;
  ACCESS_MASK remaining = allowed & ~accessMask;
  PR_TRACE("AddAccessAllowedAce mask:%08X", remaining);
  // When nothing remains, the SID ends up without an allowed entry instead of with one that has an
  // empty mask.
  if (remaining != 0 && !sd.AddAccessAllowedAce(remaining, sid)) return FALSE;
  return SetPrinterSecurityDescriptor(sd);
}

CString GetPrinterStatusText(DWORD status) { return JoinNames(status, kStatusNames); }

CString GetEnumPrinterFlagsText(DWORD flags) { return JoinNames(flags, kEnumFlagNames); }

BOOL GetRightsFromSecurityDescriptor(CSecurityDescriptor& sd, CStringArray& rights) {
  rights.RemoveAll();
  PR_DEBUG("Enumerating printer rights from SD...");
  DWORD count = 0;
  if (!sd.GetAceCount(count)) return FALSE;
  for (DWORD i = 0; i < count; ++i) {
    // Fresh for each entry, so when a SID cannot be read its line has empty account and SID
    // fields, not those of the previous entry.
    PSID sid = nullptr;
    ACCESS_MASK mask = 0;
    CString account, text;
    if (sd.GetAceSid(i, sid)) {
      CSecurityDescriptor::GetAccountFromSid(sid, account);
      CSecurityDescriptor::SidToText(sid, text);
    }
    sd.GetAceAccessMask(i, mask);
    CString entry;
    entry.Format("%s!%s!%s!%08X", account.GetString(), text.GetString(),
                 CSecurityDescriptor::AccessMaskToString(mask, 4).GetString(), mask);
    PR_DEBUG("Adding rights:%s", entry.GetString());
    rights.Add(entry);
  }
  return TRUE;
}
