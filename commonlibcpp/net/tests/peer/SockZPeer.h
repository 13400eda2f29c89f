// The test's side of a socket pair whose other end is the endpoint under test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "commonlibcpp/net/SockZ.h"
#include "platform/tests/TempRoot.h"

// Attaches sock to one end of a new socket pair, with a 2 s time-out; *peer is the other end.
void AttachToPeer(CSockZ& sock, const char* name, int* peer);
// The header as its 24 bytes on the wire.
std::string HeaderBytes(const SockZHeader& header);
// Up to count bytes, fewer when the endpoint closes or fails first.
std::string ReadPeer(int peer, size_t count);
// The next frame the endpoint sent: its header, with its payload read into payload.
SockZHeader ReadPeerFrame(int peer, std::string& payload);
// Queues the peer's reply (a text with its NUL) before the request is made: the socket pair holds it.
void QueueReply(int peer, int command, const std::string& text);
// The data of the next JSON request frame the endpoint sent, inflated when compressed.
std::string ReadJsonRequest(int peer);

// A fixture whose endpoint (a CSockZ or a class derived from it) talks to the test through a socket
// pair: the test queues the JSON replies and reads the requests.
template <class Endpoint>
class SockZJsonPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { AttachToPeer(m_sock, "json", &m_peer); }
  void TearDown() override { close(m_peer); }
  void Reply(int command, const std::string& text) { QueueReply(m_peer, command, text); }
  std::string Request() { return ReadJsonRequest(m_peer); }

  TempRoot m_root;
  Endpoint m_sock;
  int m_peer = -1;
};
