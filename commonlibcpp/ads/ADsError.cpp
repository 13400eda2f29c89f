/*
 * Translates LDAP results into HRESULTs and HRESULTs into text. One table serves both directions:
 * HResultFromLdap searches it by LDAP code, SystemMessage by the Win32 number in the low 16 bits.
 * GetADsErrorText asks SystemMessage first, then looks through the ADSI names, and falls back to
 * the bare number.
 */
#include "commonlibcpp/ads/ADsError.h"

#include <ldap.h>

#include "platform/WinError.h"

namespace {

// Both lookups stop at the first match, so the order of the table counts where a number occurs
// twice: 8250 stands for LDAP_SERVER_DOWN and LDAP_CONNECT_ERROR, and its text is that of
// LDAP_SERVER_DOWN, the earlier entry.
struct LdapMapping {
  int ldap;
  DWORD win32;
};

// The directory-service error numbers that stand for the LDAP results.
const LdapMapping kLdapMappings[] = {
    {LDAP_OPERATIONS_ERROR, 8224}, {LDAP_PROTOCOL_ERROR, 8225}, {LDAP_TIMELIMIT_EXCEEDED, 8226},
    {LDAP_SIZELIMIT_EXCEEDED, 8227}, {LDAP_ADMINLIMIT_EXCEEDED, 8228}, {LDAP_COMPARE_FALSE, 8229},
    {LDAP_COMPARE_TRUE, 8230}, {LDAP_AUTH_METHOD_NOT_SUPPORTED, 8231}, {LDAP_STRONG_AUTH_REQUIRED, 8232},
    {LDAP_INAPPROPRIATE_AUTH, 8233}, {LDAP_AUTH_UNKNOWN, 8234}, {LDAP_REFERRAL, 8235},
    {LDAP_UNAVAILABLE_CRITICAL_EXTENSION, 8236}, {LDAP_CONFIDENTIALITY_REQUIRED, 8237},
    {LDAP_INAPPROPRIATE_MATCHING, 8238}, {LDAP_CONSTRAINT_VIOLATION, 8239}, {LDAP_NO_SUCH_OBJECT, 8240},
    {LDAP_ALIAS_PROBLEM, 8241}, {LDAP_INVALID_DN_SYNTAX, 8242}, {LDAP_IS_LEAF, 8243},
    {LDAP_ALIAS_DEREF_PROBLEM, 8244}, {LDAP_UNWILLING_TO_PERFORM, 8245}, {LDAP_LOOP_DETECT, 8246},
    {LDAP_NAMING_VIOLATION, 8247}, {LDAP_RESULTS_TOO_LARGE, 8248}, {LDAP_AFFECTS_MULTIPLE_DSAS, 8249},
    {LDAP_SERVER_DOWN, 8250}, {LDAP_LOCAL_ERROR, 8251}, {LDAP_ENCODING_ERROR, 8252},
    {LDAP_DECODING_ERROR, 8253}, {LDAP_FILTER_ERROR, 8254}, {LDAP_PARAM_ERROR, 8255},
    {LDAP_NOT_SUPPORTED, 8256}, {LDAP_NO_RESULTS_RETURNED, 8257}, {LDAP_CONTROL_NOT_FOUND, 8258},
    {LDAP_CLIENT_LOOP, 8259}, {LDAP_REFERRAL_LIMIT_EXCEEDED, 8260}, {LDAP_NO_SUCH_ATTRIBUTE, 8202},
    {LDAP_INVALID_SYNTAX, 8203}, {LDAP_UNDEFINED_TYPE, 8204}, {LDAP_TYPE_OR_VALUE_EXISTS, 8205},
    {LDAP_BUSY, 8206}, {LDAP_UNAVAILABLE, 8207}, {LDAP_OBJECT_CLASS_VIOLATION, 8212},
    {LDAP_NOT_ALLOWED_ON_NONLEAF, 8213}, {LDAP_NOT_ALLOWED_ON_RDN, 8214}, {LDAP_NO_OBJECT_CLASS_MODS, 8215},
    {LDAP_OTHER, 8341}, {LDAP_INSUFFICIENT_ACCESS, 5}, {LDAP_INVALID_CREDENTIALS, 1326},
    {LDAP_ALREADY_EXISTS, 5010}, {LDAP_CONNECT_ERROR, 8250}, {LDAP_TIMEOUT, 1460},
};

// Holds the whole 32-bit code, not just its low half. These codes begin with 0x8000, so
// SystemMessage finds no text for them and the search gets this far.
struct AdsName {
  DWORD code;
  const char* name;
};

const AdsName kAdsNames[] = {
    {0x80005000, "E_ADS_BAD_PATHNAME"},          {0x80005001, "E_ADS_INVALID_DOMAIN_OBJECT"},
    {0x80005002, "E_ADS_INVALID_USER_OBJECT"},   {0x80005003, "E_ADS_INVALID_COMPUTER_OBJECT"},
    {0x80005004, "E_ADS_UNKNOWN_OBJECT"},        {0x80005005, "E_ADS_PROPERTY_NOT_SET"},
    {0x80005006, "E_ADS_PROPERTY_NOT_SUPPORTED"}, {0x80005007, "E_ADS_PROPERTY_INVALID"},
    {0x80005008, "E_ADS_BAD_PARAMETER"},         {0x80005009, "E_ADS_OBJECT_UNBOUND"},
    {0x8000500A, "E_ADS_PROPERTY_NOT_MODIFIED"}, {0x8000500B, "E_ADS_PROPERTY_MODIFIED"},
    {0x8000500C, "E_ADS_CANT_CONVERT_DATATYPE"}, {0x8000500D, "E_ADS_PROPERTY_NOT_FOUND"},
    {0x8000500E, "E_ADS_OBJECT_EXISTS"},         {0x8000500F, "E_ADS_SCHEMA_VIOLATION"},
    {0x80005010, "E_ADS_COLUMN_NOT_SET"},        {0x80005014, "E_ADS_INVALID_FILTER"},
};

// The message of a code: the project's system texts, else the LDAP text of a mapped directory code.
CString SystemMessage(DWORD code) {
  // Only codes with 0x8007 in the upper half wrap a Win32 number. 0x80072030 has the low half
  // 0x2030, which is 8240, and so leads back to LDAP_NO_SUCH_OBJECT.
  if ((code & 0xFFFF0000u) == 0x80070000u) {
    DWORD win32 = code & 0xFFFFu;
    // A system text takes precedence; the LDAP text is used only for numbers that have none.
    if (const char* text = FindSystemMessage(win32)) return text;
    for (const LdapMapping& mapping : kLdapMappings)
      if (mapping.win32 == win32) return ldap_err2string(mapping.ldap);
  }
  if (code == 0x80004005u) return "Unspecified error";
  return CString();
}

}  // namespace

HRESULT HResultFromLdap(int ldapCode) {
  if (ldapCode == LDAP_SUCCESS) return S_OK;
  // LDAP_NO_SUCH_OBJECT is paired with 8240 and becomes 0x80072030.
  for (const LdapMapping& mapping : kLdapMappings)
    if (mapping.ldap == ldapCode) return static_cast<HRESULT>(0x80070000u | mapping.win32);
  // The same number as LDAP_OTHER (0x80072095), so a caller can't tell an unlisted code from that
  // one.
  return static_cast<HRESULT>(0x80070000u | 8341u);
}

CString GetADsErrorText(HRESULT result) {
  // HRESULT is signed and failures have the top bit set; other non-negative results, such as
  // S_FALSE, also read as "Success".
  if (result >= 0) return "Success";
  DWORD code = static_cast<DWORD>(result);
  CString message = SystemMessage(code);
  if (!message.IsEmpty()) return FormatString("%s (%08X)", message.GetString(), code);
  // A name found here is returned alone, without the number that the other failure texts include.
  for (const AdsName& name : kAdsNames)
    if (name.code == code) return name.name;
  return FormatString("Error code:%u(%08Xh)", code, code);
}
