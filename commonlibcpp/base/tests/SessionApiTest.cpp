#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "commonlibcpp/base/CtxApi.h"
#include "commonlibcpp/base/CtxVirtualChannel.h"
#include "commonlibcpp/base/VdpApi.h"
#include "commonlibcpp/base/VdpVirtualChannel.h"
#include "commonlibcpp/base/WtsApi.h"
#include "commonlibcpp/base/WtsVirtualChannel.h"
#include "commonlibcpp/base/tests/SessionFixture.h"
#include "platform/Module.h"
#include "platform/WinError.h"
#include "platform/tests/ScopedEnv.h"

namespace {

using SessionApi = SessionFixture;

TEST_F(SessionApi, TwoObjectsShareOneLoadAndTheLastUnloads) {
  std::string path = Install(STANDIN_WTS_FULL, TROVANEL_WTS_LIBRARY);
  auto first = std::make_unique<CWtsApi>();
  EXPECT_TRUE(first->HoldsLibrary());
  EXPECT_TRUE(Logged("CWtsApi::Startup library loaded"));
  EXPECT_TRUE(Logged("Getting proc address for WTSSendMessageW..."));
  auto second = std::make_unique<CWtsApi>();
  EXPECT_TRUE(Logged("CWtsApi::Startup class already initialized"));
  EXPECT_EQ(CWtsApi::GetLoadCounter(), 2);
  second.reset();
  EXPECT_TRUE(Logged("CWtsApi::Cleanup library still used (1)"));
  EXPECT_TRUE(IsLoaded(path));
  first.reset();
  EXPECT_TRUE(Logged("CWtsApi::Cleanup library unloaded"));
  EXPECT_EQ(CWtsApi::GetLoadCounter(), 0);
  EXPECT_FALSE(IsLoaded(path));
}

TEST_F(SessionApi, WithoutTheLibrariesEveryMemberFails) {
  {
    CWtsApi wts;
    CWtsVirtualChannel channel(wts);
    DWORD session = 0;
    CString text;
    WTS_SESSION_INFOW* sessions = nullptr;
    DWORD count = 0;
    EXPECT_FALSE(wts.HoldsLibrary());
    EXPECT_TRUE(Logged("CWtsApi::Startup library could not be loaded"));
    EXPECT_FALSE(CWtsApi::IsLibraryLoaded());
    EXPECT_TRUE(Logged("CWtsApi: Library not loaded (hModule=0 LoadCounter=0)"));
    EXPECT_FALSE(CWtsApi::GetCurrentSessionId(session));
    EXPECT_EQ(session, 0xFFFFFFFFu);
    EXPECT_TRUE(Logged("CWtsApi::GetCurrentSessionId() "));
    EXPECT_FALSE(wts.OpenServer(nullptr));
    EXPECT_FALSE(wts.EnumerateSessions(&sessions, &count));
    EXPECT_FALSE(wts.GetClientName(text, WTS_CURRENT_SESSION));
    EXPECT_FALSE(wts.LogoffCurrentSession(FALSE));
    EXPECT_FALSE(channel.Open(WTS_CURRENT_SESSION, "trovnl"));
    wts.FreeMemory(nullptr);
  }
  EXPECT_EQ(CWtsApi::GetLoadCounter(), 0);
  {
    CCtxApi ctx;
    CString display;
    EXPECT_FALSE(ctx.HoldsLibrary());
    EXPECT_TRUE(Logged("library " + TrovanelRootPath(TROVANEL_CTX_LIBRARY) + " could not be loaded ("));
    EXPECT_FALSE(ctx.GetClientDisplay(display, WTS_CURRENT_SESSION));
    EXPECT_FALSE(ctx.ShadowSession(1, 2, 3));
  }
  EXPECT_EQ(CCtxApi::GetLoadCounter(), 0);
  {
    CVdpApi vdp;
    CString name, folder;
    DWORD build = 5, product = 5, hardware = 5;
    USHORT type = 0;
    EXPECT_TRUE(Logged("CVdpApi::Startup library could not be loaded"));
    EXPECT_FALSE(vdp.GetClientProtocolType(type, WTS_CURRENT_SESSION));
    EXPECT_FALSE(vdp.GetClientInfo(name, folder, build, product, hardware, WTS_CURRENT_SESSION));
    EXPECT_EQ(build, 5u);
  }
  EXPECT_EQ(CVdpApi::GetLoadCounter(), 0);
}

TEST_F(SessionApi, ChannelCarriesBytesBothWaysAndClosesOnce) {
  std::string path = Install(STANDIN_WTS_CHANNELS, TROVANEL_WTS_LIBRARY);
  CWtsApi wts;
  ASSERT_TRUE(wts.HoldsLibrary());
  auto opens = Hook<int (*)()>(path, "StandInOpenCount");
  auto closes = Hook<int (*)()>(path, "StandInCloseCount");
  {
    CWtsVirtualChannel channel(wts);
    EXPECT_FALSE(channel.Open(WTS_CURRENT_SESSION, std::string(128, 'n').c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(opens(), 0);
    ASSERT_TRUE(channel.Open(WTS_CURRENT_SESSION, std::string(127, 'n').c_str()));
    int peer = Hook<int (*)()>(path, "StandInTakePeer")();
    ULONG written = 0;
    ASSERT_TRUE(channel.Write("hello", 5, &written));
    EXPECT_EQ(written, 5u);
    char received[16] = {};
    EXPECT_EQ(recv(peer, received, sizeof(received), 0), 5);
    EXPECT_STREQ(received, "hello");
    ASSERT_EQ(send(peer, "world!", 6, 0), 6);
    char buffer[16] = {};
    ULONG read = 0;
    ASSERT_TRUE(channel.Read(1000, buffer, sizeof(buffer), &read));
    EXPECT_EQ(std::string(buffer, read), "world!");
    void* descriptor = nullptr;
    DWORD bytes = 0;
    EXPECT_TRUE(channel.Query(WTSVirtualFileHandle, &descriptor, &bytes));
    EXPECT_EQ(bytes, sizeof(int));
    wts.FreeMemory(descriptor);
    EXPECT_FALSE(channel.PurgeInput());  // xrdp's library has no purge calls
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_TRUE(channel.Close());
    EXPECT_EQ(channel.GetHandle(), nullptr);
    close(peer);
  }
  EXPECT_EQ(closes(), 1);
}

TEST_F(SessionApi, ChannelLibraryFailureGivesTheErrnoAsLastError) {
  Install(STANDIN_WTS_CHANNELS, TROVANEL_WTS_LIBRARY);
  CWtsApi wts;
  CWtsVirtualChannel channel(wts);
  EXPECT_FALSE(channel.Open(WTS_CURRENT_SESSION, "refused"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(channel.GetHandle(), nullptr);
  EXPECT_FALSE(channel.Close());
}

TEST_F(SessionApi, ClientAddressIsIPv4Only) {
  Install(STANDIN_WTS_FULL, TROVANEL_WTS_LIBRARY);
  CWtsApi wts;
  DWORD address = 0;
  CString text;
  {
    ScopedEnv v4("STANDIN_ADDRESS", "192.168.1.20");
    ASSERT_TRUE(wts.GetClientAddress(address, 3));
    EXPECT_EQ(address & 0xFF, 192u);
    EXPECT_EQ(address, 192u | 168u << 8 | 1u << 16 | 20u << 24);
    ASSERT_TRUE(wts.GetClientAddressString(text, 3));
    EXPECT_EQ(text, "192.168.1.20");
  }
  ScopedEnv v6("STANDIN_ADDRESS", "2001:db8::1");
  text = "unchanged";
  address = 5;
  EXPECT_FALSE(wts.GetClientAddress(address, 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(wts.GetClientAddressString(text, 3));
  EXPECT_EQ(address, 5u);
  EXPECT_EQ(text, "unchanged");
  EXPECT_TRUE(Logged("CWtsApi::GetClientAddress the client address is not IPv4 (address family 23)"));
}

TEST_F(SessionApi, SessionGettersReadTheirClasses) {
  Install(STANDIN_WTS_FULL, TROVANEL_WTS_LIBRARY);
  CWtsApi wts;
  CString name, folder, user, station, domain;
  DWORD build = 0, product = 0, hardware = 0, session = 0;
  USHORT type = 0, oem = 0;
  ASSERT_TRUE(wts.GetClientInfo(name, folder, build, product, hardware, 3));
  EXPECT_EQ(name, "STANDIN-PC");
  EXPECT_EQ(folder, "C:\\Client");
  EXPECT_EQ(build, 422u);
  EXPECT_EQ(product, 7u);
  EXPECT_EQ(hardware, 99u);
  EXPECT_TRUE(wts.GetUserName(user, 3));
  EXPECT_EQ(user, "alice");
  EXPECT_TRUE(wts.GetWinStationName(station, 3));
  EXPECT_EQ(station, "RDP-Tcp#3");
  EXPECT_TRUE(wts.GetDomainName(domain, 3));
  EXPECT_EQ(domain, "EXAMPLE");
  EXPECT_TRUE(wts.GetClientProtocolType(type, 3));
  EXPECT_EQ(type, 2);
  EXPECT_TRUE(CWtsApi::GetCurrentSessionId(session));
  EXPECT_EQ(session, 7u);
  EXPECT_STREQ(wts.GetConnectStateName(3), "Active");
  {
    ScopedEnv state("STANDIN_STATE", "10");
    EXPECT_STREQ(wts.GetConnectStateName(3), "[UnknownStatus]");
  }
  ScopedEnv oemSize("STANDIN_OEM_BYTES", "4");
  EXPECT_TRUE(wts.GetOEMId(oem, 3));
  EXPECT_EQ(oem, 0x0409);
  EXPECT_TRUE(Logged("Different sizes for QuerySessionInformation(WTSOEMId)"));
  ScopedEnv fail("STANDIN_FAIL_QUERIES", "1");
  build = 1;
  EXPECT_FALSE(wts.GetClientBuildNumber(build, 3));
  EXPECT_EQ(build, 1u);
  EXPECT_STREQ(wts.GetConnectStateName(3), "[UnknownStatus]");
}

TEST_F(SessionApi, NamesOfTypesAndStates) {
  const std::pair<USHORT, const char*> types[] = {{0, "Console"}, {1, "ICA"},    {2, "RDP"},   {3, "PCoIP"},
                                                  {8, "PCoIP8"},  {9, "PCoIP9"}, {4, "[UnknownClientProtocolType]"}};
  for (const auto& [type, name] : types) EXPECT_STREQ(GetClientProtocolTypeName(type), name) << type;
  EXPECT_STREQ(GetConnectStateText(4), "Disconnected");
  EXPECT_STREQ(GetConnectStateText(9), "Initialized");
  EXPECT_STREQ(GetConnectStateText(10), "[UnknownStatus]");
}

TEST_F(SessionApi, XrdpLibraryAnswersFromTheSessionOfThisProcess) {
  Install(STANDIN_WTS_CHANNELS, TROVANEL_WTS_LIBRARY);
  CWtsApi wts;
  ASSERT_TRUE(wts.HoldsLibrary());
  EXPECT_TRUE(Logged("WTSEnumerateSessionsW is not available in this library"));
  USHORT type = 9;
  {
    ScopedEnv xrdp("XRDP_SESSION", "1");
    ASSERT_TRUE(wts.GetClientProtocolType(type, WTS_CURRENT_SESSION));
    EXPECT_EQ(type, WTS_PROTOCOL_RDP);
  }
  ScopedEnv console("XRDP_SESSION", nullptr);
  ASSERT_TRUE(wts.GetClientProtocolType(type, WTS_CURRENT_SESSION));
  EXPECT_EQ(type, WTS_PROTOCOL_CONSOLE);
  CString user;
  EXPECT_TRUE(wts.GetUserName(user, WTS_CURRENT_SESSION));
  EXPECT_FALSE(user.IsEmpty());
  CString directory = "unchanged";
  EXPECT_FALSE(wts.GetClientDirectory(directory, WTS_CURRENT_SESSION));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(directory, "unchanged");
  WTS_SESSION_INFOW* sessions = nullptr;
  DWORD count = 0;
  EXPECT_FALSE(wts.EnumerateSessions(&sessions, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

TEST_F(SessionApi, CitrixLibraryWithoutItsShadowCallDoesNotStart) {
  std::string path = Install(STANDIN_WF_NOSHADOW, TROVANEL_CTX_LIBRARY);
  {
    CCtxApi ctx;
    EXPECT_FALSE(ctx.HoldsLibrary());
    EXPECT_TRUE(Logged("unable to get proc address for WFShadowSessionW."));
    EXPECT_TRUE(Logged("CCtxApi::Startup: one or more functions haven't found in the WFAPI library"));
    EXPECT_EQ(CCtxApi::GetLoadCounter(), 0);
    EXPECT_FALSE(IsLoaded(path));
  }
  EXPECT_EQ(CCtxApi::GetLoadCounter(), 0);
}

TEST_F(SessionApi, CitrixRecords) {
  Install(STANDIN_WF_FULL, TROVANEL_CTX_LIBRARY);
  CCtxApi ctx;
  ASSERT_TRUE(ctx.HoldsLibrary());
  CString display, name, folder;
  ASSERT_TRUE(ctx.GetClientDisplay(display, 3));
  EXPECT_EQ(display, "1024 x 768 (64K colors)");
  DWORD build = 0, product = 0, hardware = 0;
  ASSERT_TRUE(ctx.GetClientInfo(name, folder, build, product, hardware, 3));
  EXPECT_EQ(name, "STANDIN-PC");
  EXPECT_EQ(folder, "C:\\Client");
  EXPECT_EQ(build, 422u);
  EXPECT_EQ(product, 7u);
  EXPECT_EQ(hardware, 99u);
  EXPECT_TRUE(ctx.ShadowSession(1, 2, 3));
  EXPECT_TRUE(ctx.OpenServer("farm1"));
  EXPECT_EQ(ctx.GetServerName(), "farm1");
  CCtxVirtualChannel channel(ctx);
  EXPECT_TRUE(channel.Open(3, "trovnl"));
}

TEST_F(SessionApi, VmwareClientInfoWithEveryQueryFailing) {
  Install(STANDIN_VDP, TROVANEL_VDP_LIBRARY);
  CVdpApi vdp;
  ASSERT_TRUE(vdp.IsLibraryLoaded());
  EXPECT_TRUE(Logged("End of initialization for VDPApi."));
  ScopedEnv fail("STANDIN_FAIL_QUERIES", "1");
  CString name = "name", folder = "folder";
  DWORD build = 5, product = 5, hardware = 5;
  Capture()->Clear();
  ASSERT_TRUE(vdp.GetClientInfo(name, folder, build, product, hardware, 3));
  EXPECT_EQ(build, 0u);
  EXPECT_EQ(product, 0u);
  EXPECT_EQ(hardware, 0u);
  EXPECT_EQ(name, "name");
  EXPECT_EQ(folder, "folder");
  std::vector<CString> lines = LinesWith("VDPApi::QSI ");
  ASSERT_EQ(lines.size(), 5u);
  const char* expected[] = {"WTSClientProductId", "WTSClientHardwareId", "WTSClientBuildNumber",
                            "WTSClientDirectory", "WTSClientName"};
  for (size_t i = 0; i < 5; ++i) EXPECT_GE(lines[i].Find(CString("VDPApi::QSI ") + expected[i] + "==false"), 0);
  EXPECT_TRUE(Logged("Querying session information (hServer:0,sessionId:3,type:12)..."));
  CVdpVirtualChannel channel(vdp);
  EXPECT_TRUE(channel.Open(WTS_CURRENT_SESSION, "trovnl"));
}

}  // namespace
