// One server session on a loopback socket in the spooler of the test's root, asked through the product's
// endpoint m_sock; the peer is what the test gives.
#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"
#include "service/session/SockZServerSession.h"

class LoopbackSession : public SpoolerFixture {
 protected:
  void StartSession(const SessionPeer& peer) {
    std::filesystem::create_directories(Work());
    ASSERT_TRUE(m_listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0))));
    CSockAddress local;
    CSockPort port;
    ASSERT_TRUE(m_listener.GetSockName(local, port));
    m_session = std::thread([this, peer] {
      SOCKET accepted = INVALID_SOCKET;
      if (!m_listener.Accept(&accepted)) return;
      CSockZServerSession session(accepted, "session");
      session.SetPeer(peer);
      session.SetWorkFolder(Work().c_str());
      session.ServerMode(nullptr, nullptr);
    });
    ASSERT_TRUE(m_sock.Connect(CSockAddress("127.0.0.1", nullptr), port));
    m_sock.SetTimeout(static_cast<DWORD>(std::chrono::seconds(kHangBound).count()));
  }
  void TearDown() override {
    m_sock.Close();
    if (m_session.joinable()) m_session.join();
  }
  std::string Work() const { return m_root / "work"; }

  CSock m_listener{"listener"};
  std::thread m_session;
  CTrovanelSockZ m_sock;
};
