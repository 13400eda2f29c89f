// Local accounts for tests that play another user against root: nobody (65534), and daemon (1), which
// owns no process here unless a test makes one.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

const uid_t kNobody = 65534;
const uid_t kDaemon = 1;

// Runs body in a forked child; its result is the child's exit status.
inline int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Drops the (root) process to the account, its group the same number, supplementary groups included.
inline bool BecomeAccount(uid_t account) {
  return setgroups(0, nullptr) == 0 && setresgid(account, account, account) == 0 &&
         setresuid(account, account, account) == 0;
}

inline bool BecomeNobody() { return BecomeAccount(kNobody); }
