// The push sender against openssl s_server, which asks for a client certificate (-Verify 1) of a
// test CA made per test, and prints the bytes it receives.
#include <gtest/gtest.h>

#include "commonlibcpp/net/AppleApis.h"
#include "commonlibcpp/net/tests/HTTPTestServer.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

const char kToken[] = "0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdef0123";

class AppleApisIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A CA, the gateway's certificate for localhost, and a client certificate whose key is protected.
    RunCommand("cd '" + m_root.Path() + "' && "
               "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=PushCA && "
               "openssl req -newkey rsa:2048 -nodes -keyout gw.key -out gw.csr -subj /CN=localhost && "
               "printf 'subjectAltName=DNS:localhost' > ext && "
               "openssl x509 -req -in gw.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out gw.pem -days 2 -extfile ext && "
               "openssl req -newkey rsa:2048 -keyout client.key -passout pass:push-pass -out client.csr -subj /CN=app && "
               "openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out client.pem -days 2 && "
               "cat client.pem client.key > client-bundle.pem");
  }
  // s_server on a port of its own choice; its address as "localhost:<port>".
  std::string StartGateway() {
    m_gateway = std::make_unique<PeerProcess>(
        std::vector<std::string>{"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", m_root / "gw.pem", "-key",
                                 m_root / "gw.key", "-CAfile", m_root / "ca.pem", "-Verify", "1"});
    for (std::string line = m_gateway->ReadLine(); !line.empty(); line = m_gateway->ReadLine()) {
      if (line.rfind("ACCEPT 127.0.0.1:", 0) == 0) return "localhost:" + line.substr(17);
    }
    return "";
  }
  std::string Bundle() const { return m_root / "client-bundle.pem"; }

  TempRoot m_root;
  std::unique_ptr<PeerProcess> m_gateway;
};

TEST_F(AppleApisIntegrationTest, GatewayReceivesExactlyTheFrame) {
  ScopedEnv roots("SSL_CERT_FILE", (m_root / "ca.pem").c_str());
  std::string gateway = StartGateway();
  ASSERT_FALSE(gateway.empty());
  CAppleApis apple;
  CString error;
  ASSERT_TRUE(apple.SendNotification(Bundle().c_str(), "push-pass", gateway.c_str(), kToken, "Hi", error))
      << error.GetString();
  std::string expected("\x00\x00\x20", 3);
  for (int i = 0; i < 64; i += 2) expected += static_cast<char>(std::stoi(std::string(kToken + i, 2), nullptr, 16));
  std::string payload = "{\"aps\":{\"alert\":\"Hi\",\"sound\":\"default\"}}";
  expected += std::string("\x00", 1) + static_cast<char>(payload.size()) + payload;
  ASSERT_EQ(77u, expected.size());
  std::string received = m_gateway->ReadFor(1000);
  EXPECT_NE(std::string::npos, received.find(expected));
}

TEST_F(AppleApisIntegrationTest, GatewayThatClosesAtOnceIsAFailure) {
  ScopedEnv roots("SSL_CERT_FILE", (m_root / "ca.pem").c_str());
  PeerProcess closing({"python3", TROVANEL_SOURCE_DIR "/commonlibcpp/net/tests/peer/tls_close_peer.py", m_root / "gw.pem",
                       m_root / "gw.key", m_root / "ca.pem"});
  std::string gateway = "localhost:" + closing.ReadLine();
  CAppleApis apple;
  CString error;
  EXPECT_FALSE(apple.SendNotification(Bundle().c_str(), "push-pass", gateway.c_str(), kToken, "Hi", error));
  EXPECT_EQ(0, error.Find(("Connection closed by '" + gateway + "' after the notification.").c_str())) << error.GetString();
}

TEST_F(AppleApisIntegrationTest, GatewayOfAnotherNameOrUntrustedIsRefused) {
  std::string gateway = StartGateway();
  ASSERT_FALSE(gateway.empty());
  CAppleApis apple;
  CString error;
  EXPECT_FALSE(apple.SendNotification(Bundle().c_str(), "push-pass", gateway.c_str(), kToken, "Hi", error));
  EXPECT_EQ(0, error.Find(("Unable to connect to '" + gateway + "'").c_str())) << error.GetString();
  ScopedEnv roots("SSL_CERT_FILE", (m_root / "ca.pem").c_str());
  std::string byAddress = "127.0.0.1:" + gateway.substr(10);
  EXPECT_FALSE(apple.SendNotification(Bundle().c_str(), "push-pass", byAddress.c_str(), kToken, "Hi", error));
  EXPECT_EQ(0, error.Find(("Unable to connect to '" + byAddress + "'").c_str())) << error.GetString();
}

}  // namespace
