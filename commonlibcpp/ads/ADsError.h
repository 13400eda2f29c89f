// Result numbers and texts. LDAP result codes are mapped onto the HRESULTs a directory client of the
// other platform reports (0x8007xxxx with the directory-service error number), so logs and callers
// see one set of numbers; the text of such a code is libldap's text of the LDAP result.
#pragma once

#include "commonlibcpp/ads/ADsTypes.h"
#include "platform/String.h"

// LDAP_SUCCESS gives S_OK; a code without an entry of its own gives the generic directory error.
HRESULT HResultFromLdap(int ldapCode);
// "Success" for any result that is not negative; else the system text with the code, the name of an
// ADSI code, or "Error code:%u(%08Xh)".
CString GetADsErrorText(HRESULT result);
