/*
 * Sends a header, events and a footer as ANSI text through one UDP socket to a list of hosts.
 * Parameters fill the host list and port, and Open creates the socket. DoAppend formats each event
 * into the shared m_text under the lock and passes it to Write, which puts a CR before each LF.
 * UDPSend then converts and cuts the text once, and SendTo splits it into datagrams for one host
 * at a time.
 */
#include "commonlibcpp/log/UDPConsoleAppender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "commonlibcpp/log/LoggerUtility.h"
#include "platform/CodePage.h"
#include "platform/SystemTime.h"

namespace {

const USHORT kDefaultPort = 4884;
const size_t kDatagram = 1024;
// The conversion buffer of one text: longer texts are cut and marked with ".....".
const size_t kSendBuffer = 16384;
const size_t kCutFrom = 16378;
const size_t kCutTo = 16359;

}  // namespace

CUDPConsoleAppender::CUDPConsoleAppender(const char* name, int threshold)
    : CAppenderSkeleton(name, threshold), m_port(htons(kDefaultPort)) {
  // Started before SetHosts, because that call resolves its names at once rather than when
  // something is sent.
  WSADATA data;
  WSAStartup(MAKEWORD(1, 1), &data);
  SetHosts("localhost");
}

CUDPConsoleAppender::~CUDPConsoleAppender() {
  // Closes the socket without sending a footer; only Close does that.
  if (m_socket != INVALID_SOCKET) closesocket(m_socket);
}

CString CUDPConsoleAppender::GetAppenderParams() const {
  return FormatString("Hosts:%s, Port:%s", m_hostsText.GetString(), m_portText.GetString());
}

BOOL CUDPConsoleAppender::SetParam(const char* name, const char* value) {
  if (CAppenderSkeleton::SetParam(name, value)) return TRUE;
  CString param(name);
  if (param.CompareNoCase("hosts") == 0 || param.CompareNoCase("host") == 0) {
    m_hostsText = value;
    SetHosts(m_hostsText);
  } else if (param.CompareNoCase("port") == 0) {
    m_portText = value;
    SetPort(m_portText);
  } else if (param.CompareNoCase("BlockSizeForTempo") == 0) {
    m_blockSizeForTempo = static_cast<DWORD>(CLoggerUtility::ParseNumber(value));
  } else if (param.CompareNoCase("WaitTimeForTempo") == 0) {
    m_waitTimeForTempo = static_cast<DWORD>(CLoggerUtility::ParseNumber(value));
  } else {
    return FALSE;
  }
  return TRUE;
}

CString CUDPConsoleAppender::GetParam(const char* name) const {
  CString value = CAppenderSkeleton::GetParam(name);
  if (!value.IsEmpty()) return value;
  CString param(name);
  if (param.CompareNoCase("hosts") == 0) return m_hostsText;
  if (param.CompareNoCase("port") == 0) return m_portText;
  return CString();
}

void CUDPConsoleAppender::SetHosts(const CString& hosts) {
  m_hosts.clear();
  // Every separator cuts, so two separators in a row give an empty entry.
  for (int start = 0;;) {
    // For "a, b" the cuts give "a", an empty piece and "b", so the list gets three entries with
    // the middle one unresolved.
    int cut = hosts.Mid(start).FindOneOf(",; ");
    CString piece = cut < 0 ? hosts.Mid(start) : hosts.Mid(start, cut);
    Host host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (!piece.IsEmpty() && getaddrinfo(piece, nullptr, &hints, &found) == 0 && found) {
      host.resolved = true;
      // The AF_INET hint makes the result a sockaddr_in; only the first address found is kept.
      host.address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    }
    if (found) freeaddrinfo(found);
    m_hosts.push_back(host);
    if (cut < 0) break;
    start += cut + 1;
  }
}

void CUDPConsoleAppender::SetPort(const CString& port) {
  std::string ansi = TextToAnsi(port.str()).substr(0, 20);
  // Larger numbers wrap, so "70000" becomes port 4464, and a text without leading digits becomes
  // 0.
  m_port = htons(static_cast<USHORT>(static_cast<unsigned>(std::atoi(ansi.c_str())) % 65536u));
}

BOOL CUDPConsoleAppender::Open(CString& error) {
  // A second Open changes nothing and sends no second header; an inactive appender succeeds
  // without a socket.
  if (!IsActive() || m_socket != INVALID_SOCKET) return TRUE;
  m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (m_socket == INVALID_SOCKET) {
    error.Format("unable to create socket:%s", CLoggerUtility::GetErrorText(WSAErrorFromErrno(errno)).GetString());
    return FALSE;
  }
  // Derived classes get their turn before the header is sent and can stop the opening with an
  // error.
  if (!OnOpened(error)) return FALSE;
  CString header;
  if (GetHeader(header)) Write(header, nullptr);
  return TRUE;
}

BOOL CUDPConsoleAppender::OnOpened(CString&) { return TRUE; }

BOOL CUDPConsoleAppender::Close(CString&) {
  if (m_socket == INVALID_SOCKET) return TRUE;
  CString footer;
  // The footer needs the socket, so it goes out before the socket is closed.
  if (GetFooter(footer)) Write(footer, nullptr);
  closesocket(m_socket);
  m_socket = INVALID_SOCKET;
  return TRUE;
}

BOOL CUDPConsoleAppender::DoAppend(const CLoggingEvent& event) {
  if (!IsOpen()) return FALSE;
  CSingleLock lock(&m_lock, TRUE);
  if (!FormatEvent(event, m_text)) return FALSE;
  Write(EventText(event, m_text), &event);
  return TRUE;
}

CString CUDPConsoleAppender::EventText(const CLoggingEvent&, const CString& formatted) { return formatted; }

void CUDPConsoleAppender::Write(const CString& text, const CLoggingEvent*) {
  CString lines = text;
  lines.Replace("\n", "\r\n");
  UDPSend(lines);
}

BOOL CUDPConsoleAppender::UDPSend(const CString& text) {
  // At most kSendBuffer characters are converted, each of up to four bytes.
  std::string bytes = TextToAnsi(std::string_view(text.str()).substr(0, kSendBuffer * 4));
  // A text of 16378 bytes or more becomes 16359 bytes plus five dots, 16364 in all: fifteen full
  // datagrams and one of 1004 bytes.
  if (bytes.size() >= kCutFrom) bytes = bytes.substr(0, kCutTo) + ".....";
  for (const Host& host : m_hosts) SendTo(host, bytes);
  // Pacing needs both values to be nonzero. The count is per text, not per host: with a block size
  // of 4096 and texts of 1000 bytes, the fifth text brings it to 5000, the counter restarts at 0
  // and the thread sleeps. An event's sleep happens under DoAppend's lock, so other logging
  // threads wait too.
  if (m_blockSizeForTempo != 0 && m_waitTimeForTempo != 0) {
    m_tempoCounter += static_cast<DWORD>(bytes.size());
    if (m_tempoCounter >= m_blockSizeForTempo) {
      m_tempoCounter = 0;
      Sleep(m_waitTimeForTempo);
    }
  }
  return TRUE;
}

void CUDPConsoleAppender::SendTo(const Host& host, const std::string& bytes) {
  sockaddr_in target = host.address;
  // The port goes into a copy of the address, so a changed port applies without resolving the
  // hosts again.
  target.sin_port = m_port;
  for (size_t done = 0; done < bytes.size();) {
    // 2500 bytes go out as 1024, 1024 and 452; an empty text sends no datagram.
    size_t length = std::min(kDatagram, bytes.size() - done);
    // An unresolved host has no address: sending to the zero address would reach this machine.
    ssize_t sent = -1;
    if (!host.resolved) {
      // Set by hand so the message below prints a reason for a send that was not tried.
      errno = EDESTADDRREQ;
    } else {
      sent = sendto(m_socket, bytes.data() + done, length, 0, reinterpret_cast<const sockaddr*>(&target),
                    sizeof target);
    }
    if (sent < 0) {
      std::printf("CUDPConsoleAppender::UDPSend sendto error (%d)\n", errno);
      // The rest of the text is dropped for this host only; UDPSend goes on with the next one.
      return;
    }
    done += length;
  }
}
