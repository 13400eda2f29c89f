/*
 * Reads and changes the access entries that decide whether a user may change the password. A
 * StoredDescriptor fetches the security descriptor over its own connection and keeps a separate
 * working copy of the DACL. GetObjectACE finds entries in that copy, SetTrusteeEntry retypes or
 * appends them, Canonicalise sorts them, and Write sends the whole descriptor back. Read must
 * succeed before the other StoredDescriptor methods are used. The setter finishes by reading the
 * object again through a second StoredDescriptor.
 */
#include "commonlibcpp/ads/ChangePasswordAccess.h"

#include <cstdio>
#include <cstring>

#include "commonlibcpp/ads/ADsError.h"
#include "commonlibcpp/ads/ADsHelpers.h"
#include "commonlibcpp/ads/ADsLog.h"
#include "commonlibcpp/ads/LdapConnection.h"
#include "platform/Accounts.h"

namespace {

const char kAttribute[] = "nTSecurityDescriptor";
// The object type GUID starts at this offset when the flags say it is present. The 4-byte header
// is type, flags and a 16-bit size.
const DWORD kObjectHeader = 4 + 4 + 4;  // header, mask, flags

void Trace(const char* format, ...) TROVANEL_PRINTF(1, 2);
void Trace(const char* format, ...) {
  CLogger* log = ADsLog(ADS_LOG_SERVICES);
  // Leaves before formatting, so a disabled trace costs only the level check.
  if (!log || log->GetLevel() < PRIORITY_TRACE) return;
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  log->Trace(text);
}

// The 16 bytes of a braced GUID text (first three fields little-endian).
bool GuidBytes(const char* text, BYTE out[16]) {
  unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
  int n = 0;
  // The %n count is not part of sscanf's result, hence 11 for the fields alone. It is reached only
  // after the closing brace matches, otherwise n stays 0. The widths are upper limits, so the
  // length test of 38 also rejects shortened fields, and text[n] is read only once n is known to
  // be 38.
  if (!text || std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                           &b[3], &b[4], &b[5], &b[6], &b[7], &n) != 11 || n != 38 || text[n] != 0)
    return false;
  // For AB721A53 the bytes become 53 1A 72 AB, and the next field 1E2F becomes 2F 1E. The last
  // eight bytes keep their text order.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(d1 >> (8 * i));
  out[4] = static_cast<BYTE>(d2), out[5] = static_cast<BYTE>(d2 >> 8);
  out[6] = static_cast<BYTE>(d3), out[7] = static_cast<BYTE>(d3 >> 8);
  for (int i = 0; i < 8; ++i) out[8 + i] = static_cast<BYTE>(b[i]);
  return true;
}

// The object types are the consecutive values 5 to 8: allowed, denied, audit and alarm.
bool IsObjectAce(BYTE type) { return type >= ACCESS_ALLOWED_OBJECT_ACE_TYPE && type <= SYSTEM_ALARM_OBJECT_ACE_TYPE; }

// Assembles the value byte by byte, so neither alignment nor the host's byte order matters. The
// top byte is widened first so that its high bit is not shifted into the sign of an int.
DWORD Read32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// The stored descriptor of one object, read and written through one connection.
class StoredDescriptor {
 public:
  // Leaves both buffers filled on success. An object whose descriptor has no DACL, or a null one,
  // is refused with E_ADS_CANT_CONVERT_DATATYPE, so the other methods can rely on a valid list.
  HRESULT Read(const char* path) {
    if (!path) return E_INVALIDARG;
    Trace("Opening object %s...", path);
    HRESULT hr = m_connection.Open(path, "Opening path [[%s]]...");
    if (FAILED(hr)) return hr;
    CStringArray attributes;
    attributes.Add(kAttribute);
    bool found = false;
    // A base search reaches just the opened object. A completed search ends with
    // S_ADS_NOMORE_ROWS, a success code other than S_OK, so the result is tested with FAILED, and
    // the found flag tells whether the attribute came back at all.
    hr = m_connection.Search(m_connection.GetDN(), ADS_SCOPE_BASE, "(objectClass=*)", attributes,
                             [&](const CString&, CArray<ADS_SEARCH_COLUMN>& columns) {
                               for (const ADS_SEARCH_COLUMN& column : columns)
                                 if (column.pszAttrName.CompareNoCase(kAttribute) == 0 && !column.values.empty()) {
                                   m_bytes.assign(column.values[0].begin(), column.values[0].end());
                                   found = true;
                                 }
                             });
    if (FAILED(hr)) return hr;
    if (!found) return E_ADS_PROPERTY_NOT_FOUND;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!IsValidRelativeSecurityDescriptor(m_bytes.data(), static_cast<DWORD>(m_bytes.size())) ||
        !GetSecurityDescriptorDacl(m_bytes.data(), &present, &dacl, &defaulted) || !present || !dacl ||
        !IsValidAcl(dacl))
      return E_ADS_CANT_CONVERT_DATATYPE;
    // GetSecurityDescriptorDacl returns a pointer into m_bytes. Copying the list out lets it grow
    // or be reordered while the stored descriptor stays intact for Write.
    m_dacl.assign(reinterpret_cast<BYTE*>(dacl), reinterpret_cast<BYTE*>(dacl) + dacl->AclSize);
    return S_OK;
  }

  // Points into m_dacl. Append and Canonicalise replace that buffer when they succeed, so fetch
  // the pointer again after either of them, along with pointers obtained through GetAce.
  PACL Dacl() { return reinterpret_cast<PACL>(m_dacl.data()); }

  // The DACL with the entry appended (the list grows by its size).
  HRESULT Append(const std::vector<BYTE>& ace) {
    // Works on a copy, so a failure leaves the current DACL unchanged.
    std::vector<BYTE> grown = m_dacl;
    DWORD size = static_cast<DWORD>(grown.size() + ace.size());
    // An ACL records its own size in 16 bits, so a longer list cannot be expressed.
    if (size > 0xFFFF) return E_FAIL;
    grown.resize(size);
    PACL acl = reinterpret_cast<PACL>(grown.data());
    // The size field at offset 2 must be raised before AddAce, which needs free room within the
    // declared size. A 200-byte list taking a 40-byte entry is declared as 240 first.
    Put16(grown.data() + 2, static_cast<WORD>(size));
    // MAXDWORD as the position means the end of the list. Object entries belong to lists of
    // revision ACL_REVISION_DS.
    if (!AddAce(acl, ACL_REVISION_DS, MAXDWORD, const_cast<BYTE*>(ace.data()), static_cast<DWORD>(ace.size())))
      return E_FAIL;
    m_dacl.swap(grown);
    return S_OK;
  }

  // Sorts stably by making one pass per group and appending that group's entries in their existing
  // order. For example, allow A, inherited B, deny C, allow D becomes C, A, D, B. The new buffer
  // has the old size, because only the order changes.
  HRESULT Canonicalise() {
    PACL acl = Dacl();
    DWORD count = acl->AceCount;
    std::vector<BYTE> ordered(m_dacl.size());
    PACL out = reinterpret_cast<PACL>(ordered.data());
    if (!InitializeAcl(out, static_cast<DWORD>(ordered.size()), acl->AclRevision)) return E_FAIL;
    for (int pass = 0; pass < 3; ++pass) {
      for (DWORD i = 0; i < count; ++i) {
        LPVOID ace = nullptr;
        if (!GetAce(acl, i, &ace)) return E_FAIL;
        if (CanonicalGroup(ace) == pass && !AddAce(out, acl->AclRevision, MAXDWORD, ace, GetAceSizeOf(ace)))
          return E_FAIL;
      }
    }
    m_dacl.swap(ordered);
    return S_OK;
  }

  // Whether no entry stands before one of an earlier group (explicit deny, explicit allow, inherited).
  bool IsCanonical() {
    PACL acl = Dacl();
    // Holds the group of the previous entry, which may not decrease. Groups 0, 1, 2 pass, while 0,
    // 1, 0 fails at the third entry. An empty list passes, and an unreadable entry counts as not
    // canonical.
    int last = 0;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
      LPVOID ace = nullptr;
      if (!GetAce(acl, i, &ace) || CanonicalGroup(ace) < last) return false;
      last = CanonicalGroup(ace);
    }
    return true;
  }

  // The descriptor with the changed DACL, owner, group and SACL as they were.
  HRESULT Write() {
    PSECURITY_DESCRIPTOR stored = m_bytes.data();
    SECURITY_DESCRIPTOR absolute = {};
    BOOL present = FALSE, defaulted = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(stored, &control, &revision);
    absolute.Revision = static_cast<BYTE>(revision);
    // The absolute form holds pointers where the self-relative form holds offsets, so this one bit
    // must be cleared. The other control bits are carried over.
    absolute.Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(control & ~SE_SELF_RELATIVE);
    // Owner, group and SACL pointers lead into m_bytes, which therefore has to stay unchanged
    // until MakeSelfRelativeSD has copied them.
    GetSecurityDescriptorOwner(stored, &absolute.Owner, &defaulted);
    GetSecurityDescriptorGroup(stored, &absolute.Group, &defaulted);
    GetSecurityDescriptorSacl(stored, &present, &absolute.Sacl, &defaulted);
    absolute.Dacl = Dacl();
    DWORD length = 0;
    // This call has no buffer and is expected to fail. It only reports the length that the second
    // call needs.
    MakeSelfRelativeSD(&absolute, nullptr, &length);
    std::vector<BYTE> written(length);
    if (!MakeSelfRelativeSD(&absolute, written.data(), &length)) return E_FAIL;
    ADS_ATTR_INFO entry;
    entry.pszAttrName = kAttribute;
    entry.dwADsType = ADSTYPE_NT_SECURITY_DESCRIPTOR;
    entry.values.emplace_back(written.begin(), written.end());
    CArray<ADS_ATTR_INFO> entries;
    entries.Add(entry);
    HRESULT hr = m_connection.Modify(m_connection.GetDN(), entries);
    // m_bytes moves to the new form only once the directory has accepted it, so after a failed
    // write it still holds what was read.
    if (SUCCEEDED(hr)) m_bytes.swap(written);
    return hr;
  }

 private:
  // Inheritance is tested first, so an inherited denial belongs to group 2 and not among the
  // explicit denials of group 0.
  static int CanonicalGroup(LPVOID ace) {
    BYTE type = GetAceTypeOf(ace);
    bool deny = type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE;
    return (GetAceFlagsOf(ace) & INHERITED_ACE) ? 2 : deny ? 0 : 1;
  }

  static void Put16(BYTE* p, WORD value) {
    p[0] = static_cast<BYTE>(value);
    p[1] = static_cast<BYTE>(value >> 8);
  }

  // Stays open from Read to Write, so the change goes to the same DN over the same bind.
  CLdapConnection m_connection{ADS_LOG_IADS};
  // The complete descriptor as last read or successfully written.
  std::vector<BYTE> m_bytes;
  // The working DACL, which reaches the directory only through Write.
  std::vector<BYTE> m_dacl;
};

const SidBuffer& EveryoneSid() {
  static const SidBuffer sid = SidFromText("S-1-1-0");
  return sid;
}

const SidBuffer& SelfSid() {
  static const SidBuffer sid = SidFromText("S-1-5-10");
  return sid;
}

// Sets the type of the trustee's entry, or appends a new one; `added` tells which.
HRESULT SetTrusteeEntry(StoredDescriptor& descriptor, const SidBuffer& trustee, const char* who, BYTE type,
                        bool& added) {
  DWORD index = 0;
  HRESULT hr = GetObjectACE(descriptor.Dacl(), CHANGE_PASSWORD_GUID, SidPtr(trustee), &index);
  if (FAILED(hr)) return hr;
  // S_FALSE, meaning no such entry, is also a success code. Only an exact S_OK says that index was
  // set, and S_FALSE goes on to the append below.
  if (hr == S_OK) {
    LPVOID ace = nullptr;
    if (!GetAce(descriptor.Dacl(), index, &ace)) return E_FAIL;
    // The type is the first byte of an entry, and allowed and denied object entries share one
    // layout. Changing it in place turns a grant into a denial while mask, GUID and SID stay as
    // they are.
    static_cast<BYTE*>(ace)[0] = type;
    return S_OK;
  }
  Trace("CreateACE for %s %s", who, CHANGE_PASSWORD_GUID);
  std::vector<BYTE> ace =
      CreateACE(SidPtr(trustee), CHANGE_PASSWORD_GUID, ADS_RIGHT_DS_CONTROL_ACCESS, type, 0, ADS_FLAG_OBJECT_TYPE_PRESENT);
  if (ace.empty()) return E_FAIL;
  Trace("Adding ACE for %s...", who);
  hr = descriptor.Append(ace);
  // Both trustees share this flag, so an earlier true must survive a later call that adds nothing.
  added = added || SUCCEEDED(hr);
  return hr;
}

// Answers 0 when the entry cannot be read. That value is neither of the two object types compared
// by the callers, 5 and 6, so it never counts as a match.
BYTE EntryType(StoredDescriptor& descriptor, DWORD index) {
  LPVOID ace = nullptr;
  return GetAce(descriptor.Dacl(), index, &ace) ? GetAceTypeOf(ace) : 0;
}

// The type of the trustee's entry (0 when it has none), S_OK when it could be looked for.
HRESULT TrusteeEntryType(StoredDescriptor& descriptor, const SidBuffer& trustee, BYTE& type) {
  DWORD index = 0;
  HRESULT hr = GetObjectACE(descriptor.Dacl(), CHANGE_PASSWORD_GUID, SidPtr(trustee), &index);
  // A missing entry gives type 0 with S_OK, so CheckStored reports it as a change that did not
  // take and not as a failed lookup.
  type = hr == S_OK ? EntryType(descriptor, index) : 0;
  return FAILED(hr) ? hr : S_OK;
}

// The descriptor as the directory now holds it: both entries of the wanted type, in canonical order,
// else the change did not take (E_ADS_PROPERTY_NOT_MODIFIED).
HRESULT CheckStored(const char* userPath, BYTE type) {
  // A fresh object opens its own connection and reads again, so the check does not rest on the
  // buffers that were just written.
  StoredDescriptor stored;
  HRESULT hr = stored.Read(userPath);
  if (FAILED(hr)) return hr;
  BYTE everyone = 0, self = 0;
  if (FAILED(hr = TrusteeEntryType(stored, EveryoneSid(), everyone))) return hr;
  if (FAILED(hr = TrusteeEntryType(stored, SelfSid(), self))) return hr;
  return everyone == type && self == type && stored.IsCanonical() ? S_OK : E_ADS_PROPERTY_NOT_MODIFIED;
}

}  // namespace

HRESULT GetObjectACE(PACL acl, const char* objectType, PSID trustee, DWORD* index) {
  BYTE wanted[16];
  if (!acl || !objectType || !index || !trustee || !GuidBytes(objectType, wanted)) return E_INVALIDARG;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    LPVOID ace = nullptr;
    if (!GetAce(acl, i, &ace)) return E_FAIL;
    const BYTE* p = static_cast<const BYTE*>(ace);
    // The size test keeps the flags and GUID reads below within the entry. Plain entries are
    // skipped because their SID starts where object entries keep their flags.
    if (!IsObjectAce(GetAceTypeOf(ace)) || GetAceSizeOf(ace) < kObjectHeader + 16) continue;
    // Without this flag the bytes at offset 12 are not the object type: they belong to an
    // inherited object type or to the SID.
    if (!(Read32(p + 8) & ACE_OBJECT_TYPE_PRESENT) || std::memcmp(p + kObjectHeader, wanted, 16) != 0) continue;
    PSID sid = GetAceSidOf(ace);
    if (!sid || !EqualSid(sid, trustee)) continue;
    *index = i;
    return S_OK;
  }
  return S_FALSE;
}

std::vector<BYTE> CreateACE(PSID trustee, const char* objectType, ACCESS_MASK mask, BYTE aceType, BYTE aceFlags,
                            DWORD flags) {
  BYTE guid[16];
  if (!trustee || !IsValidSid(trustee) || !GuidBytes(objectType, guid)) return {};
  DWORD sidLength = GetLengthSid(trustee);
  // Header, one GUID, then the SID. Everyone's SID takes 12 bytes, giving 12 + 16 + 12 = 40. The
  // longest SID is 68 bytes, so the size fits the 16-bit field with room to spare.
  std::vector<BYTE> ace(kObjectHeader + 16 + sidLength);
  ace[0] = aceType;
  ace[1] = aceFlags;
  ace[2] = static_cast<BYTE>(ace.size()), ace[3] = static_cast<BYTE>(ace.size() >> 8);
  // Mask and flags are stored with the low byte first, so a mask of 0x100 becomes 00 01 00 00.
  for (int i = 0; i < 4; ++i) ace[4 + i] = static_cast<BYTE>(mask >> (8 * i));
  for (int i = 0; i < 4; ++i) ace[8 + i] = static_cast<BYTE>(flags >> (8 * i));
  std::memcpy(ace.data() + kObjectHeader, guid, 16);
  std::memcpy(ace.data() + kObjectHeader + 16, trustee, sidLength);
  return ace;
}

HRESULT GetAccountNameOfSid(PSID sid, CString* name) {
  if (!name) return E_INVALIDARG;
  char account[260], domain[260];
  DWORD accountSize = sizeof account, domainSize = sizeof domain;
  SID_NAME_USE use = SidTypeUnknown;
  // The null system name asks the local system. The out text is assigned only after the lookup
  // succeeds.
  if (!sid || !LookupAccountSid(nullptr, sid, account, &accountSize, domain, &domainSize, &use)) return E_FAIL;
  *name = domain[0] ? CString(domain) + "\\" + account : CString(account);
  return S_OK;
}

HRESULT GetEveryoneTrusteeName(CString* name) { return GetAccountNameOfSid(SidPtr(EveryoneSid()), name); }

HRESULT GetSelfTrusteeName(CString* name) { return GetAccountNameOfSid(SidPtr(SelfSid()), name); }

HRESULT IsUserCannotChangePassword(const char* userPath, BOOL& cannotChange) {
  Trace("IsUserCannotChangePassword: %s", userPath ? userPath : "");
  // Cleared before anything can fail, so a caller that gets an error also sees FALSE.
  cannotChange = FALSE;
  StoredDescriptor descriptor;
  HRESULT hr = descriptor.Read(userPath);
  if (FAILED(hr)) return hr;
  DWORD everyone = 0, self = 0;
  Trace("Get ACE for everyone...");
  HRESULT everyoneResult = GetObjectACE(descriptor.Dacl(), CHANGE_PASSWORD_GUID, SidPtr(EveryoneSid()), &everyone);
  Trace("GetAce returns %s (%d)", GetADsErrorText(everyoneResult).GetString(), everyoneResult == S_OK);
  Trace("Get ACE for self...");
  HRESULT selfResult = GetObjectACE(descriptor.Dacl(), CHANGE_PASSWORD_GUID, SidPtr(SelfSid()), &self);
  Trace("GetAce returns %d (%d)", static_cast<int>(selfResult), selfResult == S_OK);
  if (FAILED(everyoneResult)) return everyoneResult;
  if (FAILED(selfResult)) return selfResult;
  // The answer is TRUE only when both entries exist and both deny. With one of them missing or
  // allowing, the result is FALSE with S_OK.
  if (everyoneResult == S_OK && selfResult == S_OK) {
    Trace("Get ACE Type...");
    bool everyoneDenied = EntryType(descriptor, everyone) == ADS_ACETYPE_ACCESS_DENIED_OBJECT;
    bool selfDenied = EntryType(descriptor, self) == ADS_ACETYPE_ACCESS_DENIED_OBJECT;
    if (everyoneDenied) Trace("Everyone == true");
    if (selfDenied) Trace("Self == true");
    cannotChange = everyoneDenied && selfDenied;
  }
  Trace("fCannotChangePassword=%d", cannotChange);
  return S_OK;
}

HRESULT SetUserCannotChangePassword(const char* userPath, BOOL deny) {
  Trace("SetUserCannotChangePassword: %s", userPath ? userPath : "");
  CString everyoneName, selfName;
  // The names serve the trace lines only, yet a failed lookup ends the call here, before the
  // directory is contacted.
  HRESULT hr = GetEveryoneTrusteeName(&everyoneName);
  if (SUCCEEDED(hr)) hr = GetSelfTrusteeName(&selfName);
  if (FAILED(hr)) return hr;
  StoredDescriptor descriptor;
  hr = descriptor.Read(userPath);
  if (FAILED(hr)) return hr;
  BYTE type = deny ? ADS_ACETYPE_ACCESS_DENIED_OBJECT : ADS_ACETYPE_ACCESS_ALLOWED_OBJECT;
  bool added = false;
  Trace("GetObjectACE for everyone [%s]...", everyoneName.GetString());
  hr = SetTrusteeEntry(descriptor, EveryoneSid(), "everyone", type, added);
  if (FAILED(hr)) return hr;
  Trace("GetObjectACE for self: %s...", selfName.GetString());
  hr = SetTrusteeEntry(descriptor, SelfSid(), "self", type, added);
  if (FAILED(hr)) return hr;
  // Denials changed in place may stand behind a grant that decides first: the list is always
  // written in canonical order, and read back before success is reported.
  hr = descriptor.Canonicalise();
  if (FAILED(hr)) return hr;
  if (added) Trace("ACEs reordered.");
  Trace("Updating security descriptor...");
  Trace("Committing changes...");
  hr = descriptor.Write();
  if (FAILED(hr)) return hr;
  Trace("Changes commited.");
  // Success from Write is not the final answer: the caller gets the verdict of the second read.
  return CheckStored(userPath, type);
}

BOOL SetUserCannotChangePasswordByName(HRESULT& result, const CString& containerPath, const CString& commonName,
                                       BOOL deny) {
  // Builds the user's path from container and common name. The return value only tells success
  // from failure, and the exact code is left in result.
  result = SetUserCannotChangePassword(MakeChildPath(containerPath, commonName, "CN"), deny);
  return SUCCEEDED(result);
}

// Writes even when the order was already canonical. Each failure, whatever its code, is reported
// as E_FAIL.
HRESULT ReapplyObjectDacl(const char* objectPath) {
  StoredDescriptor descriptor;
  HRESULT hr = descriptor.Read(objectPath);
  if (SUCCEEDED(hr)) hr = descriptor.Canonicalise();
  if (SUCCEEDED(hr)) hr = descriptor.Write();
  return FAILED(hr) ? E_FAIL : S_OK;
}
