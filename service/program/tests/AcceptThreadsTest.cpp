// The threads that accept and serve connections, on real listeners of 127.0.0.1: every connection is
// served once, on the thread that accepted it; one after another reuse the threads that always wait;
// connections held at once each get a thread while a new one is still accepted; the threads started for
// them end after their idle time; after StopAccepting nothing more is taken, and Stop wakes a connection
// blocked in a receive and joins its thread; an accept out of descriptors waits without spinning.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commonlibcpp/net/Sock.h"
#include "platform/tests/WaitUntil.h"
#include "service/program/AcceptThreads.h"

namespace {

using namespace std::chrono_literals;

// A listener on a free port of 127.0.0.1.
struct Listener {
  Listener() {
    EXPECT_TRUE(socket.CreateServerReuseAddr(CSockAddress("127.0.0.1", nullptr), CSockPort("0", "tcp")));
    listen(socket.GetSocket(), SOMAXCONN);
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    getsockname(socket.GetSocket(), reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.sin_port);
  }
  CSock socket;
  USHORT port = 0;
};

// A client connection that sends one byte, the number of its listener.
int Connect(USHORT port, char mark) {
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_EQ(send(client, &mark, 1, 0), 1);
  return client;
}

// What the serve functions saw: the mark each connection sent, by the thread that served it.
struct Served {
  std::mutex lock;
  std::map<std::thread::id, std::string> marks;
  std::atomic<int> count{0};
  void Serve(SOCKET socket) {
    char mark = 0;
    recv(socket, &mark, 1, 0);
    {
      std::lock_guard<std::mutex> guard(lock);
      marks[std::this_thread::get_id()] += mark;
    }
    close(socket);
    ++count;
  }
};

TEST(AcceptThreads, ConnectionsOneAfterAnotherAreEachServedOnceByTheWaitingThreads) {
  Listener first, second;
  Served served;
  CAcceptThreads threads(0, 9, 60000);
  threads.AddListener(first.socket, [&](SOCKET socket) { served.Serve(socket); });
  threads.AddListener(second.socket, [&](SOCKET socket) { served.Serve(socket); });
  ASSERT_TRUE(threads.Start(2));
  const int rounds = 40;
  for (int i = 0; i < rounds; ++i) {
    int client = Connect(i % 2 ? second.port : first.port, i % 2 ? 'b' : 'a');
    ASSERT_TRUE(WaitUntil([&] { return served.count == i + 1; }));
    close(client);
  }
  std::string all;
  for (const auto& [id, marks] : served.marks) all += marks;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, std::string(rounds / 2, 'a') + std::string(rounds / 2, 'b'));
  // A thread that takes the last waiting place starts one more: never more than that.
  EXPECT_LE(threads.GetThreadCount(), 3u);
  EXPECT_LE(served.marks.size(), 3u);
  threads.Stop();
  EXPECT_EQ(threads.GetThreadCount(), 0u);
}

TEST(AcceptThreads, HeldConnectionsEachHaveAThreadAndTheSpareOnesEndAfterTheirIdleTime) {
  Listener listener;
  const int held = 12;
  std::atomic<int> serving{0};
  std::atomic<bool> release{false};
  std::mutex idsLock;
  std::set<std::thread::id> ids;
  CAcceptThreads threads(0, 9, 200);
  threads.AddListener(listener.socket, [&](SOCKET socket) {
    {
      std::lock_guard<std::mutex> guard(idsLock);
      ids.insert(std::this_thread::get_id());
    }
    ++serving;
    while (!release) std::this_thread::sleep_for(1ms);
    close(socket);
  });
  ASSERT_TRUE(threads.Start(2));
  std::vector<int> clients;
  // Each is accepted while all the earlier ones are still being served.
  for (int i = 0; i < held; ++i) {
    clients.push_back(Connect(listener.port, 'x'));
    ASSERT_TRUE(WaitUntil([&] { return serving == i + 1; })) << i;
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(held));
  EXPECT_GE(threads.GetWaitingCount(), 1u);
  release = true;
  for (int client : clients) close(client);
  // Back to the threads that always wait.
  EXPECT_TRUE(WaitUntil([&] { return threads.GetThreadCount() == 2 && threads.GetWaitingCount() == 2; }))
      << threads.GetThreadCount();
  threads.Stop();
}

TEST(AcceptThreads, AfterStopAcceptingNothingIsTakenAndStopWakesABlockedConnection) {
  Listener listener;
  std::atomic<int> accepted{0};
  std::atomic<bool> woken{false};
  CAcceptThreads threads(0, 9, 60000);
  threads.AddListener(listener.socket, [&](SOCKET socket) {
    CSocketWakeList::Entry entry = threads.GetWakeList().Add(socket);
    ++accepted;
    char bytes[16];
    // Blocks until the client sends more or the stop shuts the socket down.
    while (recv(socket, bytes, sizeof(bytes), 0) > 0) {
    }
    woken = true;
    entry.Release();
    close(socket);
  });
  ASSERT_TRUE(threads.Start(1));
  int busy = Connect(listener.port, 'x');
  ASSERT_TRUE(WaitUntil([&] { return accepted == 1; }));
  threads.StopAccepting();
  int late = Connect(listener.port, 'y');
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(accepted, 1);
  EXPECT_FALSE(woken);
  threads.Stop();
  EXPECT_TRUE(woken);
  EXPECT_EQ(threads.GetThreadCount(), 0u);
  close(busy);
  close(late);
}

// The threads of the process that wait in epoll_wait (the kernel function's name differs between
// versions).
int ThreadsInEpollWait() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream wchan(task.path() / "wchan");
    std::string where;
    count += std::getline(wchan, where) && (where == "ep_poll" || where == "do_epoll_wait");
  }
  return count;
}

// CPU time of the process so far, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// With every descriptor number of the process taken, each accept fails (EMFILE): the listener is set
// aside between tries, so the threads do not spin on the waiting connection, which stays in the queue
// and is served once descriptors are free again.
TEST(AcceptThreads, AnAcceptOutOfDescriptorsWaitsWithoutSpinningAndIsServedLater) {
  Listener listener;
  Served served;
  CAcceptThreads threads(0, 9, 60000);
  threads.AddListener(listener.socket, [&](SOCKET socket) { served.Serve(socket); });
  ASSERT_TRUE(threads.Start(2));
  // Both threads run and wait (a thread that started meanwhile would need descriptors the test takes).
  ASSERT_TRUE(WaitUntil([] { return ThreadsInEpollWait() == 2; }));
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free number: no descriptor can be made from now on.
  int lowest = dup(0);
  close(lowest);
  rlimit starved = saved;
  starved.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &starved), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(listener.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  char mark = 'w';
  EXPECT_EQ(send(client, &mark, 1, 0), 1);
  double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(2s);
  double spent = ProcessCpuSeconds() - before;
  EXPECT_EQ(served.count, 0);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  // Two threads trying again at once would take the two seconds each.
  EXPECT_LT(spent, 0.5);
  EXPECT_TRUE(WaitUntil([&] { return served.count == 1; }));
  close(client);
  threads.Stop();
}

}  // namespace
