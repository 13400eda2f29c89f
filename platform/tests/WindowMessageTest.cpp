// SendMessage between threads: the handler runs on the window's thread and the sender waits for it; a
// thread that waits for a sender serves it meanwhile; a window that goes answers what still waits.
#include "platform/WindowMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/WinError.h"

namespace {

// A window of the test thread whose waker only notes that it was called: the thread serves when it
// decides to, as a busy event loop would.
struct TestWindow {
  TestWindow() {
    handle = RegisterMessageWindow(
        [this](UINT message, WPARAM wParam, LPARAM lParam) {
          handlerThread = std::this_thread::get_id();
          return static_cast<LRESULT>(message + wParam + lParam);
        },
        [this](std::function<void()>) { ++wakes; });
  }
  ~TestWindow() { UnregisterMessageWindow(handle); }

  HWND handle = nullptr;
  std::atomic<int> wakes{0};
  std::thread::id handlerThread;
};

TEST(WindowMessageTest, FromTheWindowsThreadTheHandlerRunsAtOnce) {
  TestWindow window;
  EXPECT_TRUE(IsWindow(window.handle));
  EXPECT_EQ(111, SendMessage(window.handle, 100, 10, 1));
  EXPECT_EQ(0, window.wakes);
  EXPECT_EQ(std::this_thread::get_id(), window.handlerThread);
  SetLastError(0);
  EXPECT_EQ(0, SendMessage(reinterpret_cast<HWND>(-1), 1, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

TEST(WindowMessageTest, AnotherThreadWaitsUntilTheWindowsThreadServes) {
  TestWindow window;
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessage(window.handle, 200, 20, 2); });
  // The sender waits until the window's thread serves, and this thread serves while it waits for it.
  ServeSentMessagesUntil([&] { return result != -1; });
  sender.join();
  EXPECT_EQ(222, result);
  EXPECT_EQ(1, window.wakes);
  EXPECT_EQ(std::this_thread::get_id(), window.handlerThread);
  EXPECT_EQ(0, ServeSentMessages());
}

TEST(WindowMessageTest, AWindowThatGoesAnswersTheMessagesStillWaiting) {
  auto window = std::make_unique<TestWindow>();
  HWND handle = window->handle;
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessage(handle, 300, 30, 3); });
  while (window->wakes == 0) std::this_thread::yield();
  window.reset();
  sender.join();
  EXPECT_EQ(0, result);
  EXPECT_FALSE(IsWindow(handle));
}

}  // namespace
