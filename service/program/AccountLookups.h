// The account name and administrator standing of local peers' uids, kept a few seconds: the system's
// account databases are files read again at every lookup, and the mobile API sees one connection a
// request. Only the uid's answer is kept; each connection's uid is still asked of the kernel, so no
// peer's identity passes from one connection to another. A change of an account or group is seen once
// its entry is older than the lifetime.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>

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

  explicit CAccountLookups(Lookup lookup) : m_lookup(std::move(lookup)) {}

  // The uid's account at the moment now (milliseconds of a monotonic clock).
  PeerAccount Find(uid_t uid, ULONGLONG now);
  void Clear();

 private:
  struct Entry {
    PeerAccount account;
    ULONGLONG at = 0;
  };

  Lookup m_lookup;
  std::mutex m_lock;
  std::map<uid_t, Entry> m_entries;
};
