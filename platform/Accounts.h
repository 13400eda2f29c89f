// Local accounts as SIDs: user uid -> S-1-22-1-uid, group gid -> S-1-22-2-gid, root is SYSTEM
// (S-1-5-18), and the well-known SIDs by table. Local names are "HOST\name" with HOST the upper-case
// host name; Administrators (S-1-5-32-544) are root and the members of the sudo group.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/Security.h"
#include "platform/String.h"

enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
};
typedef SID_NAME_USE* PSID_NAME_USE;

// systemName NULL, empty or this host. Sizes are in characters; on ERROR_INSUFFICIENT_BUFFER they
// receive the sizes needed (with the NUL), on success the lengths written (without it).
BOOL LookupAccountName(LPCTSTR systemName, LPCTSTR accountName, PSID sid, LPDWORD sidSize, LPTSTR domain,
                       LPDWORD domainSize, PSID_NAME_USE use);
BOOL LookupAccountSid(LPCTSTR systemName, PSID sid, LPTSTR name, LPDWORD nameSize, LPTSTR domain,
                      LPDWORD domainSize, PSID_NAME_USE use);

// The upper-case host name, up to its first dot: the domain of local accounts.
CString GetLocalDomainName();

// The SID of a local user.
SidBuffer GetUserSid(uid_t uid);
// The name of a local user as LookupAccountSid gives it (SYSTEM for root); its number when it has none.
CString GetUserAccountName(uid_t uid);
// The account's name in the password database (root for 0); its number when it has none.
CString GetPasswdAccountName(uid_t uid);
// The SID of the calling process (its effective user).
SidBuffer GetCallerSid();

// Every SID an account acts as in an access check: its own, its groups (getgrouplist), Everyone,
// and for users Authenticated Users, Users and, for root and sudo members, Administrators.
std::vector<SidBuffer> GetAccountTokenSids(PSID sid);
