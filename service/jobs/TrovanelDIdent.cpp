/*
 * Announces this host to a list of print servers at a steady rhythm until a stop event is set. The
 * thread decides when a pass is due, SendTrovanelDIdent walks the configured servers, and SendTo
 * handles one of them: it works out the local address for that server, connects and sends the
 * identifier. The settings are read again at each pass, so a change takes effect without a
 * restart. A server that fails is logged and the pass goes on with the next.
 */
#include "service/jobs/TrovanelDIdent.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/Event.h"
#include "platform/SystemTime.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/Settings.h"
#include "service/jobs/JobsLog.h"

namespace {

constexpr ULONGLONG kFirstPass = 3000;
constexpr ULONGLONG kPassPeriod = 300000;
constexpr DWORD kReplyTimeout = 60;

// The local address a connection to the server takes (the source address of its route), "" when the
// host does not resolve; the connection itself then fails with its own error.
CString LocalAddressTowards(const CString& host, const CString& port) {
  addrinfo hints{};
  // The search is limited to IPv4, matching the sockaddr_in read back below; a host with IPv6
  // addresses alone therefore gives "".
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, port, &hints, &found) != 0) return "";
  // Stays empty when the socket, the connect or getsockname fails.
  CString local;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // A datagram socket's connect sends nothing: it only chooses the route.
  if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    local = IPv4ToText(address.sin_addr.s_addr);
  }
  if (fd >= 0) close(fd);
  freeaddrinfo(found);
  return local;
}

void SendTo(const CheckerRecord& record, const CString& item, int position) {
  CString configured = RegGetHKLMTrovanelSvcTrovanelDIdentifier();
  CString identifier = ExpandEnvVars(configured, FALSE);
  CStringArrayEx parts(item, ':');
  CString host = parts.GetItem(0), port = parts.GetSize() > 1 ? parts.GetItem(1) : CString("4558");
  CString local = LocalAddressTowards(host, port);
  JOBS_LOG(PRIORITY_INFO,
           "[%u] Sending TrovanelD Ident to '%s'(host:%d) with identifier '%s'[%s] (Local listening: %s:%s)...",
           record.connection, item.GetString(), position, identifier.GetString(), configured.GetString(),
           local.GetString(), record.svcPort.GetString());
  CTrovanelSockZ server;
  server.SetTimeout(kReplyTimeout);
  // The callback is optional; without it the connection shares the thread's own number. The log
  // lines here use the thread's number in both cases.
  server.SetConnectionNumber(record.nextConnection ? record.nextConnection() : record.connection);
  if (!server.Connect(CSockAddress(host, nullptr), CSockPort(port, "tcp"))) {
    JOBS_LOG(PRIORITY_ERROR, "[%u] TrovanelDIdent : unable to connect to '%s' (%s)", record.connection,
             item.GetString(), server.GetLastError().GetString());
    return;
  }
  CString attached;
  if (server.HalqordIdent(identifier, local, record.svcPort, attached)) {
    JOBS_LOG(PRIORITY_INFO, "[%u] TrovanelDIdent : attached port for '%s' is '%s'", record.connection,
             identifier.GetString(), attached.GetString());
  } else {
    JOBS_LOG(PRIORITY_ERROR, "[%u] TrovanelDIdent : unable to attach port for identifier:'%s' with '%s:%s' (%s)",
             record.connection, identifier.GetString(), local.GetString(), record.svcPort.GetString(),
             server.GetLastError().GetString());
  }
}

}  // namespace

void SendTrovanelDIdent(const CheckerRecord& record) {
  CStringArrayEx servers(RegGetHKLMTrovanelSvcTrovanelSHost(), ',');
  for (INT_PTR i = 0; i < servers.GetSize(); ++i) {
    // The position counts skipped items too: with an empty second item out of three, the log shows
    // 1 and 3.
    if (!servers.GetItem(i).IsEmpty()) SendTo(record, servers.GetItem(i), static_cast<int>(i + 1));
  }
}

UINT TrovanelDIdentThread(CheckerRecord* owned) {
  // The thread owns the record and deletes it on return, so it must come from new and the starter
  // must not rely on it afterwards.
  std::unique_ptr<CheckerRecord> record(owned);
  JOBS_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(record->language, 91, record->connection));
  // The tick count decides when to send, so setting the clock does not shift a pass; dueTime
  // serves the log line and advances by the same steps.
  ULONGLONG due = GetTickCount64() + kFirstPass;
  time_t dueTime = time(nullptr) + static_cast<time_t>(kFirstPass / 1000);
  // An idle thread notices the stop within about 110 ms, but a pass under way is finished first.
  while (WaitForSingleObject(record->stopEvent, 10) == WAIT_TIMEOUT) {
    if (GetTickCount64() >= due) {
      // If the pass due at 3 s lasts until 310 s, the one due at 303 s starts on the next round
      // and the one after stays at 603 s.
      SendTrovanelDIdent(*record);
      // A fixed rhythm from the first due time, however long a pass takes.
      due += kPassPeriod;
      dueTime += static_cast<time_t>(kPassPeriod / 1000);
      JOBS_LOG(PRIORITY_INFO, "[%u] TrovanelDIdent : next sending for identification : %s", record->connection,
                LocalTimeText(dueTime).GetString());
    }
    Sleep(100);
  }
  JOBS_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(record->language, 92, record->connection));
  return 0;
}
