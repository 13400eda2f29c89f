// What the daemon's routes share: the logon check, the language codes of the mobile API, the
// catalogue texts in a client's language, and the server's version and name.
//
// The logon check is PAM with the service name "trovanel": its file lies in the PAM folder below
// $TROVANEL_ROOT (etc/pam.d, the machine's /etc/pam.d when the root is "/"), which the installation
// writes ("@include common-auth", "@include common-account"); tests give a root with a folder of their
// own. The password reaches PAM's conversation only and is never logged.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define MOBILE_SERVER_VERSION "4.7.0220"

// PAM authentication and account check of the user name as given; on success the account's SID text.
BOOL CheckUserCredentials(LPCTSTR userName, LPCTSTR password, CString& sid);
// "fr"/"fr_fr"/"fr_ca" 12, "en"/"en_us"/"en_uk"/"en_ca" 9, "it"/"it_it" 16, "de"/"de_de" 7,
// "es"/"es_es" 10 (no case); anything else 0xFFFF.
WORD GetLangIdFromCode(LPCTSTR code);
// The catalogue text of the id formatted with the arguments: French for 12, English otherwise.
CString MobileMessage(WORD language, UINT id, ...);
void GetServerVersionAndName(CString& version, CString& computerName);
// Copies bytes below 0x80 while input remains and more than 5 bytes of output room remain; -1 at the
// first byte of 0x80 or more, else 0. The lengths come back as the bytes written and consumed.
int CopySevenBitText(BYTE* output, DWORD& outputLength, const BYTE* input, DWORD& inputLength);
