#include "service/mobile/ConverterAccount.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "service/mobile/MobileLog.h"

namespace {

// How many uids of the range a conversion tries before it gives up.
const UINT kCandidates = 64;

std::mutex g_lock;
std::set<uid_t> g_taken;
thread_local uid_t t_taken = 0;

uid_t Candidate(UINT index) {
  if (index == 0) return CONVERTER_UID_BASE + static_cast<uid_t>(gettid()) % CONVERTER_UID_COUNT;
  return CONVERTER_UID_BASE + CONVERTER_UID_COUNT - index;
}

// Every id of the range that a process has as one of its uids or gids (real, effective, saved, file
// system): a conversion's that has not ended, or a process that took it otherwise.
std::set<uid_t> IdsOfProcesses() {
  std::set<uid_t> ids;
  DIR* proc = opendir("/proc");
  for (const dirent* entry = proc ? readdir(proc) : nullptr; entry; entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Uid:", 0) != 0 && line.rfind("Gid:", 0) != 0) continue;
      std::istringstream values(line.substr(4));
      for (unsigned long long id = 0; values >> id;) {
        if (IsConverterUid(id)) ids.insert(static_cast<uid_t>(id));
      }
    }
  }
  if (proc) closedir(proc);
  return ids;
}

// Whether the account database names the id as a user's or a group's; TRUE also when it cannot tell.
BOOL NamedByAccountDatabase(uid_t id) {
  std::vector<char> buffer(65536);
  passwd user{};
  passwd* foundUser = nullptr;
  group entry{};
  group* foundGroup = nullptr;
  if (getpwuid_r(id, &user, buffer.data(), buffer.size(), &foundUser) != 0 || foundUser) return TRUE;
  return getgrgid_r(id, &entry, buffer.data(), buffer.size(), &foundGroup) != 0 || foundGroup;
}

}  // namespace

CConverterAccount::~CConverterAccount() {
  if (m_uid == 0) return;
  std::lock_guard<std::mutex> hold(g_lock);
  g_taken.erase(m_uid);
  if (t_taken == m_uid) t_taken = 0;
}

BOOL CConverterAccount::Take(CString& error) {
  // A second folder of the thread's conversion shares its account.
  if (geteuid() != 0 || t_taken != 0) return TRUE;
  std::set<uid_t> running = IdsOfProcesses();
  std::lock_guard<std::mutex> hold(g_lock);
  for (UINT index = 0; index < kCandidates; ++index) {
    uid_t uid = Candidate(index);
    if (g_taken.count(uid) != 0) continue;
    if (running.count(uid) != 0) {
      MOBILE_LOG(PRIORITY_WARN, "The converters' uid %u still has processes: another uid is taken", uid);
      continue;
    }
    if (NamedByAccountDatabase(uid)) {
      MOBILE_LOG(PRIORITY_WARN, "The converters' uid %u is an account's or a group's: another uid is taken", uid);
      continue;
    }
    g_taken.insert(uid);
    m_uid = t_taken = uid;
    return TRUE;
  }
  error.Format("no uid of the converters' range %u-%u is free (each one tried is an account's, a group's or in use)",
               CONVERTER_UID_BASE, CONVERTER_UID_BASE + CONVERTER_UID_COUNT - 1);
  return FALSE;
}

ConverterAccount GetConverterAccount() {
  if (geteuid() != 0) return {geteuid(), getegid(), FALSE};
  return {t_taken, t_taken, TRUE};
}
