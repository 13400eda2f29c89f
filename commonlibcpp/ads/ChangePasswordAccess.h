// Whether a user may change the password: two object entries in the DACL of the user's stored
// descriptor ("nTSecurityDescriptor", the self-relative binary form), for Everyone (S-1-1-0) and
// Self (S-1-5-10), on the Change Password extended right. The trustees are matched by SID in the
// entries themselves, so the result does not depend on how a system names the accounts. Every
// step's result is checked and the first failure returned; nothing is written after a failure.
#pragma once

#include <vector>

#include "commonlibcpp/ads/ADsTypes.h"
#include "platform/Security.h"
#include "platform/String.h"

#define CHANGE_PASSWORD_GUID "{AB721A53-1E2F-11D0-9819-00AA0040529B}"
#define ADS_ACETYPE_ACCESS_ALLOWED_OBJECT 5
#define ADS_ACETYPE_ACCESS_DENIED_OBJECT 6
#define ADS_RIGHT_DS_CONTROL_ACCESS 0x100
#define ADS_FLAG_OBJECT_TYPE_PRESENT 1

HRESULT IsUserCannotChangePassword(const char* userPath, BOOL& cannotChange);
// Sets both entries to deny or allow and writes the DACL in canonical order (explicit denials first,
// so a grant to another trustee cannot decide before them); the stored descriptor is read back, and
// E_ADS_PROPERTY_NOT_MODIFIED answers when it does not show the change.
HRESULT SetUserCannotChangePassword(const char* userPath, BOOL deny);
BOOL SetUserCannotChangePasswordByName(HRESULT& result, const CString& containerPath, const CString& commonName,
                                       BOOL deny);
// The index of the first object entry with that object type (a braced GUID text, without case) and
// trustee: S_OK when found, S_FALSE when not (the index untouched), E_INVALIDARG without a list,
// object type or index.
HRESULT GetObjectACE(PACL acl, const char* objectType, PSID trustee, DWORD* index);
// An object entry's bytes; empty when the object type is no GUID text or the SID is invalid.
std::vector<BYTE> CreateACE(PSID trustee, const char* objectType, ACCESS_MASK mask, BYTE aceType, BYTE aceFlags,
                            DWORD flags);
// The account name of a SID as this system names it: "domain\name", or the name alone when the
// domain is empty. E_INVALIDARG without an out text, E_FAIL when the system does not know the SID.
HRESULT GetAccountNameOfSid(PSID sid, CString* name);
// The names of Everyone (S-1-1-0) and Self (S-1-5-10), for messages: the entries themselves are
// matched by SID.
HRESULT GetEveryoneTrusteeName(CString* name);
HRESULT GetSelfTrusteeName(CString* name);
// Writes the user's DACL back in canonical order: explicit denials, explicit grants, then the
// inherited entries, each group in its former order.
HRESULT ReapplyObjectDacl(const char* objectPath);
