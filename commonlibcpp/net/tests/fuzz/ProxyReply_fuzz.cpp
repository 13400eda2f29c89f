// Feeds arbitrary proxy replies to ProxyConnection::ReadReply. The first byte picks the proxy:
// HTTP with Basic, HTTP with NTLMv2, SOCKS4 or SOCKS5 with credentials.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "commonlibcpp/net/ProxyConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  static const int kTypes[4][2] = {{PROXY_TYPE_HTTP, PROXY_AUTH_BASIC},
                                   {PROXY_TYPE_HTTP, PROXY_AUTH_NTLM2},
                                   {PROXY_TYPE_SOCKS4, PROXY_AUTH_BASIC},
                                   {PROXY_TYPE_SOCKS5, PROXY_AUTH_BASIC}};
  const int* type = kTypes[data[0] % 4];
  CProxyParameters parameters;
  parameters.Set(type[0], type[1], "127.0.0.1", "3128", "user", "password", "dom", "ws");
  ProxyConnection connection;
  connection.SetReplyTimeout(50);
  if (connection.SendConnectRequest(pair[0], "127.0.0.1", "443", parameters)) {
    // The replies, then the end: every read ends in a verdict, a close or the time-out.
    size_t written = 0;
    while (written < size - 1) {
      ssize_t n = write(pair[1], data + 1 + written, size - 1 - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    shutdown(pair[1], SHUT_WR);
    CString error;
    for (int round = 0; round < 16 && connection.GetState() != PROXY_STATE_CONNECTED; ++round) {
      if (!connection.ReadReply(pair[0], error)) break;
    }
  }
  close(pair[0]);
  close(pair[1]);
  return 0;
}
