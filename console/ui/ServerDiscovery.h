// One discovery run of the servers window, without a window: the discovery request sent as a UDP
// datagram to the broadcast destination in rounds 0 to 4 (250 ms apart), every reply read until the
// run's seconds are over, and each valid reply handed on with its sender's address. The destination is
// the console's setting DiscoverBroadcastAddr ("address:port", by default 255.255.255.255:4558).
// Failures are only logged. Runs on the discovery worker thread.
#pragma once

#include <atomic>
#include <functional>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CServerDiscovery {
 public:
  // The reply's sender as a host text and the server name the reply claims.
  using FoundCallback = std::function<void(const CString& host, const CString& serverName)>;

  explicit CServerDiscovery(const CString& destination);

  // The run; it ends early once stop is set.
  void Run(int seconds, const std::atomic<bool>& stop, const FoundCallback& found);
  // The host a reply's sender is reached at: its address, with the destination port when that is not
  // the service's default one (a service answers discovery on the port number of its protocol).
  CString HostOf(const CString& senderAddress) const;

 private:
  void ReadReply(class CSock& socket, const FoundCallback& found);

  CString m_address;
  CString m_port;
};
