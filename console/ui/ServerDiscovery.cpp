/*
 * Broadcasts a discovery request and collects the answers on one UDP socket, polling instead of
 * blocking so that the stop flag and the deadline are checked between pauses. Run sends, drains
 * the waiting datagrams through ReadReply, sleeps and starts again. ReadReply parses one datagram
 * and passes the sender's address, put through HostOf, to the callback. That callback is called on
 * the thread that called Run.
 */
#include "console/ui/ServerDiscovery.h"

#include <chrono>
#include <thread>
#include <vector>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/net/Sock.h"
#include "console/setup/SetupLog.h"
#include "platform/CodePage.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

const char kDefaultPort[] = "4558";
constexpr int kSendRounds = 5;
constexpr auto kRoundPause = std::chrono::milliseconds(250);

}  // namespace

CServerDiscovery::CServerDiscovery(const CString& destination) {
  CTrovanelCommon::SplitHostPort(destination, kDefaultPort, m_address, m_port);
}

CString CServerDiscovery::HostOf(const CString& senderAddress) const {
  return m_port == kDefaultPort ? senderAddress : senderAddress + ":" + m_port;
}

void CServerDiscovery::Run(int seconds, const std::atomic<bool>& stop, const FoundCallback& found) {
  ADM_LOG(PRIORITY_INFO, Info, "Starting a new discover process (TimeOut:%u seconds)...", static_cast<UINT>(seconds));
  CJSon request;
  CTrovanelCommon::BuildDiscoverRequest(request);
  std::string datagram = TextToAnsi(request.ToText(TRUE).GetString());
  CSock socket("");
  if (!socket.CreateUDP(CSockAddress("0.0.0.0", nullptr), CSockPort("0", "udp")) || !socket.SetBroadcast(TRUE)) {
    ADM_LOG(PRIORITY_ERROR, Error, "Unable to create the discover socket (%s)", socket.GetErrorText().GetString());
  }
  CSockAddress destination(m_address, nullptr);
  CSockPort port(m_port, "udp");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Sending stops after five rounds, but listening goes on: with 5 seconds and 250 ms pauses there
  // are at most about 20 rounds, the later ones for slow replies.
  for (int round = 0; socket.IsOpen() && !stop && std::chrono::steady_clock::now() < deadline; ++round) {
    if (round < kSendRounds) {
      socket.SendTo(datagram.data(), static_cast<int>(datagram.size()), nullptr, destination, port);
    }
    while (socket.WaitReadable(0, 0)) ReadReply(socket, found);
    std::this_thread::sleep_for(kRoundPause);
  }
  socket.Close();
  ADM_LOG(PRIORITY_INFO, Info, "%s", "End of discover process.");
}

void CServerDiscovery::ReadReply(CSock& socket, const FoundCallback& found) {
  // One byte more than RecvFrom may fill: a full read of 65535 bytes still leaves index 65535 for
  // the terminator written below.
  std::vector<char> bytes(65536);
  int count = 0;
  CSockAddress sender;
  CSockPort senderPort;
  if (!socket.RecvFrom(bytes.data(), 65535, &count, sender, senderPort)) {
    ADM_LOG(PRIORITY_ERROR, Error, "Error while reading socket on %s (%s)", socket.GetName().GetString(),
            socket.GetErrorText().GetString());
    return;
  }
  CString address = IPv4ToText(sender.GetIPv4());
  ADM_LOG(PRIORITY_DEBUG, Debug, "%u bytes read from %s:%s", static_cast<UINT>(count), address.GetString(),
          senderPort.GetText("udp").GetString());
  bytes[static_cast<size_t>(count)] = '\0';
  CJSon reply(AnsiToText(bytes.data()));
  TDiscoveredServer server;
  CString text;
  if (!CTrovanelCommon::ParseDiscoverReply(server, reply, text)) {
    ADM_LOG(PRIORITY_ERROR, Error, "Unable to parse 'discovery' reply (%s)", text.GetString());
    return;
  }
  ADM_LOG(PRIORITY_INFO, Info, "Reply from Name:%s, version:%s, buidDate:%s", server.Version.serverName.GetString(),
          server.Version.version.GetString(), server.Version.buildDate.GetString());
  found(HostOf(address), server.Version.serverName);
}
