// For one scope, the calling thread reaches files as another account: its file-system uid and gid
// become the account's and it keeps no supplementary group, so every open, creation and removal is
// checked with that account's rights (the kernel drops root's file capabilities meanwhile) and what
// it creates belongs to the account. Other threads keep their identity. Only root switches, and only
// to another account; for any other caller the scope changes nothing.
#pragma once

#include <sys/types.h>

#include <vector>

class FileSystemUser {
 public:
  FileSystemUser(uid_t uid, gid_t gid);
  ~FileSystemUser();
  FileSystemUser(const FileSystemUser&) = delete;
  FileSystemUser& operator=(const FileSystemUser&) = delete;

  // False when root could not switch: the caller must then leave the account's files alone.
  explicit operator bool() const { return m_ok; }

 private:
  void Restore();

  bool m_ok = true;
  bool m_switched = false;
  std::vector<gid_t> m_groups;
};
