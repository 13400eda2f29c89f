// Arbitrary requests into one server session, over a socket pair as a peer sends them: each frame's
// payload is split into its command's fields and served. The input is a peer byte (0: a local account
// acting for itself, else a print peer; never an administrator, so 8, 70 and the network printer are
// refused before they act) and then frames, each a command (2 bytes, little-endian, below 600), a
// length (2 bytes) and that many payload bytes. Files stay inside the work folder of the program's
// temporary root (TROVANELSVCWORKDIR).
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "commonlibcpp/log/LogFactory.h"
#include "service/session/SockZServerSession.h"
#include "tests/fuzz/FuzzRoot.h"

namespace {

void PutWord(std::string& frame, uint32_t value) {
  for (int i = 0; i < 4; ++i) frame += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The frames of the input as the wire carries them (uncompressed).
std::string Frames(const uint8_t* data, size_t size) {
  std::string wire;
  uint32_t sequence = 0;
  for (size_t at = 0; at + 4 <= size;) {
    uint32_t command = (data[at] | data[at + 1] << 8) % 600;
    size_t length = data[at + 2] | data[at + 3] << 8;
    at += 4;
    if (length > size - at) length = size - at;
    PutWord(wire, 1);
    PutWord(wire, ++sequence);
    PutWord(wire, 0);
    PutWord(wire, static_cast<uint32_t>(length));
    PutWord(wire, static_cast<uint32_t>(length));
    PutWord(wire, command);
    wire.append(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  return wire;
}

const std::string& WorkFolder() {
  static const std::string folder = [] {
    std::string path = FuzzRootFolder() + "/work";
    std::filesystem::create_directories(path);
    // The seeds name their files through it.
    setenv("TROVANELSVCWORKDIR", path.c_str(), 1);
    CLogFactory& logs = CLogFactory::Instance();
    logs.GetLogger("net.brevok.Trovanel.SockZ");
    logs.GetLogger("net.brevok.Trovanel.TrovanelSvc");
    logs.GetRoot()->SetLevel(PRIORITY_OFF);
    logs.SetLevelByPrefix("", PRIORITY_OFF);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& work = WorkFolder();
  if (size < 1) return 0;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  std::string wire = Frames(data + 1, size - 1);
  std::thread writer([&wire, peerEnd = pair[1]] {
    for (size_t at = 0; at < wire.size();) {
      ssize_t sent = send(peerEnd, wire.data() + at, wire.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) break;
      at += static_cast<size_t>(sent);
    }
    shutdown(peerEnd, SHUT_WR);
  });
  // The replies are read to the end, so the session never waits on a full socket.
  std::thread reader([peerEnd = pair[1]] {
    char buffer[65536];
    while (recv(peerEnd, buffer, sizeof(buffer), 0) > 0) {
    }
  });
  {
    CSockZServerSession session(pair[0], "fuzz");
    SessionPeer peer;
    peer.address = "127.0.0.1";
    peer.local = data[0] == 0;
    peer.accountKnown = peer.local;
    peer.uid = geteuid();
    peer.userName = "root";
    peer.printPeer = !peer.local;
    session.SetPeer(peer);
    session.SetWorkFolder(work.c_str());
    // No PDF queue: a service without the print-server modules.
    session.ServerMode(nullptr, nullptr);
    session.CloseSocket();
  }
  writer.join();
  reader.join();
  close(pair[1]);
  return 0;
}
