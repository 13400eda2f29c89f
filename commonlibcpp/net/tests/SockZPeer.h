// The test's side of a socket pair whose other end is the endpoint under test.
#pragma once

#include <cstddef>
#include <string>

#include "commonlibcpp/net/TrovanelSockZ.h"

// Attaches sock to one end of a new socket pair, with a 2 s time-out; *peer is the other end.
void AttachToPeer(CTrovanelSockZ& sock, const char* name, int* peer);
// The header as its 24 bytes on the wire.
std::string HeaderBytes(const SockZHeader& header);
// Up to count bytes, fewer when the endpoint closes or fails first.
std::string ReadPeer(int peer, size_t count);
// The next frame the endpoint sent: its header, with its payload read into payload.
SockZHeader ReadPeerFrame(int peer, std::string& payload);
