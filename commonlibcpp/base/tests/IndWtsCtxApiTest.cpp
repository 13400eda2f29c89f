/*
 * Drives CIndWtsCtxApi through console, RDP, ICA and VMware sessions by installing substitute
 * libraries under the names its wrappers load. A test first installs the libraries and sets the
 * environment variables that steer their answers, then constructs the object, because the
 * constructor already starts the API and settles the protocol type. That type decides which of the
 * CWtsApi, CCtxApi and CVdpApi wrappers answers the later queries and channel calls. Load counters
 * and IsLibraryLoaded show which wrappers stay loaded, and Hook reaches into an installed library
 * by its path to get the far end of a channel or its close count.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "commonlibcpp/base/IndWtsCtxApi.h"
#include "commonlibcpp/base/tests/SessionFixture.h"
#include "platform/tests/ScopedEnv.h"

namespace {

using IndWtsCtxApi = SessionFixture;

TEST_F(IndWtsCtxApi, ConsoleHostWithoutCitrixOrVmwareAnswersTheirQueriesWithFalse) {
  Install(STANDIN_WTS_CHANNELS, TROVANEL_WTS_LIBRARY);  // as xrdp's library, outside an xrdp session
  ScopedEnv console("XRDP_SESSION", nullptr);
  CIndWtsCtxApi api(FALSE);
  EXPECT_TRUE(api.IsStarted());
  EXPECT_EQ(api.GetProtocolType(), 0);
  EXPECT_TRUE(Logged("Protocol type: 0 (Console)"));
  EXPECT_TRUE(Logged("Trying VMWareView environment..."));
  EXPECT_TRUE(Logged("Trying XenDesktop environment..."));
  // The preset text shows that the failed name query leaves the caller's string alone.
  CString name = "kept", text;
  DWORD address = 0, state = 0;
  CArray<BYTE> drives;
  EXPECT_FALSE(api.GetClientName(name, WTS_CURRENT_SESSION));
  EXPECT_EQ(name, "kept");
  EXPECT_FALSE(api.GetClientAddress(address, WTS_CURRENT_SESSION));
  EXPECT_FALSE(api.GetConnectState(state, WTS_CURRENT_SESSION));
  EXPECT_EQ(api.GetConnectStateName(WTS_CURRENT_SESSION), nullptr);
  // These two calls return a plain number, so "no answer" arrives as 0 and cannot be told from a
  // real 0.
  EXPECT_EQ(api.GetCurrentSessionId(), 0u);
  EXPECT_EQ(api.GetClientBuildNumber(), 0u);
  EXPECT_FALSE(api.ShadowSession(1, 2, 3));
  EXPECT_FALSE(api.GetClientDrives(drives));
  EXPECT_FALSE(api.DisconnectSession(FALSE));
  EXPECT_FALSE(api.VirtualChannelOpen(WTS_CURRENT_SESSION, "trovnl"));
  // On the console a close succeeds even though the open before it failed; in an RDP session a
  // close without an open channel returns FALSE.
  EXPECT_TRUE(api.VirtualChannelClose());
  api.GetProtocolTypeName(text);
  EXPECT_EQ(text, "Console");
  EXPECT_FALSE(CIndWtsCtxApi::IsXenDesktop());
}

TEST_F(IndWtsCtxApi, WithoutTheRemoteDesktopLibraryNothingStarts) {
  CIndWtsCtxApi api(FALSE);
  EXPECT_FALSE(api.IsStarted());
  EXPECT_TRUE(Logged("Unable to start WtsApi"));
  CString directory;
  EXPECT_FALSE(api.GetClientDirectory(directory));
  // With nothing started, the output string is overwritten with a marker although the call returns
  // FALSE, so callers have to check the result before using the text.
  EXPECT_EQ(directory, "[API not started]");
  // A failed start must not leave a load reference behind.
  EXPECT_EQ(CWtsApi::GetLoadCounter(), 0);
}

TEST_F(IndWtsCtxApi, RdpSessionGivesTheClientsDottedAddressAndAChannel) {
  std::string path = Install(STANDIN_WTS_FULL, TROVANEL_WTS_LIBRARY);
  CIndWtsCtxApi api(FALSE);
  ASSERT_TRUE(api.IsStarted());
  EXPECT_TRUE(api.IsRDP());
  EXPECT_FALSE(CCtxApi::IsLibraryLoaded());
  EXPECT_FALSE(CVdpApi::IsLibraryLoaded());
  CString address;
  ASSERT_TRUE(api.GetClientAddressString(address, WTS_CURRENT_SESSION));
  EXPECT_EQ(address, "192.168.1.20");
  // The static Query forms take the session first and the output second, the reverse of the member
  // functions.
  EXPECT_TRUE(CIndWtsCtxApi::QueryClientAddressString(WTS_CURRENT_SESSION, address));
  EXPECT_EQ(CIndWtsCtxApi::QueryCurrentSessionId(), 7u);
  EXPECT_STREQ(api.GetConnectStateName(WTS_CURRENT_SESSION), "Active");
  {
    // The address is returned as a DWORD, which has no room for an IPv6 address, so both the
    // member and the static form have to fail.
    ScopedEnv v6("STANDIN_ADDRESS", "fe80::1");
    DWORD value = 0;
    EXPECT_FALSE(api.GetClientAddress(value, WTS_CURRENT_SESSION));
    EXPECT_FALSE(CIndWtsCtxApi::QueryClientAddress(WTS_CURRENT_SESSION, value));
  }

  char buffer[8];
  DWORD count = 0;
  // Without an open channel, read, write and close all fail.
  EXPECT_FALSE(api.VirtualChannelRead(10, buffer, sizeof(buffer), &count));
  EXPECT_FALSE(api.VirtualChannelWrite("x", 1, &count));
  EXPECT_FALSE(api.VirtualChannelClose());
  ASSERT_TRUE(api.VirtualChannelOpen(WTS_CURRENT_SESSION, "trovnl"));
  // One object holds one channel: a second open is refused until the first is closed.
  EXPECT_FALSE(api.VirtualChannelOpen(WTS_CURRENT_SESSION, "trovnl"));
  // The peer is the other end of the channel's socket. It belongs to the test from here on, hence
  // the close at the end.
  int peer = Hook<int (*)()>(path, "StandInTakePeer")();
  ASSERT_TRUE(api.VirtualChannelWrite("ping", 4, &count));
  EXPECT_EQ(count, 4u);
  char received[8] = {};
  EXPECT_EQ(recv(peer, received, sizeof(received), 0), 4);
  ASSERT_EQ(send(peer, "pong", 4, 0), 4);
  ASSERT_TRUE(api.VirtualChannelRead(1000, buffer, sizeof(buffer), &count));
  // The buffer is not null-terminated, so the text is built from the reported count.
  EXPECT_EQ(std::string(buffer, count), "pong");
  EXPECT_TRUE(Logged("VirtualChannelRead 4 bytes (buf=8 bytes), ret=1 (API used:WtsApi)"));
  EXPECT_TRUE(api.VirtualChannelClose());
  // VirtualChannelClose ran twice, but the first call came before the open and failed; the library
  // counts one close.
  EXPECT_EQ(Hook<int (*)()>(path, "StandInCloseCount")(), 1);
  close(peer);
}

TEST_F(IndWtsCtxApi, PartialWriteAndFailedReadKeepTheirLastError) {
  std::string path = Install(STANDIN_WTS_FULL, TROVANEL_WTS_LIBRARY);
  CIndWtsCtxApi api(FALSE);
  ASSERT_TRUE(api.VirtualChannelOpen(WTS_CURRENT_SESSION, "trovnl"));
  int peer = Hook<int (*)()>(path, "StandInTakePeer")();
  DWORD count = 0;
  {
    // A short write counts as a failure, yet count still reports what went out: 4 of the 5 bytes.
    ScopedEnv shortWrite("STANDIN_SHORT_WRITE", "1");
    EXPECT_FALSE(api.VirtualChannelWrite("hello", 5, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(Logged("VirtualChannelWrite 4 bytes written instead of 5 bytes requested (API used:WtsApi)"));
  }
  char received[8];
  // Takes the four delivered bytes first, so the peer closes with nothing left unread.
  EXPECT_EQ(recv(peer, received, sizeof(received), 0), 4);
  close(peer);  // the reader of the device side is gone
  char buffer[8];
  EXPECT_FALSE(api.VirtualChannelRead(1000, buffer, sizeof(buffer), &count));
  // Compared right after the read, before another call can replace the last error; it shows that
  // writing the log line did not disturb the value either.
  EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EPIPE));
  EXPECT_TRUE(Logged("Unable to read in Virtual channel ("));
}

TEST_F(IndWtsCtxApi, IcaSessionKeepsOnlyTheCitrixWrapper) {
  Install(STANDIN_WTS_FULL, TROVANEL_WTS_LIBRARY);
  Install(STANDIN_WF_FULL, TROVANEL_CTX_LIBRARY);
  // Protocol 1 makes the WTS library report an ICA session.
  ScopedEnv ica("STANDIN_WTS_PROTOCOL", "1");
  ScopedEnv build("STANDIN_BUILD", "421");
  CIndWtsCtxApi api(FALSE);
  ASSERT_TRUE(api.IsStarted());
  EXPECT_TRUE(api.IsICA());
  // The WTS library was needed to find out the protocol; once that is ICA it is released again,
  // leaving the Citrix wrapper with the single reference.
  EXPECT_EQ(CWtsApi::GetLoadCounter(), 0);
  EXPECT_EQ(CCtxApi::GetLoadCounter(), 1);
  CArray<BYTE> drives;
  ASSERT_TRUE(api.GetClientDrives(drives));
  ASSERT_EQ(drives.GetSize(), 2);
  EXPECT_EQ(drives[0], 'C');
  EXPECT_EQ(drives[1], 'E');
  BOOL isICA = FALSE, old = FALSE;
  DWORD number = 0;
  // The last argument flags an old client: build 421 still counts as old, 422 no longer does.
  ASSERT_TRUE(api.GetClientBuildInfo(isICA, number, old));
  EXPECT_TRUE(isICA);
  EXPECT_EQ(number, 421u);
  EXPECT_TRUE(old);
  {
    // The same object sees the new number, so the build is queried on each call and not remembered
    // from the start.
    ScopedEnv newer("STANDIN_BUILD", "422");
    ASSERT_TRUE(api.GetClientBuildInfo(isICA, number, old));
    EXPECT_FALSE(old);
  }
  EXPECT_TRUE(api.ShadowSession(1, 2, 3));
  EXPECT_TRUE(api.VirtualChannelOpen(WTS_CURRENT_SESSION, "trovnl"));
  EXPECT_TRUE(api.VirtualChannelClose());
}

TEST_F(IndWtsCtxApi, ConsoleSessionTakesTheVmwareBridgesType) {
  Install(STANDIN_WTS_FULL, TROVANEL_WTS_LIBRARY);
  Install(STANDIN_VDP, TROVANEL_VDP_LIBRARY);
  Install(STANDIN_WF_FULL, TROVANEL_CTX_LIBRARY);
  // The WTS library reports the console (0) while the VMware bridge reports 3. The bridge's answer
  // wins, and the Citrix library stays unloaded although it is installed.
  ScopedEnv console("STANDIN_WTS_PROTOCOL", "0");
  ScopedEnv pcoip("STANDIN_VDP_PROTOCOL", "3");
  {
    // The inner scope destroys this object, and with it its hold on the libraries, before the
    // second one starts and the load state is checked again.
    CIndWtsCtxApi api(FALSE);
    EXPECT_EQ(api.GetProtocolType(), 3);
    EXPECT_TRUE(Logged("Protocol type: 3 (PCoIP)"));
    EXPECT_FALSE(CCtxApi::IsLibraryLoaded());
    DWORD state = 0;
    // The bridge has no answer for the connect state, though it does open channels.
    EXPECT_FALSE(api.GetConnectState(state, WTS_CURRENT_SESSION));
    EXPECT_TRUE(api.VirtualChannelOpen(WTS_CURRENT_SESSION, "trovnl"));
  }
  // With the XenDesktop attempt the Citrix path is taken although the bridge loads; Linux has no
  // workstation product type, so the type stays the console's.
  CIndWtsCtxApi xen(TRUE);
  EXPECT_EQ(xen.GetProtocolType(), 0);
  EXPECT_FALSE(xen.GetXenDesktopFlag());
  EXPECT_TRUE(CCtxApi::IsLibraryLoaded());
}

TEST_F(IndWtsCtxApi, VmwareSessionWithoutTheBridgeStartsButAnswersNothing) {
  Install(STANDIN_WTS_FULL, TROVANEL_WTS_LIBRARY);
  // Protocol 8 is a VMware type, but no bridge library is installed here.
  ScopedEnv pcoip("STANDIN_WTS_PROTOCOL", "8");
  CIndWtsCtxApi api(FALSE);
  EXPECT_TRUE(Logged("Unable to start VPD api"));
  // A missing bridge does not undo the start: the protocol is known and IsVMware holds, while each
  // query that needs the bridge returns FALSE. IsStarted alone therefore does not promise answers.
  EXPECT_TRUE(api.IsStarted());
  EXPECT_TRUE(api.IsVMware());
  CString name;
  EXPECT_FALSE(api.GetClientName(name, WTS_CURRENT_SESSION));
  EXPECT_FALSE(api.VirtualChannelOpen(WTS_CURRENT_SESSION, "trovnl"));
  // The constructor has already started the API, so an explicit second start is refused and
  // logged.
  EXPECT_FALSE(api.Startup(FALSE));
  EXPECT_TRUE(Logged("!Error! IndWtsCtxApi already started"));
}

TEST_F(IndWtsCtxApi, ClientTypeNames) {
  EXPECT_STREQ(CIndWtsCtxApi::GetClientTypeName(1), "Windows");
  EXPECT_STREQ(CIndWtsCtxApi::GetClientTypeName(81), "Linux");
  EXPECT_STREQ(CIndWtsCtxApi::GetClientTypeName(82), "MACOSX");
  // An unknown type keeps its number in the text, so it can still be identified in a log.
  EXPECT_STREQ(CIndWtsCtxApi::GetClientTypeName(7), "UnknownClientType 7");
}

}  // namespace
