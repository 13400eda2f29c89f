// The stop's wake-up of blocked sockets: a receive blocked on a listed socket returns at the wake, a
// socket listed after the wake is shut down at once, and a released entry leaves the peer's view of the
// socket to its owner.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "commonlibcpp/net/SocketWakeList.h"

namespace {

struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  ~SocketPair() {
    for (int end : ends) {
      if (end >= 0) close(end);
    }
  }
  int ends[2] = {-1, -1};
};

TEST(SocketWakeList, WakeEndsABlockedReceiveAndShutsDownLaterSockets) {
  CSocketWakeList list;
  SocketPair blocked, later;
  CSocketWakeList::Entry entry = list.Add(blocked.ends[0]);
  std::future<ssize_t> received = std::async(std::launch::async, [&] {
    char byte = 0;
    return recv(blocked.ends[0], &byte, 1, 0);
  });
  list.Wake();
  EXPECT_EQ(received.get(), 0);
  CSocketWakeList::Entry lateEntry = list.Add(later.ends[0]);
  char byte = 0;
  EXPECT_EQ(recv(later.ends[0], &byte, 1, MSG_DONTWAIT), 0);
  EXPECT_EQ(list.GetCount(), 2u);
}

TEST(SocketWakeList, AReleasedEntryKeepsNothingOpen) {
  CSocketWakeList list;
  SocketPair pair;
  {
    CSocketWakeList::Entry entry = list.Add(pair.ends[0]);
    CSocketWakeList::Entry moved = std::move(entry);
    EXPECT_EQ(list.GetCount(), 1u);
    moved.Release();
    EXPECT_EQ(list.GetCount(), 0u);
  }
  // The owner's close is the last: the peer sees the end at once.
  close(pair.ends[0]);
  pair.ends[0] = -1;
  char byte = 0;
  EXPECT_EQ(recv(pair.ends[1], &byte, 1, MSG_DONTWAIT), 0);
  list.Wake();
}

}  // namespace
