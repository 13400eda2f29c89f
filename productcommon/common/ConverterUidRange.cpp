/*
 * Walks the user database and then the group database from their starts to their ends, and returns
 * one line of text for each entry whose id lies in the range.
 */
#include "productcommon/common/ConverterUidRange.h"

#include <grp.h>
#include <pwd.h>

std::vector<CString> ListAccountsInConverterUidRange() {
  std::vector<CString> found;
  setpwent();
  for (const passwd* user = getpwent(); user; user = getpwent()) {
    if (IsConverterUid(user->pw_uid)) found.push_back(FormatString("user '%s' (uid %u)", user->pw_name, user->pw_uid));
  }
  endpwent();
  setgrent();
  for (const group* entry = getgrent(); entry; entry = getgrent()) {
    if (IsConverterUid(entry->gr_gid)) {
      found.push_back(FormatString("group '%s' (gid %u)", entry->gr_name, entry->gr_gid));
    }
  }
  endgrent();
  return found;
}
