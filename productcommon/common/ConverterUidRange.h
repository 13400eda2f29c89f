// The uids (and groups of the same numbers) the installation reserves for the print service's confined
// converters, one for each conversion while it runs. No account or group may hold one: a conversion
// never takes one that the system's account database names, and the mobile module's installation names
// those it finds.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

#define CONVERTER_UID_BASE 0x70000000u
#define CONVERTER_UID_COUNT 4194304u

inline BOOL IsConverterUid(unsigned long long id) {
  return id >= CONVERTER_UID_BASE && id - CONVERTER_UID_BASE < CONVERTER_UID_COUNT;
}

// "user 'name' (uid n)" and "group 'name' (gid n)" for every account and group of the database (getpwent,
// getgrent) that holds an id of the range. Not thread-safe: the setup's.
std::vector<CString> ListAccountsInConverterUidRange();
