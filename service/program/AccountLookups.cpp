/*
 * Answers from a map by uid under one lock, calling the lookup function when the entry is absent,
 * has reached its lifetime or was dropped because the files' stamp differs from the last one seen.
 */
#include "service/program/AccountLookups.h"

#include <sys/stat.h>

PeerAccount CAccountLookups::Find(uid_t uid, ULONGLONG now) {
  // Taken before the lookup: files that change in between give the next call another stamp, which
  // drops the answer.
  std::string files = m_stamp();
  std::lock_guard<std::mutex> hold(m_lock);
  if (files != m_filesSeen) {
    m_entries.clear();
    m_filesSeen = files;
  }
  auto found = m_entries.find(uid);
  if (found != m_entries.end() && now - found->second.at < kLifetimeMs) return found->second.account;
  Entry& entry = m_entries[uid];
  entry.account = m_lookup(uid);
  entry.at = now;
  return entry.account;
}

void CAccountLookups::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_entries.clear();
}

std::string CAccountLookups::FilesStamp(const std::vector<std::string>& paths) {
  std::string stamp;
  for (const std::string& path : paths) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      // A missing file keeps its place in the text, so its appearing changes the stamp.
      stamp += "-;";
      continue;
    }
    stamp += FormatString("%llu:%llu:%lld:%lld.%ld:%lld.%ld;", static_cast<unsigned long long>(info.st_dev),
                          static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_size),
                          static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec,
                          static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec)
                 .GetString();
  }
  return stamp;
}
