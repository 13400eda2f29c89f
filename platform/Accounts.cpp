/*
 * Translates between local Unix accounts and Windows SIDs. Both public lookups check their
 * arguments first, then resolve to an Account, through AccountOfSid or AccountOfName, and finally
 * copy its parts into the caller's buffers. Those resolvers try the fixed table of well-known SIDs
 * before the password and group databases, which are read afresh on each lookup.
 * GetAccountTokenSids builds on the same helpers to list the identities an access check has to
 * consider.
 */
#include "platform/Accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/WinError.h"

namespace {

const char* const kEveryone = "S-1-1-0";
const char* const kSystem = "S-1-5-18";
const char* const kAdministrators = "S-1-5-32-544";
// The trailing dash matters: LocalSid appends the id directly, and LocalId takes what follows the
// prefix as the number.
const char* const kUserPrefix = "S-1-22-1-";
const char* const kGroupPrefix = "S-1-22-2-";

struct WellKnown {
  const char* sid;
  const char* domain;
  const char* name;
  SID_NAME_USE use;
};

// Searched from the top by SID text or by name. An empty domain means the name is matched either
// alone or after a bare backslash.
const WellKnown kWellKnown[] = {
    {kEveryone, "", "Everyone", SidTypeWellKnownGroup},
    {"S-1-3-0", "", "CREATOR OWNER", SidTypeWellKnownGroup},
    {"S-1-5-10", "NT AUTHORITY", "SELF", SidTypeWellKnownGroup},
    {"S-1-5-11", "NT AUTHORITY", "Authenticated Users", SidTypeWellKnownGroup},
    {kSystem, "NT AUTHORITY", "SYSTEM", SidTypeWellKnownGroup},
    {kAdministrators, "BUILTIN", "Administrators", SidTypeAlias},
    {"S-1-5-32-545", "BUILTIN", "Users", SidTypeAlias},
};

// Owns copies of its texts, so it outlives the lookup buffer that the passwd or group entry
// pointed into.
struct Account {
  SidBuffer sid;
  CString domain;
  CString name;
  SID_NAME_USE use;
};

// One user or group entry, by name when there is one, else by id; its texts live in buffer.
template <class Entry, class Id>
std::optional<Entry> FindEntry(const char* name, Id id, std::vector<char>& buffer, size_t size,
                               int (*byName)(const char*, Entry*, char*, size_t, Entry**),
                               int (*byId)(Id, Entry*, char*, size_t, Entry**)) {
  // The entry's strings point into buffer, so the caller must keep buffer alive and unresized
  // while it reads them. The id is ignored when a name is given.
  Entry entry{}, *found = nullptr;
  buffer.resize(size);
  int rc = name ? byName(name, &entry, buffer.data(), buffer.size(), &found)
                : byId(id, &entry, buffer.data(), buffer.size(), &found);
  // The reentrant lookups return 0 with a null result when there is no such entry, so both values
  // have to be tested. An entry too large for the buffer also ends here, as not found.
  if (rc != 0 || !found) return std::nullopt;
  return entry;
}

std::optional<passwd> FindUser(const char* name, uid_t uid, std::vector<char>& buffer) {
  return FindEntry<passwd, uid_t>(name, uid, buffer, 16384, getpwnam_r, getpwuid_r);
}

std::optional<group> FindGroup(const char* name, gid_t gid, std::vector<char>& buffer) {
  return FindEntry<group, gid_t>(name, gid, buffer, 65536, getgrnam_r, getgrgid_r);
}

SidBuffer LocalSid(const char* prefix, unsigned id) { return SidFromText(FormatString("%s%u", prefix, id)); }

// The number after a local-account prefix of a SID text, when it has that form.
std::optional<unsigned> LocalId(const CString& text, const char* prefix) {
  int length = static_cast<int>(std::strlen(prefix));
  // A bare prefix with no id is refused. For "S-1-22-1-1000" the prefix is 9 characters long and
  // the rest is "1000".
  if (text.Left(length) != prefix || text.GetLength() == length) return std::nullopt;
  CString rest = text.Mid(length);
  // Digits only: strtoul would otherwise accept a sign or stop early, and "S-1-22-1-1000-5" would
  // pass as user 1000.
  if (rest.SpanIncluding("0123456789") != rest) return std::nullopt;
  return static_cast<unsigned>(std::strtoul(rest, nullptr, 10));
}

// Gives no account for a uid or gid that the databases no longer know, even though its SID is well
// formed.
std::optional<Account> AccountOfSid(PSID sid) {
  CString text = SidToString(sid);
  for (const WellKnown& w : kWellKnown) {
    if (text == w.sid) return Account{SidFromText(w.sid), w.domain, w.name, w.use};
  }
  std::vector<char> buffer;
  if (auto uid = LocalId(text, kUserPrefix)) {
    if (auto user = FindUser(nullptr, *uid, buffer)) {
      return Account{SidFromText(text), GetLocalDomainName(), user->pw_name, SidTypeUser};
    }
  } else if (auto gid = LocalId(text, kGroupPrefix)) {
    if (auto grp = FindGroup(nullptr, *gid, buffer)) {
      return Account{SidFromText(text), GetLocalDomainName(), grp->gr_name, SidTypeGroup};
    }
  }
  return std::nullopt;
}

std::optional<Account> AccountOfName(const CString& accountName) {
  int slash = accountName.Find('\\');
  CString domain = slash < 0 ? CString() : accountName.Left(slash);
  // Without a backslash, slash is -1 and Mid(0) takes the whole text as the name.
  CString name = accountName.Mid(slash + 1);
  if (name.IsEmpty()) return std::nullopt;
  for (const WellKnown& w : kWellKnown) {
    // The table wins over local accounts for an unqualified name: "Users" is BUILTIN\Users even if
    // a local group has that name. With the host name in front, the domain differs and the search
    // goes on to the local databases.
    if (name.CompareNoCase(w.name) == 0 && (slash < 0 || domain.CompareNoCase(w.domain) == 0)) {
      return Account{SidFromText(w.sid), w.domain, w.name, w.use};
    }
  }
  // Any other domain than this host or "." is foreign, so a local account of the same name must
  // not answer for it.
  if (slash >= 0 && domain.CompareNoCase(GetLocalDomainName()) != 0 && domain != ".") return std::nullopt;
  std::vector<char> buffer;
  // Users are tried before groups, so a name that is both, as with per-user private groups, gives
  // the user.
  if (auto user = FindUser(name, 0, buffer)) {
    // Root is reported as SYSTEM, the same identity GetUserSid gives for uid 0, so both directions
    // agree.
    if (user->pw_uid == 0) return AccountOfSid(SidPtr(SidFromText(kSystem)));
    return Account{LocalSid(kUserPrefix, user->pw_uid), GetLocalDomainName(), user->pw_name, SidTypeUser};
  }
  if (auto grp = FindGroup(name, 0, buffer)) {
    return Account{LocalSid(kGroupPrefix, grp->gr_gid), GetLocalDomainName(), grp->gr_name, SidTypeGroup};
  }
  return std::nullopt;
}

// Leading backslashes are dropped before the comparison, so "\\HOST" and "HOST" are the same
// machine.
bool IsLocalSystem(LPCTSTR systemName) {
  if (!systemName || !*systemName) return true;
  CString name(systemName);
  name.TrimLeft('\\');
  return name.CompareNoCase(GetLocalDomainName()) == 0 || name.CompareNoCase("localhost") == 0;
}

// Copies text into a buffer of *size characters, Win32 style; false when it does not fit.
bool CopyText(const CString& text, LPTSTR buffer, LPDWORD size, bool& fits) {
  // Counts the terminating NUL: "Office" needs 7 characters, and after a successful copy *size is
  // 6.
  DWORD needed = static_cast<DWORD>(text.GetLength()) + 1;
  if (!buffer || *size < needed) {
    *size = needed;
    // Only ever cleared here, never set to true, so one flag can gather the outcome of several
    // copies.
    fits = false;
    return false;
  }
  std::memcpy(buffer, text.GetString(), needed);
  *size = needed - 1;
  return true;
}

// The checks both lookups make first; FALSE, with the error set, when one fails.
BOOL LookupAllowed(bool argumentsValid, LPCTSTR systemName) {
  if (!argumentsValid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsLocalSystem(systemName)) {
    SetLastError(ERROR_BAD_NETPATH);
    return FALSE;
  }
  return TRUE;
}

// The end of both lookups: the account's use, and ERROR_INSUFFICIENT_BUFFER when a buffer was short.
BOOL LookupResult(const Account& account, PSID_NAME_USE use, bool fits) {
  *use = account.use;
  if (fits) return TRUE;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return FALSE;
}

// Sets the error for a name or SID without an account and returns FALSE, so that a lookup can
// return it directly.
BOOL NoneMapped() {
  SetLastError(ERROR_NONE_MAPPED);
  return FALSE;
}

}  // namespace

CString GetLocalDomainName() {
  char host[256] = {};
  // One byte is held back because gethostname need not terminate a truncated name; the zeroed
  // array then ends it. "print-1.example.org" becomes "PRINT-1".
  gethostname(host, sizeof(host) - 1);
  CString name(host);
  int dot = name.Find('.');
  if (dot >= 0) name = name.Left(dot);
  return name.MakeUpper();
}

SidBuffer GetUserSid(uid_t uid) { return uid == 0 ? SidFromText(kSystem) : LocalSid(kUserPrefix, uid); }

// The effective uid is used, so a process that has switched its effective user is seen as that
// user.
SidBuffer GetCallerSid() { return GetUserSid(geteuid()); }

CString GetUserAccountName(uid_t uid) {
  SidBuffer sid = GetUserSid(uid);
  char name[256] = "", domain[256] = "";
  DWORD nameSize = sizeof(name), domainSize = sizeof(domain);
  SID_NAME_USE use;
  // Fails for a uid without a password entry, and the number then stands in for the name.
  if (!LookupAccountSid(nullptr, SidPtr(sid), name, &nameSize, domain, &domainSize, &use)) return FormatString("%u", uid);
  return name;
}

CString GetPasswdAccountName(uid_t uid) {
  std::vector<char> buffer;
  std::optional<passwd> found = FindUser(nullptr, uid, buffer);
  return found ? CString(found->pw_name) : FormatString("%u", static_cast<unsigned>(uid));
}

BOOL LookupAccountName(LPCTSTR systemName, LPCTSTR accountName, PSID sid, LPDWORD sidSize, LPTSTR domain,
                       LPDWORD domainSize, PSID_NAME_USE use) {
  if (!LookupAllowed(accountName && sidSize && domainSize && use, systemName)) return FALSE;
  std::optional<Account> account = AccountOfName(accountName);
  if (!account) return NoneMapped();
  bool fits = true;
  DWORD sidNeeded = static_cast<DWORD>(account->sid.size());
  // A short or null SID buffer does not end the call: the domain is still handled, so a single
  // failed call reports both sizes.
  if (!sid || *sidSize < sidNeeded) {
    fits = false;
  } else {
    std::memcpy(sid, account->sid.data(), sidNeeded);
  }
  *sidSize = sidNeeded;
  CopyText(account->domain, domain, domainSize, fits);
  return LookupResult(*account, use, fits);
}

BOOL LookupAccountSid(LPCTSTR systemName, PSID sid, LPTSTR name, LPDWORD nameSize, LPTSTR domain,
                      LPDWORD domainSize, PSID_NAME_USE use) {
  if (!LookupAllowed(IsValidSid(sid) && nameSize && domainSize && use, systemName)) return FALSE;
  std::optional<Account> account = AccountOfSid(sid);
  if (!account) return NoneMapped();
  bool fits = true;
  // Both copies run even if the first does not fit, so the caller learns about both buffers at
  // once.
  CopyText(account->name, name, nameSize, fits);
  CopyText(account->domain, domain, domainSize, fits);
  return LookupResult(*account, use, fits);
}

std::vector<SidBuffer> GetAccountTokenSids(PSID sid) {
  // The account's own SID is always first, copied by its encoded length; sid must therefore be
  // valid.
  std::vector<SidBuffer> sids{SidBuffer(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid))};
  CString text = SidToString(sid);
  // Keeps the list free of duplicates, since the steps below can produce the same SID more than
  // once.
  auto add = [&sids](const SidBuffer& more) {
    for (const SidBuffer& held : sids) {
      if (held == more) return;
    }
    sids.push_back(more);
  };
  add(SidFromText(kEveryone));
  // SYSTEM has no id in its text, so it is mapped to uid 0 by hand; other SIDs give a uid only
  // with the user prefix.
  std::optional<unsigned> uid = text == kSystem ? std::optional<unsigned>(0) : LocalId(text, kUserPrefix);
  std::vector<char> buffer, groupBuffer;
  std::optional<group> sudo = FindGroup("sudo", 0, groupBuffer);
  // A group acts only as itself, Everyone and, if it is sudo, Administrators; the user SIDs below
  // do not apply to it.
  if (auto gid = LocalId(text, kGroupPrefix)) {
    if (sudo && sudo->gr_gid == *gid) add(SidFromText(kAdministrators));
    return sids;
  }
  if (!uid) return sids;
  std::optional<passwd> user = FindUser(nullptr, *uid, buffer);
  // For root this adds SYSTEM and the next line S-1-22-1-0, so entries granted to either form
  // match. For other users both are the same SID, and the second is dropped.
  add(GetUserSid(*uid));
  add(LocalSid(kUserPrefix, *uid));
  add(SidFromText("S-1-5-11"));
  add(SidFromText("S-1-5-32-545"));
  if (*uid == 0) add(SidFromText(kAdministrators));
  // Without a password entry there is no name or primary group to look up memberships with, but
  // the SIDs added so far still hold.
  if (!user) return sids;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // When the array is too small, getgrouplist returns -1 and puts the number needed in count, so
  // the next round has room. On success count is the number of groups filled in, the primary group
  // included.
  while (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
  }
  for (int i = 0; i < count; ++i) {
    add(LocalSid(kGroupPrefix, groups[static_cast<size_t>(i)]));
    if (sudo && sudo->gr_gid == groups[static_cast<size_t>(i)]) add(SidFromText(kAdministrators));
  }
  return sids;
}
