/*
 * Checks where DDE sockets are placed and that a client sends nothing to a reader owned by another
 * account. For the latter a forked child switches to an unprivileged account, listens at the path
 * the client will use and reports through its exit status whether bytes arrived. A pipe holds the
 * client back until that listener exists. Afterwards a listener of the test's own account takes
 * over the same path, and there the conversation must succeed.
 */
#include "platform/Ddeml.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/tests/OtherAccount.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

TEST(DdeSockets, LiveInTheRuntimeFolderElseTheCacheFolder) {
  struct Case {
    const char* runtime;
    const char* cache;
    const char* home;
    std::string expected;
  };
  // The rows step down from the runtime folder to the cache folder to .cache under the home
  // folder. The service name appears in lower case in the path.
  const Case cases[] = {
      {"/run/user/7", "/c", "/h", "/run/user/7/trovanel/dde/acroviewr11"},
      {nullptr, "/c", "/h", "/c/trovanel/dde/acroviewr11"},
      {"", "", "/h", "/h/.cache/trovanel/dde/acroviewr11"},
  };
  for (const Case& c : cases) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime), cache("XDG_CACHE_HOME", c.cache), home("HOME", c.home);
    EXPECT_EQ(c.expected, DdeSocketPath("AcroViewR11").GetString());
  }
}

// A listening socket at path: the descriptor, or -1.
int Listen(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds leaves the final zero of the cleared address in
  // place.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Bytes one connection to the listener brings within five seconds (-1 when none came).
long Received(int listener) {
  // The time limit lets the child finish even if the client refuses to connect at all.
  pollfd wait{listener, POLLIN, 0};
  if (poll(&wait, 1, 5000) != 1) return -1;
  int conn = accept(listener, nullptr, nullptr);
  long total = 0;
  char buffer[256];
  for (ssize_t n; (n = recv(conn, buffer, sizeof buffer, 0)) > 0;) total += n;
  close(conn);
  return total;
}

HCONV Connect(DWORD instance, const char* service) {
  HSZ name = DdeCreateStringHandle(instance, service, CP_WINANSI);
  HSZ topic = DdeCreateStringHandle(instance, "control", CP_WINANSI);
  return DdeConnect(instance, name, topic, nullptr);
}

HDDEDATA Callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

TEST(DdeSockets, NothingIsSentToAReaderOfAnotherAccount) {
  TempRoot root;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  chmod(root.Path().c_str(), 0755);
  std::string runtime = root / "run";
  ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
  // The child can create its socket here only because the folder belongs to its account.
  ASSERT_EQ(0, chown(runtime.c_str(), kNobody, kNobody));
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
  std::string squatted = DdeSocketPath("AcroViewR11").GetString();
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t squatter = fork();
  // The child leaves through _exit so that it does not run the parent's test clean-up. Its status
  // is 0 for no bytes, 1 for bytes received and 2 when it could not listen.
  if (squatter == 0) {
    int listener = BecomeNobody() ? Listen(squatted) : -1;
    if (listener < 0) _exit(2);
    (void)!write(ready[1], "r", 1);
    _exit(Received(listener) > 0 ? 1 : 0);
  }
  // With the parent's write end closed, a child that dies early makes the read return 0 instead of
  // blocking.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  close(ready[0]);

  DWORD instance = 0;
  ASSERT_EQ(DMLERR_NO_ERROR, DdeInitialize(&instance, Callback, APPCMD_CLIENTONLY, 0));
  EXPECT_EQ(nullptr, Connect(instance, "AcroViewR11"));
  EXPECT_EQ(DMLERR_NO_CONV_ESTABLISHED, DdeGetLastError(instance));
  int status = 0;
  waitpid(squatter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the squatter received bytes or failed: " << status;

  // The caller's own reader at the same place is served.
  unlink(squatted.c_str());
  // The old socket file had to be unlinked first, since bind fails on an existing path.
  int listener = Listen(squatted);
  ASSERT_GE(listener, 0);
  std::thread reader([listener] {
    int conn = accept(listener, nullptr, nullptr);
    char request[64];
    // The length is given as 5 because the reply contains zero bytes.
    if (recv(conn, request, sizeof request, 0) > 0) send(conn, "\x01\0\0\0A", 5, MSG_NOSIGNAL);
    char rest;
    while (recv(conn, &rest, 1, 0) > 0) {
    }
    close(conn);
  });
  HCONV conversation = Connect(instance, "AcroViewR11");
  EXPECT_NE(nullptr, conversation);
  // The reader loops until the client's end closes, so joining it before this call could block
  // forever.
  DdeUninitialize(instance);
  reader.join();
  close(listener);
}

}  // namespace
