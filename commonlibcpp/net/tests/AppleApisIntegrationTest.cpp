// The push sender against openssl s_server, which asks for a client certificate (-Verify 1) of the
// test CA made per test and prints the bytes it receives, and against a gateway that closes at once.
#include <gtest/gtest.h>

#include "commonlibcpp/net/AppleApis.h"
#include "commonlibcpp/net/tests/NetPeer.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

const char kToken[] = "0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdef0123";

class AppleApisIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RunProgram({TROVANEL_SOURCE_DIR "/commonlibcpp/net/tests/peer/make_test_certs.sh", m_root.Path()}));
  }
  // s_server with the certificate, asking for a client certificate of the test CA and printing what it
  // receives (-ign_eof: its own input may end at once); its port.
  std::string StartGateway(const char* name) {
    std::string port = std::to_string(FreePort());
    m_gateway = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openssl", "s_server", "-accept", "127.0.0.1:" + port, "-cert",
                                 m_root / (std::string(name) + ".pem"), "-key", m_root / (std::string(name) + ".key"),
                                 "-CAfile", m_root / "ca.pem", "-Verify", "1", "-ign_eof"},
        true);
    for (std::string line; (line = m_gateway->ReadLine()) != "ACCEPT";) {
      if (line.empty()) return "";
    }
    return port;
  }
  BOOL Send(const std::string& address, CString& error) {
    CAppleApis apple;
    return apple.SendNotification(Bundle().c_str(), "client-secret", address.c_str(), kToken, "Hi", error);
  }
  std::string Bundle() const { return m_root / "client-bundle.pem"; }

  TempRoot m_root;
  std::unique_ptr<ChildProcess> m_gateway;
};

TEST_F(AppleApisIntegrationTest, GatewayReceivesExactlyTheFrame) {
  ScopedEnv roots("SSL_CERT_FILE", (m_root / "ca.pem").c_str());
  std::string port = StartGateway("server");
  ASSERT_FALSE(port.empty());
  CString error;
  ASSERT_TRUE(Send("localhost:" + port, error)) << error.GetString();
  std::string expected("\x00\x00\x20", 3);
  for (int i = 0; i < 64; i += 2) expected += static_cast<char>(std::stoi(std::string(kToken + i, 2), nullptr, 16));
  std::string payload = "{\"aps\":{\"alert\":\"Hi\",\"sound\":\"default\"}}";
  expected += std::string("\x00", 1) + static_cast<char>(payload.size()) + payload;
  ASSERT_EQ(77u, expected.size());
  std::string received = m_gateway->ReadUntil(expected);
  EXPECT_NE(std::string::npos, received.find(expected));
}

TEST_F(AppleApisIntegrationTest, GatewayThatClosesAtOnceIsAFailure) {
  ScopedEnv roots("SSL_CERT_FILE", (m_root / "ca.pem").c_str());
  ChildProcess closing({"python3", TROVANEL_SOURCE_DIR "/commonlibcpp/net/tests/peer/tls_close_peer.py",
                        m_root / "server.pem", m_root / "server.key", m_root / "ca.pem"},
                       true);
  std::string gateway = "localhost:" + closing.ReadLine();
  CString error;
  EXPECT_FALSE(Send(gateway, error));
  EXPECT_EQ(0, error.Find(("Connection closed by '" + gateway + "' after the notification.").c_str())) << error.GetString();
}

TEST_F(AppleApisIntegrationTest, GatewayOfAnotherNameOrUntrustedIsRefused) {
  std::string port = StartGateway("named-only");  // a certificate for localhost only
  ASSERT_FALSE(port.empty());
  CString error;
  EXPECT_FALSE(Send("localhost:" + port, error));  // the test CA is not among the default roots
  EXPECT_EQ(0, error.Find(("Unable to connect to 'localhost:" + port + "'").c_str())) << error.GetString();
  ScopedEnv roots("SSL_CERT_FILE", (m_root / "ca.pem").c_str());
  EXPECT_FALSE(Send("127.0.0.1:" + port, error));
  EXPECT_EQ(0, error.Find(("Unable to connect to '127.0.0.1:" + port + "'").c_str())) << error.GetString();
}

}  // namespace
