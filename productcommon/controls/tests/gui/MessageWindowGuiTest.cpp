// The asynchronous sockets' message mode over a window of the toolkit: a listening socket and the
// connection it accepts report to a frame's handle, and the frame's handler runs on the toolkit's
// thread, from its event loop, for the accept, the data and the peer's close.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commonlibcpp/net/SockAsync.h"
#include "productcommon/controls/MessageWindow.h"

#include "ControlsGuiTest.h"

namespace {

const UINT kReceive = 0x8001, kClose = 0x8002, kAccept = 0x8003;

// A frame that keeps the connection it accepts and notes what it was told, on which thread.
class SocketFrame : public wxFrame {
 public:
  SocketFrame()
      : wxFrame(nullptr, wxID_ANY, "sockets"),
        m_messages([this](UINT message, WPARAM wParam, LPARAM lParam) { return Handle(message, wParam, lParam); }) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    onOwnThread = onOwnThread && std::this_thread::get_id() == m_thread;
    if (message == kAccept) {
      accepted.reset(reinterpret_cast<CSockAsync*>(lParam));
      events.push_back("accept");
      accepted->StartAsyncMessage(GetHWND(), kReceive, kClose, kAccept);
    } else if (message == kReceive) {
      events.push_back("data " + std::string(reinterpret_cast<const char*>(lParam), wParam));
    } else if (message == kClose) {
      events.push_back(wParam == 0 && lParam == 0 && !accepted->IsOpen() ? "close" : "close before the socket closed");
    }
    return 0;
  }
  HWND GetHWND() const { return m_messages.GetHWND(); }

  std::vector<std::string> events;
  std::unique_ptr<CSockAsync> accepted;
  bool onOwnThread = true;

 private:
  std::thread::id m_thread = std::this_thread::get_id();
  CMessageWindow m_messages;
};

}  // namespace

class MessageWindowGuiTest : public ControlsGuiTest {
 protected:
  // Serves the toolkit's events until the frame has noted count events (bounded, for a broken build).
  static void Serve(const SocketFrame& frame, size_t count) {
    for (int turn = 0; turn < 100000 && frame.events.size() < count; ++turn) {
      wxTheApp->Yield(true);
      std::this_thread::yield();
    }
  }
};

TEST_F(MessageWindowGuiTest, AFrameHearsTheAcceptTheDataAndTheClose) {
  SocketFrame& frame = *new SocketFrame();
  frame.Show();
  CSockAsync listener("listener");
  ASSERT_TRUE(listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0))));
  CSockAddress local;
  CSockPort port;
  ASSERT_TRUE(listener.GetSockName(local, port));
  ASSERT_TRUE(listener.StartAsyncMessage(frame.GetHWND(), kReceive, kClose, kAccept));
  EXPECT_FALSE(listener.StartAsyncMessage(frame.GetHWND(), kReceive, kClose, kAccept));
  EXPECT_EQ(9999u, listener.GetStatus());

  CSock client("client");
  ASSERT_TRUE(client.CreateClient(CSockAddress("127.0.0.1", nullptr), port));
  Serve(frame, 1);
  ASSERT_TRUE(client.Send("hello", 5));
  Serve(frame, 2);
  client.Close();
  Serve(frame, 3);
  EXPECT_EQ((std::vector<std::string>{"accept", "data hello", "close"}), frame.events);
  EXPECT_TRUE(frame.onOwnThread) << "every handler ran on the toolkit's thread";
  EXPECT_TRUE(listener.Close());
  frame.Destroy();
}
