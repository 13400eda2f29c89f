// One spooler printer by name or handle: its security descriptor and the rights of accounts on
// it; the texts of printer status bits and enumeration flags; the printers an account may use.
#pragma once

#include <functional>

#include "commonlibcpp/base/SecurityDescriptor.h"
#include "platform/Array.h"
#include "platform/Spooler.h"

class CPrinter {
 public:
  explicit CPrinter(const char* printerName);
  explicit CPrinter(HANDLE printer);
  ~CPrinter();
  CPrinter(const CPrinter&) = delete;
  CPrinter& operator=(const CPrinter&) = delete;

  HANDLE GetHandle() const { return m_hPrinter; }
  void Clean();
  BOOL ClosePrinter();
  // FALSE when already open.
  BOOL OpenPrinter(ACCESS_MASK accessMask);
  BOOL OpenPrinter(LPPRINTER_DEFAULTS defaults);

  // A copy the caller frees with free().
  BOOL GetSecurityDescriptor(PSECURITY_DESCRIPTOR* securityDescriptor);
  // An object owning a copy; the caller deletes it.
  BOOL GetSecurityDescriptor(CSecurityDescriptor** securityDescriptor);
  BOOL SetSecurityDescriptor(PSECURITY_DESCRIPTOR securityDescriptor);
  // Writes the descriptor's DACL alone, so a handle with WRITE_DAC suffices; the owner and group stay.
  BOOL SetPrinterSecurityDescriptor(CSecurityDescriptor& securityDescriptor);

  // One "account!SID!rights!mask" line per ACE.
  BOOL GetRights(CStringArray& rights);
  // A grant leaves the SID holding the rights: they join its allowed ACE and leave its denied ACEs.
  BOOL GrantRights(const char* account, ACCESS_MASK accessMask);
  BOOL GrantRightsToSid(const char* textualSid, ACCESS_MASK accessMask);
  // A revoke takes the rights out of the SID's allowed ACE; its denied ACEs stay.
  BOOL RevokeRights(const char* account, ACCESS_MASK accessMask);
  BOOL RevokeRightsOfSid(const char* textualSid);
  BOOL RevokeAllRights();
  BOOL IsGranted(PSID sid, ACCESS_MASK accessMask);

 private:
  // Reads the printer's descriptor, hands it to `use` and frees it.
  BOOL WithSecurityDescriptor(const std::function<BOOL(CSecurityDescriptor&)>& use);
  BOOL GrantSidRights(CSecurityDescriptor& securityDescriptor, PSID sid, ACCESS_MASK accessMask);
  BOOL RevokeSidRights(CSecurityDescriptor& securityDescriptor, PSID sid, ACCESS_MASK accessMask);
  BOOL GrantSid(PSID sid, ACCESS_MASK accessMask);
  BOOL RevokeSid(PSID sid, ACCESS_MASK accessMask);

  HANDLE m_hPrinter;
  CString m_strPrinterName;
};

// "paused,paper out" ...; empty for 0.
CString GetPrinterStatusText(DWORD status);
// "Local,Connections" ...
CString GetEnumPrinterFlagsText(DWORD flags);
BOOL GetRightsFromSecurityDescriptor(CSecurityDescriptor& securityDescriptor, CStringArray& rights);
