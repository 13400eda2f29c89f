// Small functions the whole directory library shares and that need no connection: LDAP path
// splitting and building (RFC 4514-aware), the texts of the account-control flags, the one-line
// diagnostic texts of a search column and an attribute change, and the names of value types and
// search scopes.
#pragma once

#include "commonlibcpp/ads/ADsTypes.h"
#include "platform/String.h"

// Path kinds of a first name.
#define LDAP_PATH_OTHER 0
#define LDAP_PATH_DC 1
#define LDAP_PATH_CN 2
#define LDAP_PATH_OU 3

// "LDAP://[server/]DN" split into its server and DN: a "/" before the first "=" ends the server name,
// so one inside the DN ("CN=Print/Scan,...") stays in it; "LDAP://server" names a server alone and
// "LDAP://RootDSE" no DN. FALSE when the prefix is missing.
BOOL SplitLDAPPath(const CString& path, CString& server, CString& dn);
// Splits "LDAP://[server/]RDN,rest" (the prefix optional) into the first RDN's value (unescaped),
// its kind and the parent "LDAP://[server/]rest". FALSE when the first RDN is not "XX=value".
BOOL ParseLDAPPath(const CString& path, CString& parent, CString& firstName, int& kind);
// The same for an "LDAP://" path only, without the parent.
BOOL ParseLDAPName(const CString& path, CString& firstName, int& kind);
// "LDAP://" and the path's server with its "/" when it names one, then "type=" and the value escaped for
// an RDN and "," when a type is given (else the value as a ready piece), then the rest of the path.
CString BuildChildPath(const CString& path, const CString& value, const char* type);
// The child "type=name" of a container path, the name escaped for an RDN, behind the container's
// server when it names one.
CString MakeChildPath(const CString& containerPath, const CString& name, const char* type);
CString GetParentLDAPPath(const CString& path);
CString StripLDAPPrefix(const CString& path);

CString GetUserFlagsText(DWORD flags);
CString GetUserFlagsShortText(DWORD flags);
CString GetADsSearchColumnText(const ADS_SEARCH_COLUMN& column);
CString GetADsAttrInfoText(const ADS_ATTR_INFO& entry);
const char* GetADsTypeName(int type);
CString GetSearchScopeName(int scope);
