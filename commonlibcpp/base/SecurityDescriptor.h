// One security descriptor and the editing of its DACL. Every block the object allocates for a new
// DACL or descriptor is recorded with the name of the allocating operation and freed when the
// object dies, so callers can keep replacing DACLs without tracking the blocks.
#pragma once

#include <functional>
#include <optional>

#include "platform/Array.h"
#include "platform/Security.h"
#include "platform/String.h"

class CSecurityDescriptor {
 public:
  struct CMemAlloc {
    CString tag;
    void* block = nullptr;
  };
  class CMemAllocArray : public CArray<CMemAlloc> {};

  // Without a descriptor: a new empty absolute descriptor owned by the object.
  explicit CSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor = nullptr, BOOL owner = FALSE);
  ~CSecurityDescriptor();
  CSecurityDescriptor(const CSecurityDescriptor&) = delete;
  CSecurityDescriptor& operator=(const CSecurityDescriptor&) = delete;

  PSECURITY_DESCRIPTOR GetDescriptor() const { return m_pSecurityDescriptor; }

  void* Alloc(size_t size, const char* tag);
  void Free(void* block, const char* tag);

  // A copy (self-relative) that the caller frees with free().
  static PSECURITY_DESCRIPTOR CopySecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);

  BOOL GetSecurityDescriptorDacl(BOOL& present, PACL& dacl, BOOL& defaulted);
  BOOL SetSecurityDescriptorDacl(BOOL present, PACL dacl, BOOL defaulted);
  BOOL GetSecurityDescriptorOwner(PSID& owner, BOOL& defaulted);
  BOOL GetSecurityDescriptorGroup(PSID& group, BOOL& defaulted);
  BOOL GetSecurityDescriptorControl(SECURITY_DESCRIPTOR_CONTROL& control, DWORD& revision);
  BOOL GetOwner(CString& account);
  BOOL GetGroup(CString& account);

  BOOL GetAceCount(DWORD& count);
  BOOL GetAceSid(DWORD index, PSID& sid);
  BOOL GetAceAccessMask(DWORD index, ACCESS_MASK& mask);
  static BOOL GetAceAccessMask(PACL acl, DWORD index, ACCESS_MASK& mask);
  BOOL GetAceType(DWORD index, CString& type);
  // The OR of the masks of the SID's ACEs, of every type or of one ACE type.
  BOOL GetSidAccessMask(PSID sid, ACCESS_MASK& mask);
  BOOL GetSidAccessMask(PSID sid, ACCESS_MASK& mask, BYTE aceType);
  BOOL HasSidRights(PSID sid, ACCESS_MASK mask);
  BOOL DumpDacl(CString& text);

  BOOL AddAccessAllowedAce(ACCESS_MASK mask, PSID sid);
  BOOL AddAccessAllowedAce(const char* account, ACCESS_MASK mask);
  BOOL AddAccessAllowedAceForTextualSid(const char* textualSid, ACCESS_MASK mask);
  BOOL AddAccessAllowedAceForAdministrators(ACCESS_MASK mask);
  BOOL AddAce(DWORD index, LPVOID ace, DWORD size);
  BOOL CopyDacl(PACL destination, PACL source);
  BOOL DeleteAce(DWORD index);
  BOOL DeleteAllAces();
  BOOL DeleteSidFromDacl(PSID sid);
  // Deletes the SID's ACEs of one type only.
  BOOL DeleteSidFromDacl(PSID sid, BYTE aceType);
  // Takes the bits of mask out of the SID's ACEs of one type, in place; ACEs left without a bit go.
  BOOL RemoveSidRights(PSID sid, ACCESS_MASK mask, BYTE aceType);
  BOOL DeleteAccountFromDacl(const char* account);
  BOOL DeleteAllSidsFromDacl();
  BOOL ClearDacl();

  // SIDs returned by these are heap blocks the caller frees with free().
  static BOOL GetSidFromAccount(const char* account, PSID& sid);
  static BOOL GetAccountFromSid(PSID sid, CString& account);
  static BOOL GetSidFromTextualSid(const char* text, PSID& sid);
  // Resolves an account name or a SID text, hands the SID to `use` and frees it.
  static BOOL WithAccountSid(const char* account, const std::function<BOOL(PSID)>& use);
  static BOOL WithTextualSid(const char* text, const std::function<BOOL(PSID)>& use);
  static BOOL GetAccountFromTextualSid(const char* text, CString& account);
  static BOOL GetTextualSidFromAccount(const char* account, CString& text);
  static BOOL SidToText(PSID sid, CString& text);
  // Kinds: 0 files and folders, 2 shares, 3 registry keys, 4 printers.
  static CString AccessMaskToString(ACCESS_MASK mask, int kind);
  static CString ControlFlagsToString(SECURITY_DESCRIPTOR_CONTROL control);

 private:
  // The owner or group SID of the header, as its account name.
  typedef BOOL (*HeaderSidReader)(PSECURITY_DESCRIPTOR, PSID*, LPBOOL);
  BOOL ReadHeaderAccount(HeaderSidReader read, const char* failureLine, CString& account);
  BOOL AddAce(PACL acl, DWORD index, LPVOID ace, DWORD size);
  BOOL GrowDaclAndAddAce(PACL dacl, DWORD index, LPVOID ace, DWORD size);
  // The DACL when one is present; else FALSE with ERROR_INVALID_ACL, and a log line when asked.
  BOOL PresentDacl(PACL& dacl, BOOL logMissing);
  BOOL ReadAce(DWORD index, LPVOID& ace, const char* failureLine);
  // The OR of the SID's ACE masks; of one ACE type only when aceType is given.
  BOOL OrSidMasks(PSID sid, ACCESS_MASK& mask, std::optional<BYTE> aceType);
  BOOL SetNewDacl(PACL dacl, BOOL defaulted, const char* failureLine);

  CMemAllocArray m_memAllocs;
  BOOL m_bTrackAllocs;
  BOOL m_bOwner;
  PSECURITY_DESCRIPTOR m_pSecurityDescriptor;
};
