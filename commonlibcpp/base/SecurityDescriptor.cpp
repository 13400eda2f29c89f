/*
 * Wraps a Win32 security descriptor and reads or edits the access list in its DACL. Deletions, and
 * insertions that fit, change the ACL in place; otherwise a larger ACL is built on the heap,
 * filled with the old ACEs and put into the descriptor by SetSecurityDescriptorDacl. ACLs replaced
 * this way stay on m_memAllocs until the destructor, because the header and earlier results only
 * point into them. Account names and textual SIDs first become binary SIDs in heap blocks, which
 * the With... helpers free once the edit is done.
 */
#include "commonlibcpp/base/SecurityDescriptor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Accounts.h"
#include "platform/WinError.h"

namespace {

// Shared by the objects of the class and fetched by the first constructor that runs.
CLogger* s_log = nullptr;

#define SD_TRACE(...) LOG_IF_ENABLED(s_log, PRIORITY_TRACE, __VA_ARGS__)
#define SD_INFO(...) LOG_IF_ENABLED(s_log, PRIORITY_INFO, __VA_ARGS__)
#define SD_ERROR(...) LOG_IF_ENABLED(s_log, PRIORITY_ERROR, __VA_ARGS__)

// Room for an ACE header, its mask and the largest SID.
const DWORD kAceBufferSize = 76;
// The longest textual SID read; one of 15 sub-authorities takes at most 183 characters.
const size_t kSidTextLength = 255;

// Traces the call, runs it, and logs the error text under `name` when it fails.
template <class Call>
BOOL TracedCall(const char* traceLine, const char* name, Call call) {
  SD_TRACE("%s", traceLine);
  if (call()) return TRUE;
  SD_INFO("%s %s", name, GetLastErrorText());
  return FALSE;
}

// Plain malloc memory that is not entered in m_memAllocs, so whoever receives it must release it
// with std::free. A size of 0 asks for one byte, because malloc(0) may return NULL and would look
// like exhausted memory.
void* HeapBlock(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

// A row may stand for one bit or for a combination; AppendNames treats both alike.
struct MaskName {
  ACCESS_MASK mask;
  const char* name;
};

// Rights in the upper half of the mask, which mean the same for each kind of object, and their
// combinations. Appended after the file, share and key tables but not after the printer table,
// which has its own rows for such bits.
const MaskName kCommonTail[] = {
    {0x10000, "DELETE"},           {0x20000, "READ_CONTROL"},
    {0x40000, "WRITE_DAC"},        {0x80000, "WRITE_OWNER"},
    {0x100000, "SYNCHRONIZE"},     {0x200000, "unknown"},
    {0x400000, "unknown"},         {0x800000, "unknown"},
    {0x1000000, "ACCESS_SYSTEM_SECURITY"}, {0x2000000, "MAXIMUM_ALLOWED"},
    {0x4000000, "unknown"},        {0x8000000, "unknown"},
    {0x10000000, "GENERIC_ALL"},   {0x20000000, "GENERIC_EXECUTE"},
    {0x40000000, "GENERIC_WRITE"}, {0x80000000, "GENERIC_READ"},
    {0xFFFF, "SPECIFIC_RIGHTS_ALL"}, {0xF0000, "STANDARD_RIGHTS_REQUIRED"},
    {0x1F0000, "STANDARD_RIGHTS_ALL"},
};

const MaskName kFileNames[] = {
    {0x1, "file: FILE_READ_DATA, dir: FILE_LIST_DIRECTORY"},
    {0x2, "file: FILE_WRITE_DATA, dir: FILE_ADD_FILE"},
    {0x4, "file: FILE_APPEND_DATA, dir: FILE_ADD_SUBDIRECTORY"},
    {0x8, "FILE_READ_EA"},
    {0x10, "FILE_WRITE_EA"},
    {0x20, "file: FILE_EXECUTE, dir: FILE_TRAVERSE"},
    {0x40, "FILE_DELETE_CHILD"},
    {0x80, "FILE_READ_ATTRIBUTES"},
    {0x100, "FILE_WRITE_ATTRIBUTES"},
    {0x200, "unknown"}, {0x400, "unknown"}, {0x800, "unknown"}, {0x1000, "unknown"},
    {0x2000, "unknown"}, {0x4000, "unknown"}, {0x8000, "unknown"},
    {0x1F01FF, "FILE_ALL_ACCESS"},
    {0x120089, "FILE_GENERIC_READ"},
    {0x120116, "FILE_GENERIC_WRITE"},
    {0x1200A0, "FILE_GENERIC_EXECUTE"},
};

const MaskName kShareNames[] = {
    {0x1, "ACCESS_READ"},   {0x2, "ACCESS_WRITE"},       {0x4, "ACCESS_CREATE"}, {0x8, "ACCESS_EXEC"},
    {0x10, "ACCESS_DELETE"}, {0x20, "ACCESS_ATRIB"},         {0x40, "ACCESS_PERM"},
    {0x80, "unknown"},      {0x100, "unknown"},          {0x200, "unknown"},     {0x400, "unknown"},
    {0x800, "unknown"},     {0x1000, "unknown"},         {0x2000, "unknown"},    {0x4000, "unknown"},
    {0x8000, "ACCESS_GROUP"},
};

const MaskName kKeyNames[] = {
    {0x1, "KEY_QUERY_VALUE"},     {0x2, "KEY_SET_VALUE"}, {0x4, "KEY_CREATE_SUB_KEY"},
    {0x8, "KEY_ENUMERATE_SUB_KEYS"}, {0x10, "KEY_NOTIFY"}, {0x20, "KEY_CREATE_LINK"},
    {0x20006, "KEY_WRITE"},       {0x20019, "KEY_READ"},  {0x20019, "KEY_EXECUTE"},
    {0xF003F, "KEY_ALL_ACCESS"},
};

const MaskName kPrinterNames[] = {
    {0x8, "PRINT"},        {0x10004, "PRINTER_MANAGER"}, {0x10010, "DOCUMENT_MANAGER"},
    {0x20000, "READ_CONTROL"}, {0x40000, "WRITE_DAC"}, {0x80000, "WRITE_OWNER"},
    {0x10000000, "GENERIC_ALL"}, {0x20000000, "GENERIC_EXECUTE"}, {0x40000000, "GENERIC_WRITE"},
    {0x80000000, "GENERIC_READ"},
};

template <size_t N>
void AppendNames(CString& text, ACCESS_MASK mask, const MaskName (&table)[N]) {
  for (const MaskName& row : table) {
    // A row counts only when all its bits are set, so a mask gets its single bits and also the
    // combinations it covers. File mask 0x1200A9 gives the names for 0x1, 0x8, 0x20 and 0x80, then
    // FILE_GENERIC_READ (0x120089) and FILE_GENERIC_EXECUTE (0x1200A0), but not
    // FILE_GENERIC_WRITE, whose 0x2 is missing.
    if ((mask & row.mask) != row.mask) continue;
    if (!text.IsEmpty()) text += " ";
    text += row.name;
  }
}

// Indexed by bit number: entry 2 names control bit 0x4, entry 15 names 0x8000. The order must
// follow the bits, and there must be 16 entries, because ControlFlagsToString looks up each set
// bit here.
const char* const kControlNames[16] = {
    "SE_OWNER_DEFAULTED",       "SE_GROUP_DEFAULTED",       "SE_DACL_PRESENT",        "SE_DACL_DEFAULTED",
    "SE_SACL_PRESENT",          "SE_SACL_DEFAULTED",        "unknown",                "unknown",
    "SE_DACL_AUTO_INHERIT_REQ", "SE_SACL_AUTO_INHERIT_REQ", "SE_DACL_AUTO_INHERITED", "SE_SACL_AUTO_INHERITED",
    "SE_DACL_PROTECTED",        "SE_SACL_PROTECTED",        "unknown",                "SE_SELF_RELATIVE",
};

const char* AceTypeName(BYTE type) {
  switch (type) {
    case ACCESS_ALLOWED_ACE_TYPE: return "ACCESS_ALLOWED_ACE_TYPE";
    case ACCESS_DENIED_ACE_TYPE: return "ACCESS_DENIED_ACE_TYPE";
    case SYSTEM_AUDIT_ACE_TYPE: return "SYSTEM_AUDIT_ACE_TYPE";
    case SYSTEM_ALARM_ACE_TYPE: return "SYSTEM_ALARM_ACE_TYPE";
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE: return "ACCESS_ALLOWED_OBJECT_ACE_TYPE";
    case ACCESS_DENIED_OBJECT_ACE_TYPE: return "ACCESS_DENIED_OBJECT_ACE_TYPE";
    case SYSTEM_AUDIT_OBJECT_ACE_TYPE: return "SYSTEM_AUDIT_OBJECT_ACE_TYPE";
    case SYSTEM_ALARM_OBJECT_ACE_TYPE: return "SYSTEM_ALARM_OBJECT_ACE_TYPE";
    default: return "invalid-ACE-type";
  }
}

// A decimal number of at most 32 bits, the whole text.
bool ParseNumber(const CString& text, DWORD& value) {
  // The digit check comes first because strtoull itself would accept leading blanks and a sign and
  // would stop quietly at the first other character.
  if (text.IsEmpty() || text.SpanIncluding("0123456789") != text) return false;
  unsigned long long number = std::strtoull(text, nullptr, 10);
  // Accepts "4294967295" and refuses "4294967296". Longer numbers that overflow strtoull come back
  // as its largest value and are refused here too.
  if (number > 0xFFFFFFFFull) return false;
  value = static_cast<DWORD>(number);
  return true;
}

// Reads the six authority bytes, highest first, in either of the two spellings SidToText writes:
// "0x" with exactly 12 hexadecimal digits, or a decimal number of at most 32 bits.
bool ParseAuthority(const CString& text, SID_IDENTIFIER_AUTHORITY& authority) {
  authority = SID_IDENTIFIER_AUTHORITY{};
  if (text.Left(2) == "0x") {
    unsigned short b[6];
    if (text.GetLength() != 14 ||
        std::sscanf(text, "0x%02hx%02hx%02hx%02hx%02hx%02hx", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) {
      return false;
    }
    for (int i = 0; i < 6; ++i) authority.Value[i] = static_cast<BYTE>(b[i]);
    return true;
  }
  DWORD value = 0;
  if (!ParseNumber(text, value)) return false;
  // A decimal authority fills only the last four bytes and leaves the first two at zero: "5"
  // becomes 00 00 00 00 00 05.
  for (int i = 0; i < 4; ++i) authority.Value[2 + i] = static_cast<BYTE>(value >> (8 * (3 - i)));
  return true;
}

// The authority and the 1 to SID_MAX_SUB_AUTHORITIES sub-authorities of "S-1-<authority>-<sub>...";
// the revision digit is not read.
bool ParseTextualSid(const CString& text, SID_IDENTIFIER_AUTHORITY& authority, std::vector<DWORD>& subs) {
  // For "S-1-5-32-544" the dashes are at 1, 3 and 5, so the authority is "5" and the rest is
  // "32-544". A text with fewer than three dashes has no sub-authority and is refused.
  int first = text.Find('-');
  int second = first < 0 ? -1 : text.Find('-', first + 1);
  int third = second < 0 ? -1 : text.Find('-', second + 1);
  if (third < 0 || !ParseAuthority(text.Mid(second + 1, third - second - 1), authority)) return false;
  CString rest = text.Mid(third + 1);
  int pos = 0;
  for (CString part = rest.Tokenize("-", pos); pos >= 0; part = rest.Tokenize("-", pos)) {
    DWORD sub = 0;
    // The count is tested before the push, so a sixteenth sub-authority makes the whole text fail
    // instead of being dropped.
    if (subs.size() == SID_MAX_SUB_AUTHORITIES || !ParseNumber(part, sub)) return false;
    subs.push_back(sub);
  }
  return !subs.empty();
}

}  // namespace

// Wraps the given descriptor without copying it. With owner TRUE the destructor releases it with
// std::free, so it must then be a malloc block, such as one from CopySecurityDescriptor; with
// FALSE the caller must keep it alive as long as this object. A NULL descriptor gives a new, empty
// absolute one that the object owns whatever the owner argument says.
CSecurityDescriptor::CSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, BOOL owner)
    : m_bTrackAllocs(TRUE), m_bOwner(owner), m_pSecurityDescriptor(descriptor) {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.common.SecurityDescriptor");
  SD_TRACE("CSecurityDescriptor::CSecurityDescriptor");
  if (descriptor) return;
  m_pSecurityDescriptor = Alloc(sizeof(SECURITY_DESCRIPTOR), "CSecurityDescriptor::CSecurityDescriptor");
  m_bOwner = TRUE;
  if (!::InitializeSecurityDescriptor(m_pSecurityDescriptor, SECURITY_DESCRIPTOR_REVISION)) {
    SD_ERROR("InitializeSecurityDescriptor %s", GetLastErrorText());
  }
}

CSecurityDescriptor::~CSecurityDescriptor() {
  SD_TRACE("CSecurityDescriptor::~CSecurityDescriptor");
  // Free also takes the block off m_memAllocs when it is listed there, so the loop below does not
  // release it a second time.
  if (m_bOwner) Free(m_pSecurityDescriptor, "CSecurityDescriptor::~CSecurityDescriptor");
  for (INT_PTR i = m_memAllocs.GetUpperBound(); i >= 0; --i) std::free(m_memAllocs[i].block);
  m_memAllocs.RemoveAll();
}

// Memory that lives as long as the object unless Free releases it earlier. ACLs put into the
// descriptor come from here, so they stay valid while the header points to them.
void* CSecurityDescriptor::Alloc(size_t size, const char* tag) {
  void* block = HeapBlock(size);
  if (m_bTrackAllocs) m_memAllocs.Add(CMemAlloc{tag, block});
  return block;
}

// Takes the block off the list before releasing it, or the destructor would free it again. A block
// that isn't on the list is simply released.
void CSecurityDescriptor::Free(void* block, const char*) {
  for (INT_PTR i = 0; i < m_memAllocs.GetSize(); ++i) {
    if (m_memAllocs[i].block == block) {
      m_memAllocs.RemoveAt(i);
      break;
    }
  }
  std::free(block);
}

// Returns a self-relative copy, one block without pointers to other memory, whichever form the
// source has. The block comes from HeapBlock: the caller must free it or hand it to a
// CSecurityDescriptor as owner.
PSECURITY_DESCRIPTOR CSecurityDescriptor::CopySecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  // For an absolute descriptor this is the length its self-relative form needs, so the block fits
  // both branches.
  DWORD length = ::GetSecurityDescriptorLength(descriptor);
  void* copy = HeapBlock(length);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  // Self-relative descriptors hold offsets instead of pointers and can be copied byte by byte. In
  // an absolute one the pointers would still lead to the source's parts, so it has to be
  // converted.
  if (control & SE_SELF_RELATIVE) {
    std::memcpy(copy, descriptor, length);
  } else {
    ::MakeSelfRelativeSD(descriptor, copy, &length);
  }
  return copy;
}

BOOL CSecurityDescriptor::GetSecurityDescriptorDacl(BOOL& present, PACL& dacl, BOOL& defaulted) {
  return TracedCall("CSecurityDescriptor::GetSecurityDescriptorDacl", "CSecurityDescriptor::GetSecurityDescriptorDacl",
                    [&] { return ::GetSecurityDescriptorDacl(m_pSecurityDescriptor, &present, &dacl, &defaulted); });
}

// The descriptor stores only the pointer to the ACL, so dacl must stay valid as long as the
// descriptor is used; ACLs built by this class do so by staying on m_memAllocs.
BOOL CSecurityDescriptor::SetSecurityDescriptorDacl(BOOL present, PACL dacl, BOOL defaulted) {
  SD_TRACE("CSecurityDescriptor::SetSecurityDescriptorDacl");
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(m_pSecurityDescriptor, &control, &revision)) return FALSE;
  // Windows sets a DACL only in an absolute descriptor, so a self-relative one has to be replaced
  // by a header with room for pointers.
  if (control & SE_SELF_RELATIVE) {
    // A self-relative block may be shorter than the absolute header and may hold the DACL being
    // set: keep it alive until the end and give the object a header of its own.
    if (m_bOwner) m_memAllocs.Add(CMemAlloc{"CSecurityDescriptor::CSecurityDescriptor", m_pSecurityDescriptor});
    m_pSecurityDescriptor = Alloc(sizeof(SECURITY_DESCRIPTOR), "CSecurityDescriptor::SetSecurityDescriptorDacl");
    // The new header is on m_memAllocs already and is released from there by the destructor.
    m_bOwner = FALSE;
  }
  if (!::InitializeSecurityDescriptor(m_pSecurityDescriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(m_pSecurityDescriptor, present, dacl, defaulted)) {
    return FALSE;
  }
  SD_TRACE("CSecurityDescriptor::SetSecurityDescriptorDacl ok!!");
  return TRUE;
}

BOOL CSecurityDescriptor::GetSecurityDescriptorOwner(PSID& owner, BOOL& defaulted) {
  return TracedCall("CSecurityDescriptor::GetSecurityDescriptorOwner", "CSecurityDescriptor::GetSecurityDescriptorOwner",
                    [&] { return ::GetSecurityDescriptorOwner(m_pSecurityDescriptor, &owner, &defaulted); });
}

BOOL CSecurityDescriptor::GetSecurityDescriptorGroup(PSID& group, BOOL& defaulted) {
  return TracedCall("CSecurityDescriptor:GetSecurityDescriptorGroup", "CSecurityDescriptor::GetSecurityDescriptorGroup",
                    [&] { return ::GetSecurityDescriptorGroup(m_pSecurityDescriptor, &group, &defaulted); });
}

BOOL CSecurityDescriptor::GetSecurityDescriptorControl(SECURITY_DESCRIPTOR_CONTROL& control, DWORD& revision) {
  return TracedCall("CSecurityDescriptor::GetSecurityDescriptorControl",
                    "CSecurityDescriptor::GetSecurityDescriptorControl",
                    [&] { return ::GetSecurityDescriptorControl(m_pSecurityDescriptor, &control, &revision); });
}

BOOL CSecurityDescriptor::GetOwner(CString& account) {
  SD_TRACE("CSecurityDescriptor::GetOwner");
  return ReadHeaderAccount(::GetSecurityDescriptorOwner,
                           "CSecurityDescriptor::GetOwner: GetSecurityDescriptorOwner %s", account);
}

BOOL CSecurityDescriptor::GetGroup(CString& account) {
  SD_TRACE("CSecurityDescriptor::GetGroup");
  return ReadHeaderAccount(::GetSecurityDescriptorGroup,
                           "CSecurityDescriptor::GetGroup: GetSecurityDescriptorGroup %s", account);
}

// Common part of GetOwner and GetGroup, which differ only in the Windows function passed as read.
// TRUE means that the header could be read: account stays untouched when the descriptor has no
// such SID or when the SID can't be resolved to a name.
BOOL CSecurityDescriptor::ReadHeaderAccount(HeaderSidReader read, const char* failureLine, CString& account) {
  PSID sid = nullptr;
  BOOL defaulted = FALSE;
  if (!read(m_pSecurityDescriptor, &sid, &defaulted)) {
    SD_INFO(failureLine, GetLastErrorText());
    return FALSE;
  }
  if (sid) GetAccountFromSid(sid, account);
  return TRUE;
}

// A missing or NULL DACL counts as 0 ACEs and succeeds, so loops over the count simply do nothing.
// PresentDacl, in contrast, treats that case as a failure.
BOOL CSecurityDescriptor::GetAceCount(DWORD& count) {
  SD_TRACE("CSecurityDescriptor::GetAceCount");
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(present, dacl, defaulted)) return FALSE;
  count = 0;
  if (!present || !dacl) return TRUE;
  ACL_SIZE_INFORMATION info{};
  if (!::GetAclInformation(dacl, &info, sizeof(info), AclSizeInformation)) return FALSE;
  count = info.AceCount;
  return TRUE;
}

// For work that needs an actual ACL: an absent DACL and a present but NULL one both fail with
// ERROR_INVALID_ACL.
BOOL CSecurityDescriptor::PresentDacl(PACL& dacl, BOOL logMissing) {
  BOOL present = FALSE, defaulted = FALSE;
  if (!GetSecurityDescriptorDacl(present, dacl, defaulted)) return FALSE;
  if (present && dacl) return TRUE;
  if (logMissing) SD_ERROR("NO DACL present");
  // Set after the log call, so that logging can't replace the code the caller reads.
  SetLastError(ERROR_INVALID_ACL);
  return FALSE;
}

// The ACE returned is a pointer into the DACL itself, not a copy. Deleting or inserting ACEs moves
// the bytes behind it, so it must be read again after each change. failureLine is a format with
// one %s for the error text.
BOOL CSecurityDescriptor::ReadAce(DWORD index, LPVOID& ace, const char* failureLine) {
  PACL dacl = nullptr;
  if (!PresentDacl(dacl, TRUE)) return FALSE;
  if (::GetAce(dacl, index, &ace)) return TRUE;
  SD_INFO(failureLine, GetLastErrorText());
  return FALSE;
}

BOOL CSecurityDescriptor::GetAceSid(DWORD index, PSID& sid) {
  SD_TRACE("CSecurityDescriptor::GetAceSid");
  LPVOID ace = nullptr;
  if (!ReadAce(index, ace, "CSecurityDescriptor::GetAceString: GetAce %s")) return FALSE;
  sid = GetAceSidOf(ace);
  // An ACE without a SID that GetAceSidOf can give is reported as an invalid ACL, so on TRUE sid
  // is not NULL. Like the ACE, it points into the DACL.
  if (sid) return TRUE;
  SetLastError(ERROR_INVALID_ACL);
  return FALSE;
}

BOOL CSecurityDescriptor::GetAceAccessMask(DWORD index, ACCESS_MASK& mask) {
  SD_TRACE("CSecurityDescriptor::GetAceAccessMask");
  LPVOID ace = nullptr;
  if (!ReadAce(index, ace, "CSecurityDescriptor::GetAceAccessMask: GetAce %s")) return FALSE;
  mask = GetAceMaskOf(ace);
  return TRUE;
}

// Reads from the ACL passed in, not from the descriptor held by this object.
BOOL CSecurityDescriptor::GetAceAccessMask(PACL acl, DWORD index, ACCESS_MASK& mask) {
  SD_TRACE("CSecurityDescriptor::GetAceAccessMask");
  LPVOID ace = nullptr;
  if (!::GetAce(acl, index, &ace)) {
    SD_INFO("CSecurityDescriptor::GetAceAccessMask: GetAce %s", GetLastErrorText());
    return FALSE;
  }
  mask = GetAceMaskOf(ace);
  return TRUE;
}

BOOL CSecurityDescriptor::GetAceType(DWORD index, CString& type) {
  SD_TRACE("CSecurityDescriptor::GetAceType");
  LPVOID ace = nullptr;
  if (!ReadAce(index, ace, "CSecurityDescriptor::GetAceString: GetAce %s")) return FALSE;
  type = AceTypeName(GetAceTypeOf(ace));
  return TRUE;
}

// Joins the masks of all ACEs for the SID whatever their type, so rights from allowing and denying
// ACEs end up in the same result. The overload with aceType keeps them apart.
BOOL CSecurityDescriptor::GetSidAccessMask(PSID sid, ACCESS_MASK& mask) {
  SD_TRACE("CSecurityDescriptor::GetSidAccessMask");
  if (!OrSidMasks(sid, mask, std::nullopt)) return FALSE;
  SD_TRACE("CSecurityDescriptor::GetSidAccessMask ok!!!");
  return TRUE;
}

BOOL CSecurityDescriptor::GetSidAccessMask(PSID sid, ACCESS_MASK& mask, BYTE aceType) {
  return OrSidMasks(sid, mask, aceType);
}

// ORs the masks of the ACEs that name exactly this SID; group membership plays no part. No
// matching ACE gives mask 0 and TRUE. Without aceType each type counts.
BOOL CSecurityDescriptor::OrSidMasks(PSID sid, ACCESS_MASK& mask, std::optional<BYTE> aceType) {
  DWORD count = 0;
  if (!GetAceCount(count)) return FALSE;
  mask = 0;
  for (DWORD i = 0; i < count; ++i) {
    LPVOID ace = nullptr;
    if (!ReadAce(i, ace, "CSecurityDescriptor::GetAceString: GetAce %s")) return FALSE;
    PSID aceSid = GetAceSidOf(ace);
    // The SID is tested before EqualSid because some ACE may yield none; such an ACE is passed
    // over here rather than ending the loop.
    if ((!aceType || GetAceTypeOf(ace) == *aceType) && aceSid && ::EqualSid(aceSid, sid)) mask |= GetAceMaskOf(ace);
  }
  return TRUE;
}

// Asks Windows for the effective rights, which take the SID's groups and the denying ACEs into
// account, unlike GetSidAccessMask. An absent DACL gives FALSE.
BOOL CSecurityDescriptor::HasSidRights(PSID sid, ACCESS_MASK mask) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(m_pSecurityDescriptor, &present, &dacl, &defaulted) || !present) return FALSE;
  TRUSTEE trustee;
  ::BuildTrusteeWithSid(&trustee, sid);
  ACCESS_MASK rights = 0;
  if (::GetEffectiveRightsFromAcl(dacl, &trustee, &rights) != ERROR_SUCCESS) return FALSE;
  // All the bits asked for must be granted: with rights 0x1, a mask of 0x3 gives FALSE.
  return (rights & mask) == mask ? TRUE : FALSE;
}

BOOL CSecurityDescriptor::DumpDacl(CString& text) {
  DWORD count = 0;
  if (!GetAceCount(count)) return FALSE;
  text.Format("AceCount:%u\r\n", count);
  for (DWORD i = 0; i < count; ++i) {
    PSID sid = nullptr;
    ACCESS_MASK mask = 0;
    if (!GetAceSid(i, sid) || !GetAceAccessMask(i, mask)) return FALSE;
    CString account;
    // The result is ignored on purpose of the listing: an SID that has no account name leaves the
    // name blank, and the line still shows its mask.
    GetAccountFromSid(sid, account);
    text.AppendFormat("ACE %d: %s (%08X) %s\r\n", static_cast<int>(i), account.GetString(), mask,
                      AccessMaskToString(mask, 4).GetString());
  }
  return TRUE;
}

BOOL CSecurityDescriptor::SetNewDacl(PACL dacl, BOOL defaulted, const char* failureLine) {
  if (SetSecurityDescriptorDacl(TRUE, dacl, defaulted)) return TRUE;
  SD_INFO(failureLine, GetLastErrorText());
  return FALSE;
}

// Appends an allowing ACE after the existing ones. It builds a new ACL of the exact size each
// time, and the descriptor keeps its old DACL until the new one is complete, so a failure while
// building changes nothing.
BOOL CSecurityDescriptor::AddAccessAllowedAce(ACCESS_MASK mask, PSID sid) {
  SD_TRACE("CSecurityDescriptor::AddAccessAllowedAce");
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(present, dacl, defaulted)) return FALSE;
  if (!present) dacl = nullptr;
  // The size of a bare ACL header, used when there is no DACL to measure.
  ACL_SIZE_INFORMATION info{0, 8, 0};
  if (dacl && !::GetAclInformation(dacl, &info, sizeof(info), AclSizeInformation)) {
    SD_INFO("CSecurityDescriptor::AddAccessAllowedAce: GetAclInformation %s", GetLastErrorText());
    return FALSE;
  }
  if (!::IsValidSid(sid)) return FALSE;
  BYTE ace[kAceBufferSize] = {};
  // An ACE of this type is a 4-byte header (type, flags, 2-byte size), a 4-byte mask and the SID.
  // S-1-5-32-544 has a 16-byte SID, which makes 24 bytes. The flags stay 0, so the ACE is not
  // inherited.
  DWORD aceSize = ::GetLengthSid(sid) + 8;
  ace[0] = ACCESS_ALLOWED_ACE_TYPE;
  // One byte is enough for the size: the largest SID has 68 bytes, which gives at most 76, and the
  // high byte stays 0.
  ace[2] = static_cast<BYTE>(aceSize);
  for (int i = 0; i < 4; ++i) ace[4 + i] = static_cast<BYTE>(mask >> (8 * i));
  ::CopySid(kAceBufferSize - 8, ace + 8, sid);

  // Bytes in use, not the allocated size, so free space in the old ACL is not carried over. The
  // first ACE for S-1-5-32-544 takes 8 + 24 = 32 bytes, a second one 32 + 24 = 56.
  DWORD size = info.AclBytesInUse + aceSize;
  PACL acl = static_cast<PACL>(Alloc(size, "CSecurityDescriptor::AddAccessAllowedAce"));
  std::memset(acl, 0, size);
  if (!::InitializeAcl(acl, size, ACL_REVISION)) {
    SD_INFO("CSecurityDescriptor::AddAccessAllowedAce: InitializeAcl %s", GetLastErrorText());
    Free(acl, "CSecurityDescriptor::AddAccessAllowedAce");
    return FALSE;
  }
  // MAXDWORD as the index appends at the end.
  if ((dacl && !CopyDacl(acl, dacl)) || !AddAce(acl, MAXDWORD, ace, aceSize)) {
    SD_INFO("CSecurityDescriptor::AddAccessAllowedAce: AddAce %s", GetLastErrorText());
    Free(acl, "CSecurityDescriptor::AddAccessAllowedAce");
    return FALSE;
  }
  // The old ACL is not freed here; if it came from Alloc, it stays on m_memAllocs until the
  // destructor. An ACL that replaces none is marked as defaulted, otherwise the former flag is
  // kept.
  if (!SetSecurityDescriptorDacl(TRUE, acl, dacl ? defaulted : TRUE)) {
    Free(acl, "CSecurityDescriptor::AddAccessAllowedAce");
    return FALSE;
  }
  SD_TRACE("CSecurityDescriptor::AddAccessAllowedAce ok!!");
  return TRUE;
}

// Resolves the account, lends its SID to use and frees it afterwards, even when use throws. The
// callback must copy what it wants to keep, as AddAccessAllowedAce does with CopySid. If the name
// can't be resolved, use is not called.
BOOL CSecurityDescriptor::WithAccountSid(const char* account, const std::function<BOOL(PSID)>& use) {
  PSID sid = nullptr;
  if (!GetSidFromAccount(account, sid)) return FALSE;
  std::unique_ptr<void, decltype(&std::free)> owned(sid, &std::free);
  return use(sid);
}

BOOL CSecurityDescriptor::WithTextualSid(const char* text, const std::function<BOOL(PSID)>& use) {
  PSID sid = nullptr;
  if (!GetSidFromTextualSid(text, sid)) return FALSE;
  std::unique_ptr<void, decltype(&std::free)> owned(sid, &std::free);
  return use(sid);
}

BOOL CSecurityDescriptor::AddAccessAllowedAce(const char* account, ACCESS_MASK mask) {
  return WithAccountSid(account, [&](PSID sid) { return AddAccessAllowedAce(mask, sid); });
}

BOOL CSecurityDescriptor::AddAccessAllowedAceForTextualSid(const char* textualSid, ACCESS_MASK mask) {
  return WithTextualSid(textualSid, [&](PSID sid) { return AddAccessAllowedAce(mask, sid); });
}

BOOL CSecurityDescriptor::AddAccessAllowedAceForAdministrators(ACCESS_MASK mask) {
  // The well-known SID of the built-in Administrators group. Its account name differs between
  // Windows languages, the SID does not.
  return AddAccessAllowedAceForTextualSid("S-1-5-32-544", mask);
}

// Inserts into the given ACL and never enlarges it. A failure is not logged here, so that the
// caller can still read the error code and decide whether to grow the ACL.
BOOL CSecurityDescriptor::AddAce(PACL acl, DWORD index, LPVOID ace, DWORD size) {
  SD_TRACE("CSecurityDescriptor::AddAce(PACL pAcl)");
  if (!::AddAce(acl, ACL_REVISION, index, ace, size)) return FALSE;
  SD_TRACE("CSecurityDescriptor::AddAce(PACL pAcl) ok!!");
  return TRUE;
}

// The DACL is full: a new one with room for the ACE, the old ACEs copied, the ACE inserted.
BOOL CSecurityDescriptor::GrowDaclAndAddAce(PACL dacl, DWORD index, LPVOID ace, DWORD size) {
  ACL_SIZE_INFORMATION info{};
  if (!::GetAclInformation(dacl, &info, sizeof(info), AclSizeInformation)) {
    SD_INFO("CSecurityDescriptor::AddAce(PACL pAcl): GetAclInformation %s", GetLastErrorText());
    return FALSE;
  }
  // Just enough for the old ACEs and the new one, so the next insertion finds the ACL full and
  // grows it again.
  DWORD newSize = info.AclBytesInUse + size;
  PACL acl = static_cast<PACL>(Alloc(newSize, "CSecurityDescriptor::AddAce"));
  std::memset(acl, 0, newSize);
  if (!::InitializeAcl(acl, newSize, ACL_REVISION)) {
    SD_INFO("CSecurityDescriptor::AddAce(PACL pAcl): InitializeAcl %s", GetLastErrorText());
    Free(acl, "CSecurityDescriptor::AddAce");
    return FALSE;
  }
  // The old ACEs go in first, because index refers to a position among them.
  if (!CopyDacl(acl, dacl) || !::AddAce(acl, ACL_REVISION, index, ace, size)) {
    SD_INFO("CSecurityDescriptor::AddAce(PACL pAcl): AddAce %s", GetLastErrorText());
    Free(acl, "CSecurityDescriptor::AddAce");
    return FALSE;
  }
  if (!SetNewDacl(acl, FALSE, "SetSecurityDescriptorDacl error %s !!!!!!!!")) {
    Free(acl, "CSecurityDescriptor::AddAce");
    return FALSE;
  }
  SD_TRACE("CSecurityDescriptor::AddAce(PACL pAcl) ok!!");
  return TRUE;
}

// Tries the present DACL first and builds a larger one only when there is no room. Pointers into
// the DACL obtained earlier are outdated after either way.
BOOL CSecurityDescriptor::AddAce(DWORD index, LPVOID ace, DWORD size) {
  SD_TRACE("CSecurityDescriptor::AddAce");
  PACL dacl = nullptr;
  if (!PresentDacl(dacl, TRUE)) return FALSE;
  if (!AddAce(dacl, index, ace, size)) {
    // Only a lack of space can be cured by a larger ACL; other errors, such as a malformed ACE,
    // would occur again.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      SD_INFO("CSecurityDescriptor::AddAce(PACL pAcl): AddAce %s", GetLastErrorText());
      return FALSE;
    }
    if (!GrowDaclAndAddAce(dacl, index, ace, size)) return FALSE;
  }
  SD_TRACE("CSecurityDescriptor::AddAce ok!!!");
  return TRUE;
}

// Appends the ACEs of source to destination, which must be initialized and large enough. After a
// failure destination holds only the first ACEs, so the callers here throw it away.
BOOL CSecurityDescriptor::CopyDacl(PACL destination, PACL source) {
  SD_TRACE("CSecurityDescriptor::CopyDacl");
  ACL_SIZE_INFORMATION info{};
  if (!::GetAclInformation(source, &info, sizeof(info), AclSizeInformation)) return FALSE;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    LPVOID ace = nullptr;
    if (!::GetAce(source, i, &ace)) {
      SD_INFO("CSecurityDescriptor::CopyDacl: GetAce %s", GetLastErrorText());
      return FALSE;
    }
    // Appending one by one keeps the order, which matters because Windows evaluates the ACEs of a
    // DACL from first to last.
    if (!::AddAce(destination, ACL_REVISION, MAXDWORD, ace, GetAceSizeOf(ace))) {
      SD_TRACE("AddAce AceIndex=%u bad!", i);
      SD_INFO("CSecurityDescriptor::CopyDacl: AddAce %s", GetLastErrorText());
      return FALSE;
    }
    SD_TRACE("AddAce AceIndex=%u ok!", i);
  }
  SD_TRACE("CSecurityDescriptor::CopyDacl ok!!!");
  return TRUE;
}

// Removes the ACE in place. Those behind it move down by one index, which is why the loops in this
// class that delete run from the last ACE to the first.
BOOL CSecurityDescriptor::DeleteAce(DWORD index) {
  SD_TRACE("CSecurityDescriptor::DeleteAce: AceIndex=%u", index);
  PACL dacl = nullptr;
  if (!PresentDacl(dacl, FALSE)) return FALSE;
  if (!::DeleteAce(dacl, index)) {
    SD_INFO("CSecurityDescriptor::DeleteAce: DeleteAce %s", GetLastErrorText());
    return FALSE;
  }
  SD_TRACE("CSecurityDescriptor::DeleteAce ok!!!!");
  return TRUE;
}

BOOL CSecurityDescriptor::DeleteAllAces() {
  DWORD count = 0;
  if (!GetAceCount(count)) return FALSE;
  for (DWORD i = count; i > 0; --i) DeleteAce(i - 1);
  return TRUE;
}

// Deletes the SID's ACEs of each type. It stops at the first failure, and deletions made up to
// then remain.
BOOL CSecurityDescriptor::DeleteSidFromDacl(PSID sid) {
  SD_TRACE("CSecurityDescriptor::DeleteSidFromDacl");
  DWORD count = 0;
  if (!GetAceCount(count)) return FALSE;
  for (DWORD i = count; i > 0; --i) {
    PSID aceSid = nullptr;
    if (!GetAceSid(i - 1, aceSid)) return FALSE;
    if (::EqualSid(aceSid, sid) && !DeleteAce(i - 1)) return FALSE;
  }
  SD_TRACE("CSecurityDescriptor::DeleteSidFromDacl ok!!!");
  return TRUE;
}

// With all mask bits to be removed no right is left over, so RemoveSidRights deletes each ACE it
// changes instead of writing it back.
BOOL CSecurityDescriptor::DeleteSidFromDacl(PSID sid, BYTE aceType) {
  return RemoveSidRights(sid, 0xFFFFFFFFu, aceType);
}

// Takes the mask's bits from the SID's ACEs of one type and leaves the other rights in place:
// 0x1F01FF without 0x2 becomes 0x1F01FD. An ACE left with no rights is removed.
BOOL CSecurityDescriptor::RemoveSidRights(PSID sid, ACCESS_MASK mask, BYTE aceType) {
  DWORD count = 0;
  if (!GetAceCount(count)) return FALSE;
  for (DWORD i = count; i > 0; --i) {
    LPVOID ace = nullptr;
    // Read anew in each round, because the changes of the round before moved ACEs and may have
    // replaced the DACL.
    if (!ReadAce(i - 1, ace, "CSecurityDescriptor::GetAceString: GetAce %s")) return FALSE;
    PSID aceSid = GetAceSidOf(ace);
    ACCESS_MASK old = GetAceMaskOf(ace);
    if (GetAceTypeOf(ace) != aceType || !aceSid || !::EqualSid(aceSid, sid) || (old & mask) == 0) continue;
    // Copied before the deletion, since ace points into the DACL and DeleteAce moves other bytes
    // there.
    std::vector<BYTE> copy(static_cast<BYTE*>(ace), static_cast<BYTE*>(ace) + GetAceSizeOf(ace));
    ACCESS_MASK left = old & ~mask;
    // The mask is at bytes 4 to 7 of the ACE, lowest byte first.
    for (int b = 0; b < 4; ++b) copy[4 + b] = static_cast<BYTE>(left >> (8 * b));
    if (!DeleteAce(i - 1)) return FALSE;
    // Goes back to the same index, so the order of evaluation stays as it was. The copy has the
    // size of the ACE just deleted and fits into the space that became free.
    if (left && !AddAce(i - 1, copy.data(), static_cast<DWORD>(copy.size()))) return FALSE;
  }
  return TRUE;
}

BOOL CSecurityDescriptor::DeleteAccountFromDacl(const char* account) {
  return WithAccountSid(account, [&](PSID sid) { return DeleteSidFromDacl(sid); });
}

BOOL CSecurityDescriptor::DeleteAllSidsFromDacl() {
  SD_TRACE("CSecurityDescriptor::DeleteAllSidsFromDacl");
  DWORD count = 0;
  if (!GetAceCount(count)) return FALSE;
  for (DWORD i = count; i > 0; --i) {
    PSID sid = nullptr;
    if (!GetAceSid(i - 1, sid) || !DeleteAce(i - 1)) return FALSE;
  }
  SD_TRACE("CSecurityDescriptor::DeleteAllSidsFromDacl ok!!!");
  return TRUE;
}

// Empties the DACL but leaves it present. Windows grants nobody access through an empty DACL,
// while an absent one restricts nobody; an absent DACL stays absent here.
BOOL CSecurityDescriptor::ClearDacl() {
  SD_TRACE("CSecurityDescriptor::ClearDacl");
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(present, dacl, defaulted)) return FALSE;
  if (present && dacl) {
    ACL_SIZE_INFORMATION info{};
    if (!::GetAclInformation(dacl, &info, sizeof(info), AclSizeInformation)) return FALSE;
    for (DWORD i = info.AceCount; i > 0; --i) {
      if (::DeleteAce(dacl, i - 1)) continue;
      if (i == 1) {
        SD_INFO("CSecurityDescriptor::ClearDacl: DeleteAce Index 0 %s", GetLastErrorText());
      } else {
        SD_INFO("CSecurityDescriptor::ClearDacl: DeleteAce Index %u %s", i - 1, GetLastErrorText());
      }
      return FALSE;
    }
  }
  // Hands back the same ACL, now empty. For a self-relative descriptor this also changes it to an
  // absolute header that points into the old block.
  if (!SetSecurityDescriptorDacl(present, dacl, defaulted)) {
    SD_INFO("::SetSecurityDescriptorDacl %s", GetLastErrorText());
    return FALSE;
  }
  SD_TRACE("CSecurityDescriptor::ClearDacl ok!!");
  return TRUE;
}

// On TRUE the caller owns sid and must release it with std::free; on failure sid is NULL. The
// WithAccountSid helper takes care of this.
BOOL CSecurityDescriptor::GetSidFromAccount(const char* account, PSID& sid) {
  SD_TRACE("CSecurityDescriptor::GetSidFromAccount");
  sid = nullptr;
  char domain[256];
  DWORD sidSize = 0, domainSize = sizeof(domain);
  SID_NAME_USE use;
  // The first call passes no SID buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER;
  // its purpose is to learn the size in sidSize.
  BOOL ok = ::LookupAccountName(nullptr, account, nullptr, &sidSize, domain, &domainSize, &use);
  if (ok || GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    sid = HeapBlock(sidSize);
    // The first call has overwritten this with a length, so the real buffer size is set again.
    domainSize = sizeof(domain);
    if (::LookupAccountName(nullptr, account, sid, &sidSize, domain, &domainSize, &use)) {
      SD_TRACE("Domaine = %s", domain);
      return TRUE;
    }
    std::free(sid);
    sid = nullptr;
  }
  SD_INFO("CSecurityDescriptor::GetSidFromAccount: LookupAccountName %s", GetLastErrorText());
  return FALSE;
}

// Gives "DOMAIN\name", or the name alone for accounts without a domain. account is left untouched
// when the lookup fails.
BOOL CSecurityDescriptor::GetAccountFromSid(PSID sid, CString& account) {
  SD_TRACE("CSecurityDescriptor::GetAccountFromSid");
  char name[256], domain[256];
  DWORD nameSize = sizeof(name), domainSize = sizeof(domain);
  SID_NAME_USE use;
  if (!::LookupAccountSid(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    SD_INFO("CSecurityDescriptor::GetAccountFromSid: LookupAccountSid %s", GetLastErrorText());
    return FALSE;
  }
  account.Format("%s%s%s", domain, domain[0] ? "\\" : "", name);
  return TRUE;
}

BOOL CSecurityDescriptor::GetSidFromTextualSid(const char* text, PSID& sid) {
  sid = nullptr;
  // A text that does not fit, or that has more sub-authorities than a SID holds, names no SID: cut short
  // it would name another one.
  std::vector<DWORD> subs;
  SID_IDENTIFIER_AUTHORITY authority;
  if (!text || std::strlen(text) > kSidTextLength || !ParseTextualSid(text, authority, subs)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // Layout: revision, number of sub-authorities, six authority bytes, then 4 bytes per
  // sub-authority. "S-1-5-32-544" takes 8 + 4 * 2 = 16 bytes.
  BYTE* block = static_cast<BYTE*>(HeapBlock(8 + 4 * subs.size()));
  block[0] = SID_REVISION;
  block[1] = static_cast<BYTE>(subs.size());
  std::memcpy(block + 2, authority.Value, 6);
  for (size_t i = 0; i < subs.size(); ++i) {
    // Sub-authorities are stored lowest byte first, the reverse of the authority: 544 (0x220)
    // becomes 20 02 00 00.
    for (int b = 0; b < 4; ++b) block[8 + 4 * i + b] = static_cast<BYTE>(subs[i] >> (8 * b));
  }
  sid = block;
  return TRUE;
}

BOOL CSecurityDescriptor::GetAccountFromTextualSid(const char* text, CString& account) {
  SD_TRACE("CSecurityDescriptor::GetAccountFromTextualSid %s", text ? text : "");
  return WithTextualSid(text, [&](PSID sid) { return GetAccountFromSid(sid, account); });
}

BOOL CSecurityDescriptor::GetTextualSidFromAccount(const char* account, CString& text) {
  return WithAccountSid(account, [&](PSID sid) { return SidToText(sid, text); });
}

// The reverse of GetSidFromTextualSid: what it writes can be read back to the same SID. text is
// assigned only at the end and stays untouched for an invalid SID.
BOOL CSecurityDescriptor::SidToText(PSID sid, CString& text) {
  if (!::IsValidSid(sid)) return FALSE;
  const BYTE* p = static_cast<const BYTE*>(sid);
  const BYTE* a = p + 2;
  CString result("S-1-");
  // An authority below 2^32 is written in decimal, a larger one as "0x" and 12 digits;
  // ParseAuthority tells them apart by the prefix.
  if (a[0] == 0 && a[1] == 0) {
    result.AppendFormat("%u", (static_cast<DWORD>(a[2]) << 24) | (static_cast<DWORD>(a[3]) << 16) |
                                  (static_cast<DWORD>(a[4]) << 8) | a[5]);
  } else {
    result.AppendFormat("0x%02hx%02hx%02hx%02hx%02hx%02hx", static_cast<unsigned short>(a[0]),
                        static_cast<unsigned short>(a[1]), static_cast<unsigned short>(a[2]),
                        static_cast<unsigned short>(a[3]), static_cast<unsigned short>(a[4]),
                        static_cast<unsigned short>(a[5]));
  }
  for (BYTE i = 0; i < p[1]; ++i) {
    const BYTE* s = p + 8 + 4 * i;
    result.AppendFormat("-%u", static_cast<DWORD>(s[0]) | (static_cast<DWORD>(s[1]) << 8) |
                                   (static_cast<DWORD>(s[2]) << 16) | (static_cast<DWORD>(s[3]) << 24));
  }
  text = result;
  return TRUE;
}

// kind selects the table for the low bits, whose meaning depends on the object: 0 file or
// directory, 2 share, 3 registry key, 4 printer. Another kind gives an empty text.
CString CSecurityDescriptor::AccessMaskToString(ACCESS_MASK mask, int kind) {
  SD_TRACE("CSecurityDescriptor::AccessMaskToString");
  CString text;
  switch (kind) {
    case 0: AppendNames(text, mask, kFileNames); break;
    case 2: AppendNames(text, mask, kShareNames); break;
    case 3: AppendNames(text, mask, kKeyNames); break;
    // Returns at once, because this table already names the standard and generic rights it covers;
    // the common tail would list READ_CONTROL and others twice.
    case 4: AppendNames(text, mask, kPrinterNames); return text;
    default: return text;
  }
  AppendNames(text, mask, kCommonTail);
  return text;
}

// Joins the names of the set bits, lowest first: 0x8004 gives "SE_DACL_PRESENT SE_SELF_RELATIVE".
CString CSecurityDescriptor::ControlFlagsToString(SECURITY_DESCRIPTOR_CONTROL control) {
  SD_TRACE("CSecurityDescriptor::ControlFlagsToString");
  CString text;
  for (int bit = 0; bit < 16; ++bit) {
    if (!(control & (1u << bit))) continue;
    if (!text.IsEmpty()) text += " ";
    text += kControlNames[bit];
  }
  return text;
}
