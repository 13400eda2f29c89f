// xrdp's own channel library, where the xrdp package is installed: the wrapper loads it by its
// configured name, resolves its channel calls, and an open outside a running xrdp session fails
// at once instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "commonlibcpp/base/WtsApi.h"
#include "commonlibcpp/base/WtsVirtualChannel.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

TEST(WtsApiXrdp, LoadsXrdpsLibraryAndFailsAnOpenWithoutASession) {
  if (!std::filesystem::exists(TROVANEL_WTS_LIBRARY)) GTEST_SKIP() << "xrdp is not installed";
  TempRoot sockets;
  ScopedEnv machine("TROVANEL_ROOT", nullptr);
  ScopedEnv display("DISPLAY", ":97");
  ScopedEnv socketPath("XRDP_SOCKET_PATH", sockets.Path().c_str());
  CWtsApi wts;
  ASSERT_TRUE(wts.HoldsLibrary());
  EXPECT_EQ(CWtsApi::GetLoadCounter(), 1);
  CSessionLibrary& library = CWtsApi::Library();
  for (size_t entry : {kSessionFreeMemory, kSessionChannelOpen, kSessionChannelClose, kSessionChannelRead,
                       kSessionChannelWrite, kSessionChannelQuery})
    EXPECT_NE(library.Entry<FARPROC>(entry), nullptr) << entry;
  EXPECT_EQ(library.Entry<FARPROC>(kSessionEnumerateSessions), nullptr);

  CWtsVirtualChannel channel(wts);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(channel.Open(WTS_CURRENT_SESSION, "trovnl"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHangBound);
  EXPECT_EQ(channel.GetHandle(), nullptr);
}

}  // namespace
