// The notification thread of CSockAsync over real loopback connections.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commonlibcpp/net/SockAsync.h"
#include "platform/WindowMessage.h"
#include "platform/tests/WaitUntil.h"

namespace {

// The notifications as texts, in their order, from whichever thread sends them.
class Events {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.push_back(event);
    m_changed.notify_all();
  }
  // The events once there are count of them (or after the time).
  std::vector<std::string> WaitFor(size_t count, int milliseconds = kHangMilliseconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_events.size() >= count; });
    return m_events;
  }
  std::unique_ptr<CSockAsync> accepted;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
};

void Record(int event, ULONG_PTR user, void* pointer, DWORD count) {
  Events* events = reinterpret_cast<Events*>(user);
  if (event == SOCKASYNC_EVENT_RECEIVE) events->Add("receive " + std::string(static_cast<char*>(pointer), count));
  if (event == SOCKASYNC_EVENT_CLOSE) events->Add("close");
  if (event == SOCKASYNC_EVENT_ACCEPT) {
    events->accepted.reset(static_cast<CSockAsync*>(pointer));
    events->Add("accept");
  }
}

TEST(SockAsyncTest, CallbacksFollowAcceptReceiveAndClose) {
  CSockAsync listener("listener");
  ASSERT_TRUE(listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0))));
  CSockAddress local;
  CSockPort port;
  ASSERT_TRUE(listener.GetSockName(local, port));
  Events listening;
  ASSERT_TRUE(listener.StartAsyncCallback(Record, reinterpret_cast<ULONG_PTR>(&listening)));
  EXPECT_FALSE(listener.StartAsyncCallback(Record, 0));
  EXPECT_EQ(9999u, listener.GetStatus());

  CSock client("client");
  ASSERT_TRUE(client.CreateClient(CSockAddress("127.0.0.1", nullptr), port));
  ASSERT_EQ(std::vector<std::string>{"accept"}, listening.WaitFor(1));
  ASSERT_TRUE(listening.accepted && listening.accepted->IsOpen());
  Events connection;
  ASSERT_TRUE(listening.accepted->StartAsyncCallback(Record, reinterpret_cast<ULONG_PTR>(&connection)));
  ASSERT_TRUE(client.Send("one", 3));
  connection.WaitFor(1);
  ASSERT_TRUE(client.Send("two", 3));
  connection.WaitFor(2);
  client.Close();
  EXPECT_EQ((std::vector<std::string>{"receive one", "receive two", "close"}), connection.WaitFor(3));
  // The thread closes the socket after the close notification; StopAsync waits for it to end.
  EXPECT_TRUE(listening.accepted->StopAsync());
  EXPECT_FALSE(listening.accepted->IsOpen());
  listening.accepted.reset();
  EXPECT_TRUE(listener.Close());
  EXPECT_TRUE(listener.StopAsync());
  // Exactly one close, and nothing after it.
  EXPECT_EQ(3u, connection.WaitFor(4, 200).size());
}

TEST(SockAsyncTest, StartWithoutSocketFails) {
  CSockAsync sock("none");
  EXPECT_FALSE(sock.StartAsyncCallback(Record, 0));
  EXPECT_EQ(10038u, sock.GetStatus());
}

// The virtual operations, when no callback is given.
class RecordingSock : public CSockAsync {
 public:
  RecordingSock(SOCKET socket, Events& events) : CSockAsync(socket, "recording"), m_events(events) {}
  ~RecordingSock() override { Close(); }
  void OnReceive(ULONG_PTR, BYTE* buffer, int count) override {
    m_events.Add("receive " + std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(count)));
  }
  void OnClose(ULONG_PTR) override { m_events.Add("close"); }

 private:
  Events& m_events;
};

TEST(SockAsyncTest, VirtualOperationsWithoutCallback) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  Events events;
  RecordingSock sock(pair[0], events);
  sock.SetBufferSize(4);
  ASSERT_TRUE(sock.StartAsyncCallback(nullptr, 0));
  ASSERT_EQ(6, write(pair[1], "abcdef", 6));
  events.WaitFor(2);
  close(pair[1]);
  // Four bytes a receive: the buffer size asked for.
  EXPECT_EQ((std::vector<std::string>{"receive abcd", "receive ef", "close"}), events.WaitFor(3));
}

// Message mode with a window of this thread that serves only when the thread says so: a stop from the
// window's thread while the notification thread waits in its send serves that send, never waits forever.
TEST(SockAsyncTest, AStopFromTheWindowsThreadServesTheSendThatWaits) {
  std::atomic<int> wakes{0};
  std::vector<std::string> messages;
  std::unique_ptr<CSockAsync> accepted;
  HWND window = RegisterMessageWindow(
      [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == 3) accepted.reset(reinterpret_cast<CSockAsync*>(lParam));
        if (message == 1) messages.push_back(std::string(reinterpret_cast<char*>(lParam), wParam));
        if (message == 2) messages.push_back("close");
        return 0;
      },
      [&](std::function<void()>) { ++wakes; });
  CSockAsync listener("listener");
  ASSERT_TRUE(listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0))));
  CSockAddress local;
  CSockPort port;
  ASSERT_TRUE(listener.GetSockName(local, port));
  ASSERT_TRUE(listener.StartAsyncMessage(window, 1, 2, 3));
  CSock client("client");
  ASSERT_TRUE(client.CreateClient(CSockAddress("127.0.0.1", nullptr), port));
  ServeSentMessagesUntil([&] { return accepted != nullptr; });
  ASSERT_TRUE(accepted->StartAsyncMessage(window, 1, 2, 3));
  // A send wakes the window's thread after queueing its message, so the accept's wake may come after
  // the accept was served: it is awaited first, or it would pass for the data's.
  while (wakes == 0) std::this_thread::yield();
  int before = wakes;
  ASSERT_TRUE(client.Send("data", 4));
  while (wakes == before) std::this_thread::yield();  // the accepted socket's thread waits in its send
  EXPECT_TRUE(accepted->Close());
  EXPECT_EQ(std::vector<std::string>{"data"}, messages) << "served while the stop waited";
  EXPECT_TRUE(listener.Close());
  UnregisterMessageWindow(window);
}

}  // namespace
