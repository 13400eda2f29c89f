// The directory library's numbers and the two records its LDAP layer hands around: a search column
// (one attribute of one entry, with its value type) and an attribute change. Results are 32-bit
// HRESULTs; LDAP result codes reach callers mapped onto them (ADsError.h).
#pragma once

#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

typedef LONG HRESULT;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define S_ADS_NOMORE_ROWS ((HRESULT)0x00005012)
#define S_ADS_NOMORE_COLUMNS ((HRESULT)0x00005013)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_ADS_BAD_PATHNAME ((HRESULT)0x80005000)
#define E_ADS_UNKNOWN_OBJECT ((HRESULT)0x80005004)
#define E_ADS_BAD_PARAMETER ((HRESULT)0x80005008)
#define E_ADS_PROPERTY_NOT_MODIFIED ((HRESULT)0x8000500A)
#define E_ADS_CANT_CONVERT_DATATYPE ((HRESULT)0x8000500C)
#define E_ADS_PROPERTY_NOT_FOUND ((HRESULT)0x8000500D)
#define E_ADS_INVALID_FILTER ((HRESULT)0x80005014)
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

enum ADSTYPE {
  ADSTYPE_INVALID = 0,
  ADSTYPE_DN_STRING = 1,
  ADSTYPE_CASE_EXACT_STRING = 2,
  ADSTYPE_CASE_IGNORE_STRING = 3,
  ADSTYPE_PRINTABLE_STRING = 4,
  ADSTYPE_NUMERIC_STRING = 5,
  ADSTYPE_BOOLEAN = 6,
  ADSTYPE_INTEGER = 7,
  ADSTYPE_OCTET_STRING = 8,
  ADSTYPE_UTC_TIME = 9,
  ADSTYPE_LARGE_INTEGER = 10,
  ADSTYPE_NT_SECURITY_DESCRIPTOR = 25,
};

enum ADS_SCOPEENUM { ADS_SCOPE_BASE = 0, ADS_SCOPE_ONELEVEL = 1, ADS_SCOPE_SUBTREE = 2 };

#define ADS_ATTR_CLEAR 1
#define ADS_ATTR_UPDATE 2

// Bits of "groupType".
#define ADS_GROUP_TYPE_DOMAIN_LOCAL_GROUP 0x00000004u
#define ADS_GROUP_TYPE_SECURITY_ENABLED 0x80000000u

// One attribute of a search row as the server sent it: every value as its raw bytes (LDAP carries
// integers, Booleans and times as text), with the value type of the attribute's syntax.
struct ADS_SEARCH_COLUMN {
  CString pszAttrName;
  ADSTYPE dwADsType = ADSTYPE_INVALID;
  std::vector<std::string> values;
};

// One attribute change: update (replace the values) or clear (remove the attribute).
struct ADS_ATTR_INFO {
  CString pszAttrName;
  DWORD dwControlCode = ADS_ATTR_UPDATE;
  ADSTYPE dwADsType = ADSTYPE_CASE_IGNORE_STRING;
  std::vector<std::string> values;
};
