/*
 * Plays the far side of a connection by hand, on one end of a socket pair. QueueReply writes a
 * whole frame before the endpoint asks for it, and ReadJsonRequest takes the endpoint's next frame
 * through ReadPeerFrame and ReadPeer. The bytes form one stream, so frames must be read in the
 * order they were sent.
 */
#include "commonlibcpp/net/tests/peer/SockZPeer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

void AttachToPeer(CSockZ& sock, const char* name, int* peer) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  *peer = pair[1];
  sock.Attach(pair[0], FALSE, name);
  sock.SetTimeout(2);
}

std::string HeaderBytes(const SockZHeader& header) {
  BYTE bytes[SOCKZ_HEADER_SIZE];
  header.Write(bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof(bytes));
}

std::string ReadPeer(int peer, size_t count) {
  std::string bytes(count, '\0');
  size_t done = 0;
  // A stream read may return part of what was asked for, so the loop gathers the rest.
  while (done < count) {
    ssize_t n = read(peer, &bytes[done], count - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

SockZHeader ReadPeerFrame(int peer, std::string& payload) {
  std::string head = ReadPeer(peer, SOCKZ_HEADER_SIZE);
  SockZHeader header;
  header.Read(reinterpret_cast<const BYTE*>(head.data()));
  payload = ReadPeer(peer, header.payload);
  return header;
}

void QueueReply(int peer, int command, const std::string& text) {
  std::string data = text + '\0';
  SockZHeader header;
  // The data goes out as it is, so both sizes are equal and count the NUL: "{}" gives 3.
  header.inflated = header.payload = static_cast<DWORD>(data.size());
  header.command = command;
  std::string frame = HeaderBytes(header) + data;
  ASSERT_EQ(ssize_t(frame.size()), write(peer, frame.data(), frame.size()));
}

std::string ReadJsonRequest(int peer) {
  std::string payload;
  SockZHeader header = ReadPeerFrame(peer, payload);
  EXPECT_EQ(SOCKZ_CMD_JSON, header.command);
  if (!header.compressed) return payload;
  std::string data(header.inflated, '\0');
  // On entry the room in data, on return the inflated size.
  uLongf length = data.size();
  EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(data.data()), &length,
                             reinterpret_cast<const Bytef*>(payload.data()), payload.size()));
  return data;
}
