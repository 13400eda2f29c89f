/*
 * Takes LDAP paths apart, builds new ones, and words flags and attribute values for diagnostics.
 * The path functions rest on SplitLDAPPath, which separates server and DN; SplitFirst then cuts
 * the DN into RDNs for the two parsing functions, unescaping the first value, while the building
 * functions escape the values they insert as RDNs. Search columns and attribute changes share
 * ValueLine, which chooses the wording by value type. The only state is constant tables and an
 * empty string.
 */
#include "commonlibcpp/ads/ADsHelpers.h"

#include <cstdio>
#include <cstdlib>

#include "commonlibcpp/ads/LdapText.h"

namespace {

const char kPrefix[] = "LDAP://";

bool HasPrefix(const CString& path) { return path.Left(7).CompareNoCase(kPrefix) == 0; }

// "LDAP://server/", or "LDAP://" without a server.
CString ServerPrefix(const CString& server) { return server.IsEmpty() ? CString(kPrefix) : kPrefix + server + "/"; }

// Looks at two letters only and relies on SplitFirst having checked that "=" follows them.
int KindOf(const CString& rdn) {
  CString type = rdn.Left(2);
  if (type.CompareNoCase("DC") == 0) return LDAP_PATH_DC;
  if (type.CompareNoCase("CN") == 0) return LDAP_PATH_CN;
  if (type.CompareNoCase("OU") == 0) return LDAP_PATH_OU;
  return LDAP_PATH_OTHER;
}

// Common to ParseLDAPPath and ParseLDAPName; a null parent means that it isn't wanted. The outputs
// are written only after all checks have passed, so on FALSE they keep their earlier contents.
BOOL SplitFirst(const CString& path, CString* parent, CString& firstName, int& kind) {
  CString server, dn;
  // SplitLDAPPath refuses a path without the prefix, so a bare DN is given one first.
  if (!SplitLDAPPath(HasPrefix(path) ? path : kPrefix + path, server, dn)) return FALSE;
  CStringArray rdns = SplitDN(dn);
  if (rdns.IsEmpty()) return FALSE;
  const CString& first = rdns[0];
  if (first.GetLength() < 3 || first[2] != '=') return FALSE;
  firstName = UnescapeDNValue(first.Mid(3));
  kind = KindOf(first);
  if (parent) {
    *parent = ServerPrefix(server);
    // Starts at 1 to drop the first RDN; a path with a single RDN has just the prefix and server
    // as its parent.
    for (INT_PTR i = 1; i < rdns.GetSize(); ++i) *parent += (i > 1 ? "," : "") + rdns[i];
  }
  return TRUE;
}

struct FlagName {
  DWORD bit;
  const char* name;
};

const FlagName kUserFlags[] = {
    {0x1, "ADS_UF_SCRIPT"},
    {0x2, "ADS_UF_ACCOUNTDISABLE"},
    {0x8, "ADS_UF_HOMEDIR_REQUIRED"},
    {0x10, "ADS_UF_LOCKOUT"},
    {0x20, "ADS_UF_PASSWD_NOTREQD"},
    {0x40, "ADS_UF_PASSWD_CANT_CHANGE"},
    {0x80, "ADS_UF_ENCRYPTED_TEXT_PASSWORD_ALLOWED"},
    {0x100, "ADS_UF_TEMP_DUPLICATE_ACCOUNT"},
    {0x200, "ADS_UF_NORMAL_ACCOUNT"},
    {0x800, "ADS_UF_INTERDOMAIN_TRUST_ACCOUNT"},
    {0x1000, "ADS_UF_WORKSTATION_TRUST_ACCOUNT"},
    {0x2000, "ADS_UF_SERVER_TRUST_ACCOUNT"},
    {0x10000, "ADS_UF_DONT_EXPIRE_PASSWD"},
    {0x20000, "ADS_UF_MNS_LOGON_ACCOUNT"},
    {0x40000, "ADS_UF_SMARTCARD_REQUIRED"},
    {0x80000, "ADS_UF_TRUSTED_FOR_DELEGATION"},
    {0x100000, "ADS_UF_NOT_DELEGATED"},
    {0x200000, "ADS_UF_USE_DES_KEY_ONLY"},
    {0x400000, "ADS_UF_DONT_REQUIRE_PREAUTH"},
    {0x800000, "ADS_UF_PASSWORD_EXPIRED"},
    {0x1000000, "ADS_UF_TRUSTED_TO_AUTHENTICATE_FOR_DELEGATION"},
};

// The names bring their own comma, unlike those in kUserFlags, and the text follows the order of
// this table, not that of the bits.
const FlagName kShortFlags[] = {
    {0x2, "ACCOUNTDISABLE,"},     {0x20, "PASSWD_NOTREQD,"},     {0x200, "NORMAL_ACCOUNT,"},
    {0x10000, "DONT_EXPIRE_PASSWD,"}, {0x40, "PASSWD_CANT_CHANGE,"},
};

// Indexed by type number minus one in GetADsTypeName, so the order is fixed, and a new entry also
// needs the upper bound of 28 there raised.
const char* const kTypeNames[] = {
    "ADSTYPE_DN_STRING",       "ADSTYPE_CASE_EXACT_STRING", "ADSTYPE_CASE_IGNORE_STRING",
    "ADSTYPE_PRINTABLE_STRING", "ADSTYPE_NUMERIC_STRING",   "ADSTYPE_BOOLEAN",
    "ADSTYPE_INTEGER",         "ADSTYPE_OCTET_STRING",      "ADSTYPE_UTC_TIME",
    "ADSTYPE_LARGE_INTEGER",   "ADSTYPE_PROV_SPECIFIC",     "ADSTYPE_OBJECT_CLASS",
    "ADSTYPE_CASEIGNORE_LIST", "ADSTYPE_OCTET_LIST",        "ADSTYPE_PATH",
    "ADSTYPE_POSTALADDRESS",   "ADSTYPE_TIMESTAMP",         "ADSTYPE_BACKLINK",
    "ADSTYPE_TYPEDNAME",       "ADSTYPE_HOLD",              "ADSTYPE_NETADDRESS",
    "ADSTYPE_REPLICAPOINTER",  "ADSTYPE_FAXNUMBER",         "ADSTYPE_EMAIL",
    "ADSTYPE_NT_SECURITY_DESCRIPTOR", "ADSTYPE_UNKNOWN",    "ADSTYPE_DN_WITH_BINARY",
    "ADSTYPE_DN_WITH_STRING",
};

const std::string& FirstValue(const std::vector<std::string>& values) {
  static const std::string empty;
  return values.empty() ? empty : values[0];
}

CString StringsLine(const CString& name, const std::vector<std::string>& values) {
  int count = static_cast<int>(values.size());
  CString line = FormatString("[%02d]%s(CIS)(%u items)=", count, name.GetString(), count);
  // The value is withheld from the line; only the name and the number of items appear.
  if (name == "userParameters") return line + "[Not  displayed]";
  for (size_t i = 0; i < values.size(); ++i) line += (i ? "|" : "") + CString(values[i]);
  return line;
}

CString OctetLine(const CString& name, const std::string& bytes) {
  CString line = name + "(octetstring)";
  // At most eight bytes are shown, with no sign that more follow.
  for (size_t i = 0; i < bytes.size() && i < 8; ++i) line.AppendFormat("%02x ", static_cast<BYTE>(bytes[i]));
  return line;
}

// A generalized time "YYYYMMDDHHMMSS[.f]Z" as stored, shown month first.
CString TimeLine(const CString& name, const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::sscanf(text.c_str(), "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second);
  return FormatString("%s(UTC_TIME)=%02d/%02d/%04d %02d:%02d:%02d", name.GetString(), month, day, year, hour,
                      minute, second);
}

// Strings are listed in full, while the other types show the first value only; the integer forms
// add the count so that further values don't go unnoticed. exactIsString is true for search
// columns and false for attribute changes, where a case-exact string gets just the line with its
// type name.
CString ValueLine(const CString& name, int type, const std::vector<std::string>& values, bool exactIsString) {
  int count = static_cast<int>(values.size());
  const std::string& first = FirstValue(values);
  switch (type) {
    case ADSTYPE_INTEGER: {
      // Shown unsigned: a stored "-1" appears as 4294967295 (FFFFFFFFh).
      DWORD value = static_cast<DWORD>(std::strtoll(first.c_str(), nullptr, 10));
      return FormatString("%s(int)=%u (%08Xh) count:%d", name.GetString(), value, value, count);
    }
    case ADSTYPE_LARGE_INTEGER: {
      unsigned long long value = static_cast<unsigned long long>(std::strtoll(first.c_str(), nullptr, 10));
      // Split into halves: 4294967298 is high 1 and low 2, shown as "1(2) (0000000100000002h)".
      DWORD high = static_cast<DWORD>(value >> 32), low = static_cast<DWORD>(value);
      return FormatString("%s(largeint)=%u(%u) (%08X%08Xh) count:%d", name.GetString(), high, low, high, low, count);
    }
    case ADSTYPE_OCTET_STRING: return OctetLine(name, first);
    case ADSTYPE_UTC_TIME: return TimeLine(name, first);
    case ADSTYPE_DN_STRING:
    case ADSTYPE_CASE_IGNORE_STRING: return StringsLine(name, values);
    case ADSTYPE_CASE_EXACT_STRING:
      if (exactIsString) return StringsLine(name, values);
      break;
    default: break;
  }
  return FormatString("Column:%s type:%s", name.GetString(), GetADsTypeName(type));
}

}  // namespace

BOOL SplitLDAPPath(const CString& path, CString& server, CString& dn) {
  if (!HasPrefix(path)) return FALSE;
  CString rest = path.Mid(7);
  int slash = rest.Find('/');
  int equals = rest.Find('=');
  // Cleared up front, because a path without a server sets nothing below and the caller's old text
  // would remain.
  server.Empty();
  // In "srv/CN=Print/Scan" the first slash (3) comes before the "=" (6) and ends the server; in
  // "CN=Print/Scan" the "=" comes first, so the whole text stays the DN.
  if (slash >= 0 && (equals < 0 || slash < equals)) {
    server = rest.Left(slash);
    rest = rest.Mid(slash + 1);
  } else if (equals < 0 && rest.CompareNoCase("RootDSE") != 0) {
    server = rest;
    rest.Empty();
  }
  dn = rest.CompareNoCase("RootDSE") == 0 ? CString() : rest;
  return TRUE;
}

BOOL ParseLDAPPath(const CString& path, CString& parent, CString& firstName, int& kind) {
  return SplitFirst(path, &parent, firstName, kind);
}

BOOL ParseLDAPName(const CString& path, CString& firstName, int& kind) {
  // SplitFirst would add a missing prefix and accept the path, so it has to be refused here.
  if (!HasPrefix(path)) return FALSE;
  return SplitFirst(path, nullptr, firstName, kind);
}

CString BuildChildPath(const CString& path, const CString& value, const char* type) {
  // The piece goes behind a server the path names, never into it.
  CString server, dn;
  int at = SplitLDAPPath(path, server, dn) && !server.IsEmpty() ? 8 + server.GetLength() : 7;
  CString child = path.Left(at);
  // Only a value with a type is escaped and gets a comma; a ready piece goes in unchanged and must
  // bring both itself.
  if (type) child += CString(type) + "=" + EscapeDNValue(value) + ",";
  else child += value;
  return child + path.Mid(at);
}

CString MakeChildPath(const CString& containerPath, const CString& name, const char* type) {
  CString server, dn;
  if (!SplitLDAPPath(containerPath, server, dn)) return BuildChildPath(containerPath, name, type);
  CString rdn = CString(type) + "=" + EscapeDNValue(name);
  return ServerPrefix(server) + rdn + (dn.IsEmpty() ? "" : "," + dn);
}

CString GetParentLDAPPath(const CString& path) {
  CString parent, firstName;
  int kind = 0;
  return ParseLDAPPath(path, parent, firstName, kind) ? parent : CString();
}

CString StripLDAPPrefix(const CString& path) { return HasPrefix(path) ? path.Mid(7) : path; }

CString GetUserFlagsText(DWORD flags) {
  CString text;
  // Bits without an entry are silently left out, and each name, the last included, is followed by
  // a comma.
  for (const FlagName& flag : kUserFlags)
    if (flags & flag.bit) text += CString(flag.name) + ",";
  return text;
}

CString GetUserFlagsShortText(DWORD flags) {
  CString text;
  for (const FlagName& flag : kShortFlags) {
    if (!(flags & flag.bit)) continue;
    text += flag.name;
    // Named bits are cleared so that only unnamed ones remain for the end: 0x210 gives
    // "NORMAL_ACCOUNT,unknown user flags:00000010h".
    flags &= ~flag.bit;
  }
  if (flags) text.AppendFormat("unknown user flags:%08Xh", flags);
  return text;
}

CString GetADsSearchColumnText(const ADS_SEARCH_COLUMN& column) {
  return ValueLine(column.pszAttrName, column.dwADsType, column.values, true);
}

CString GetADsAttrInfoText(const ADS_ATTR_INFO& entry) {
  return ValueLine(entry.pszAttrName, entry.dwADsType, entry.values, false);
}

const char* GetADsTypeName(int type) {
  // Guards the table access below: types count from 1, and 28 is the last with a name.
  if (type < 1 || type > 28) return "[Unknown ADS type]";
  return kTypeNames[type - 1];
}

CString GetSearchScopeName(int scope) {
  switch (scope) {
    case ADS_SCOPE_BASE: return "ScopeBase";
    case ADS_SCOPE_ONELEVEL: return "ScopeOneLevel";
    case ADS_SCOPE_SUBTREE: return "ScopeSubTree";
    default: return "UnknownScopeValue";
  }
}
