// Feeds arbitrary bytes from a peer into the frame receive state machine.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "commonlibcpp/net/SockZ.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  // One endpoint for every input (its buffers are large), re-armed on a new connection each time.
  static CSockZ sock;
  sock.Attach(pair[0], FALSE, "fuzz");
  sock.InitRecvFrame();
  size_t written = 0;
  char taken[700];
  for (int rounds = 0; rounds < 100000; ++rounds) {
    if (written < size) {
      ssize_t n = write(pair[1], data + written, size - written > 4096 ? 4096 : size - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (written == size) shutdown(pair[1], SHUT_WR);
    } else if (size == 0) {
      shutdown(pair[1], SHUT_WR);
    }
    int closed = 0;
    if (!sock.PumpReceive(0, 0, &closed) || closed) break;
    while (sock.IsFrameReady()) {
      int command = 0;
      if (sock.RecvFrame(&command, taken, sizeof(taken), nullptr) == 0) break;
    }
  }
  sock.Close();
  close(pair[1]);
  return 0;
}
