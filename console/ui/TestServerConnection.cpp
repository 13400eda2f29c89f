/*
 * Tries one TCP connection to a host and reports the outcome as a text for the user.
 * TestServerConnection opens the log, splits the host text with a default port that depends on the
 * mode, and hands over to one of two helpers. TestService also asks for the version, while
 * TestPort is content with a connection. Both fill the result text on success and on failure.
 */
#include "console/ui/TestServerConnection.h"

#include <sys/socket.h>
#include <unistd.h>


#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/net/SockAddress.h"
#include "commonlibcpp/net/SockPort.h"
#include "console/config/ConsoleFolder.h"
#include "console/ui/ConsoleLogFile.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/common/TrovanelSockZ.h"

namespace {

constexpr DWORD kReplyTimeout = 60;
constexpr DWORD kSentWaitMs = 500;

BOOL TestService(const CSockAddress& address, const CSockPort& port, const CString& host, CString& result) {
  CTrovanelSockZ sock;
  sock.SetTimeout(kReplyTimeout);
  CString version, fileDate, computer;
  int upTime = 0;
  // The version is requested only after a successful connect; a failure of either step ends in the
  // same message, with the socket's error telling them apart.
  if (!sock.Connect(address, port) || !sock.GetVersion(version, fileDate, computer, upTime)) {
    result.Format("Unable to connect to %s:%u (%s)", host.GetString(), port.GetPort(), sock.GetLastError().GetString());
    sock.Close();
    return FALSE;
  }
  sock.Close();
  result.Format("Connection to %s:%u OK!\nTrovanelD version: %s [%s]", host.GetString(), port.GetPort(),
                version.GetString(), fileDate.GetString());
  return TRUE;
}

BOOL TestPort(const CSockAddress& address, const CSockPort& port, const CString& host, int mode, CString& result) {
  CSock sock;
  if (!sock.CreateClient(address, port)) {
    result.Format("Unable to connect to %s:%u (%s)", host.GetString(), port.GetPort(), sock.GetErrorText().GetString());
    return FALSE;
  }
  // The length 5 cuts the literal, so "01234" goes out without its last digit.
  if (mode == TEST_CONNECTION_SEND) sock.Send("012345", 5);
  result.Format("Connection to %s:%u OK!", host.GetString(), port.GetPort());
  // 500 * 1000 microseconds keep the connection open for half a second before it is closed. POSIX
  // lets usleep reject values of a million or more, so a longer wait needs another call.
  usleep(kSentWaitMs * 1000);
  sock.Close();
  return TRUE;
}

}  // namespace

BOOL TestServerConnection(LPCTSTR hostText, int mode, CString& result) {
  CString folder = GetConsoleFolder();
  CreateDirectoryTree(folder);
  CString path = CombinePath(folder, "TrovanelAdm-TestConnection.log");
  CConsoleLogFile log(path);
  // Without a log there is no connection attempt at all.
  if (!log.IsOpen()) {
    result.Format("Unable to create log file '%s' (%s)", path.GetString(), GetLastErrorText());
    return FALSE;
  }
  BOOL service = mode == TEST_CONNECTION_SERVICE || mode == TEST_CONNECTION_SERVICE_PORT;
  CString host, portText;
  CTrovanelCommon::SplitHostPort(hostText, service ? "4558" : "9100", host, portText);
  log.Write(FormatString("RemoteHost:'%s' Host:%s Port:%s\n", hostText, host.GetString(), portText.GetString()));
  CSockAddress address(host, nullptr);
  CSockPort port(portText, "tcp");
  log.Write(FormatString("Connecting to %s(%s):%s(%u)...\n", host.GetString(),
                         address.GetText(FALSE, AF_INET, 0).GetString(), portText.GetString(), port.GetPort()));
  // Mode 6 shares the service's default port 4558 but takes the plain port test, so no version is
  // requested.
  return mode == TEST_CONNECTION_SERVICE ? TestService(address, port, host, result)
                                         : TestPort(address, port, host, mode, result);
}
