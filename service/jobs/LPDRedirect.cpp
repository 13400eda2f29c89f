/*
 * Streams the bytes of one LPD connection, unparsed, to the configured printer as a single RAW
 * document. LPDConnectionThread owns the record and the socket, LPDRedirect opens the printer once
 * a first byte has arrived, and CopyToPrinter then moves data until the peer closes or a limit, an
 * error or the service's stop ends the loop. Only the peer's close leads to EndDocPrinter; after
 * another end the printer is closed with its document still open. The time limits, the byte limit
 * and the stop event come from the connection's record.
 */
#include "service/jobs/LPDRedirect.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

#include "commonlibcpp/base/PrinterJob.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/SockAddress.h"
#include "platform/Handle.h"
#include "platform/SystemTime.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

namespace {

constexpr int kReceiveBufferSize = 65536;

CLogger* Log() { return CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc"); }

#define LPD_LOG(priority, ...) LOG_IF_ENABLED(Log(), priority, __VA_ARGS__)

// No job length is read from the data, so the peer's close is the one sign that a job is complete.
enum class LoopEnd { PeerClosed, Failed };

// The zero timeout makes this a check that never blocks; without an event, no stop is ever
// reported.
BOOL StopRequested(HANDLE stopEvent) { return stopEvent && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0; }

// Waits up to the seconds for the socket to be readable (data, the peer's close, an error, or the
// shutdown of the service's stop); FALSE when the time ran out.
BOOL WaitForData(SOCKET socket, DWORD seconds) {
  pollfd entry{socket, POLLIN, 0};
  // The 64-bit product keeps large values from wrapping, and the cap keeps the int from turning
  // negative, which poll takes as an endless wait. For example, 3,000,000 seconds give
  // 3,000,000,000 ms, cut to 2,147,483,647.
  int milliseconds = static_cast<int>(std::min<ULONGLONG>(seconds * 1000ull, INT_MAX));
  int ready;
  do {
    ready = poll(&entry, 1, milliseconds);
  } while (ready < 0 && errno == EINTR);
  // A failed poll (-1) also counts as ready, so the caller's receive meets the error instead of a
  // timeout being logged.
  return ready != 0;
}

// The peer's first byte is there; else nothing of a job was opened (said why).
BOOL FirstByteArrived(const LPDConnectionRecord& record, CSock& socket) {
  UINT connection = record.connection;
  if (!WaitForData(socket.GetSocket(), record.firstByteTimeout)) {
    LPD_LOG(PRIORITY_WARN, "[%u] LPD: no data within %u seconds, the connection is closed without a job", connection,
            record.firstByteTimeout);
    return FALSE;
  }
  char byte = 0;
  // MSG_PEEK leaves the byte queued, so CopyToPrinter still receives it as the start of the job.
  ssize_t peeked = recv(socket.GetSocket(), &byte, 1, MSG_PEEK);
  // Saved at once, since the calls below may change errno.
  int error = errno;
  if (peeked > 0 && !StopRequested(record.stopEvent)) return TRUE;
  if (peeked < 0) {
    LPD_LOG(PRIORITY_ERROR, "[%u] LPD receive error (%s)", connection,
            GetSocketErrorText(WSAErrorFromErrno(error)).GetString());
  } else {
    LPD_LOG(PRIORITY_INFO, "[%u] LPD: connection closed before any data, no job is made", connection);
  }
  return FALSE;
}

// The seconds left of the job's time, counted from its start (milliseconds of GetTickCount64).
DWORD SecondsLeft(const LPDConnectionRecord& record, ULONGLONG start) {
  // Rounds down to whole seconds: with a limit of 60, 59,999 ms spent leave 1 second and 60,000 ms
  // leave 0. Testing before subtracting keeps the unsigned result from wrapping.
  ULONGLONG spent = (GetTickCount64() - start) / 1000;
  return spent >= record.jobTimeout ? 0 : static_cast<DWORD>(record.jobTimeout - spent);
}

// Each round checks the stop, then the time, then receives, and checks the size before writing.
// The job's time starts here, after the wait for the first byte and the opening of the printer.
LoopEnd CopyToPrinter(const LPDConnectionRecord& record, CSock& socket, CPrinterJob& job, const CString& printer) {
  UINT connection = record.connection;
  std::vector<char> buffer(kReceiveBufferSize);
  ULONGLONG start = GetTickCount64(), total = 0;
  for (;;) {
    if (StopRequested(record.stopEvent)) {
      LPD_LOG(PRIORITY_WARN, "[%u] LPD: service stopping, the job is aborted", connection);
      return LoopEnd::Failed;
    }
    DWORD left = SecondsLeft(record, start);
    // The wait is the shorter of the two limits. Testing for 0 first also ends a job whose data
    // never pauses.
    if (left == 0 || !WaitForData(socket.GetSocket(), std::min(left, record.idleTimeout))) {
      // Tells which limit ran out: with 20 seconds left and an idle limit of 30, the job's time
      // did; with 100 left, the idle limit did. A tie counts as the job's time.
      if (left <= record.idleTimeout) {
        LPD_LOG(PRIORITY_WARN, "[%u] LPD: the job is not over within %u seconds, it is aborted", connection,
                record.jobTimeout);
      } else {
        LPD_LOG(PRIORITY_WARN, "[%u] LPD: no data within %u seconds, the job is aborted", connection, record.idleTimeout);
      }
      return LoopEnd::Failed;
    }
    int received = 0;
    if (!socket.Recv(buffer.data(), kReceiveBufferSize, &received)) {
      LPD_LOG(PRIORITY_ERROR, "[%u] LPD receive error (%s)", connection, socket.GetErrorText().GetString());
      return LoopEnd::Failed;
    }
    // The stop shuts the socket down, which reads as a close.
    if (received == 0 && StopRequested(record.stopEvent)) continue;
    // A pending stop was sent back to the top of the loop, so this zero is taken as the peer's own
    // close and the document may be ended.
    if (received == 0) {
      LPD_LOG(PRIORITY_INFO, "[%u] connection closed by remote host", connection);
      return LoopEnd::PeerClosed;
    }
    LPD_LOG(PRIORITY_INFO, "[%u] LPD: %d bytes received for LPD", connection, received);
    total += static_cast<ULONGLONG>(received);
    // A job of exactly the limit passes; the block that goes over it is not written.
    if (total > record.jobMaxBytes) {
      LPD_LOG(PRIORITY_WARN, "[%u] LPD: the job passes %llu bytes, it is aborted", connection,
              static_cast<unsigned long long>(record.jobMaxBytes));
      return LoopEnd::Failed;
    }
    DWORD written = 0;
    if (!job.WritePrinter(buffer.data(), static_cast<DWORD>(received), &written)) {
      LPD_LOG(PRIORITY_ERROR, "[%u] LPD unable to write to printer '%s' (%s)", connection, printer.GetString(),
              job.GetLastErrorText().GetString());
      return LoopEnd::Failed;
    }
    LPD_LOG(PRIORITY_INFO, "[%u] LPD: %d bytes written to printer '%s'", connection, static_cast<int>(written),
            printer.GetString());
  }
}

}  // namespace

CString GetLPDRedirectPrinter() { return RegGetTrovanelSvcLPDRedirectPrinter(); }

// TRUE says that a document was started, even if it was aborted later; FALSE says that none was.
BOOL LPDRedirect(const LPDConnectionRecord& record, CSock& socket) {
  UINT connection = record.connection;
  CString printer = GetLPDRedirectPrinter();
  if (printer.IsEmpty()) {
    LPD_LOG(PRIORITY_ERROR, "[%u] LDP: Unable to continue, no redirect printer defined.", connection);
    return FALSE;
  }
  // Comes before the printer is opened, so a connection that sends nothing leaves no empty job
  // behind.
  if (!FirstByteArrived(record, socket)) return FALSE;
  CPrinterJob job;
  if (!job.OpenPrinter(printer, nullptr)) {
    CString text = FormatString("unable to open printer '%s' (%s)", printer.GetString(), job.GetLastErrorText().GetString());
    LPD_LOG(PRIORITY_ERROR, "[%u] LPD/OpenWinPrinter (%s)", connection, text.GetString());
    return FALSE;
  }
  CString document = FormatString("%s - LPD document (id:%u)", "Trovanel", connection);
  // RAW hands the data to the printer as it is, without rendering.
  if (!job.StartDocPrinter(document, nullptr, "RAW")) {
    CString text =
        FormatString("unable to start doc win printer '%s' (%s)", document.GetString(), job.GetLastErrorText().GetString());
    LPD_LOG(PRIORITY_ERROR, "[%u] LPD/StartDocPrinter (%s)", connection, text.GetString());
    job.ClosePrinter();
    return FALSE;
  }
  LPD_LOG(PRIORITY_INFO, "[%u] Starting LPD loop, datas will redirected to printer:'%s'...", connection,
          printer.GetString());
  if (CopyToPrinter(record, socket, job, printer) == LoopEnd::PeerClosed) {
    if (!job.EndDocPrinter()) {
      LPD_LOG(PRIORITY_ERROR, "[%u] LPD: %s", connection, job.GetLastErrorText().GetString());
    }
  } else {
    LPD_LOG(PRIORITY_ERROR, "[%u] LPD: job '%s' aborted, nothing printed", connection, document.GetString());
  }
  // Closing a printer whose document was never ended drops the document.
  job.ClosePrinter();
  return TRUE;
}

// Takes over the record, which must come from new: the unique_ptr deletes it on return, so the
// creator must not use it after the hand-over.
UINT LPDConnectionThread(LPDConnectionRecord* owned) {
  std::unique_ptr<LPDConnectionRecord> record(owned);
  CSock socket(record->socket, FormatString("SockZ %u-%u", static_cast<unsigned>(record->socket), record->connection));
  CSockAddress localAddress, peerAddress;
  CSockPort localPort, peerPort;
  // Both ends are read while the socket is open, because the closing message needs them after
  // Close.
  socket.GetSockName(localAddress, localPort);
  socket.GetPeerName(peerAddress, peerPort);
  CString local = localAddress.GetText(FALSE, 0, 0), peer = peerAddress.GetText(FALSE, 0, 0);
  LPD_LOG(PRIORITY_INFO, "%s",
          CTrovanelCommon::FormatMessageNoLevel(record->language, 78, record->connection, local.GetString(),
                                                localPort.GetPort(), peer.GetString(), peerPort.GetPort()));
  // The result is not needed: failures are logged inside, and the socket is closed either way.
  LPDRedirect(*record, socket);
  socket.Close();
  LPD_LOG(PRIORITY_INFO, "%s",
          CTrovanelCommon::FormatMessageNoLevel(record->language, 81, record->connection, local.GetString(),
                                                localPort.GetPort(), peer.GetString(), peerPort.GetPort()));
  return 0;
}
