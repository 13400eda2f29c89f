// The account name and administrator standing of local peers' uids, kept a few seconds: the system's
// account databases are files read again at every lookup, and the mobile API sees one connection a
// request. Only the uid's answer is kept; each connection's uid is still asked of the kernel, so no
// peer's identity passes from one connection to another. Every answer kept goes as soon as the account
// files (/etc/passwd, /etc/group) change, so an account taken out of the administration group loses its
// standing with its next connection; a change that other account sources make is seen once the entry is
// older than the lifetime.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

struct PeerAccount {
  CString name;
  BOOL administrator = FALSE;
};

class CAccountLookups {
 public:
  static constexpr ULONGLONG kLifetimeMs = 5000;
  using Lookup = std::function<PeerAccount(uid_t)>;
  // A text that changes whenever the account files do.
  using Stamp = std::function<std::string()>;

  explicit CAccountLookups(Lookup lookup, Stamp stamp = [] { return FilesStamp({"/etc/passwd", "/etc/group"}); })
      : m_lookup(std::move(lookup)), m_stamp(std::move(stamp)) {}

  // The uid's account at the moment now (milliseconds of a monotonic clock).
  PeerAccount Find(uid_t uid, ULONGLONG now);
  void Clear();
  // The files' device, inode, size and change times (a file that is not there counts too).
  static std::string FilesStamp(const std::vector<std::string>& paths);

 private:
  struct Entry {
    PeerAccount account;
    ULONGLONG at = 0;
  };

  Lookup m_lookup;
  Stamp m_stamp;
  std::mutex m_lock;
  std::string m_filesSeen;
  std::map<uid_t, Entry> m_entries;
};
