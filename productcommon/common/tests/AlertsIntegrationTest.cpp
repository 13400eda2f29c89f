// Alert mails to an SMTP server of the test's own (aiosmtpd), Google pushes to a local HTTPS server
// and Apple pushes through the push sender to openssl s_server, all on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/net/tests/NetPeer.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/GoogleApis.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

namespace {

const std::string kPeers = TROVANEL_SOURCE_DIR "/productcommon/common/tests/peer/";
// The Debian interpreter, which has the aiosmtpd package (PATH may name another Python).
const char kDebianPython[] = "/usr/bin/python3";

// Gives each test its own SMTP server process, which stores what it receives as numbered files in
// a temporary directory. Tests send through the product code and then compare those files.
class AlertMailIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_smtp = std::make_unique<ChildProcess>(
        std::vector<std::string>{kDebianPython, kPeers + "smtp_peer.py", m_root.Path()}, true);
    // The server prints its port as its first line. If none arrives, only the bare address prefix
    // is left, and the assertion below stops the test before its body runs.
    m_server = "127.0.0.1:" + m_smtp->ReadLine(60000);
    ASSERT_NE("127.0.0.1:", m_server);
  }
  std::string Mail(int n) const { return ReadWhenThere(m_root / ("mail-" + std::to_string(n) + ".eml")); }

  TempRoot m_root;
  ScopedEnv m_computer{"COMPUTERNAME", nullptr};
  // Fixed because the expected mail body contains the line "User: ann".
  ScopedEnv m_user{"USERNAME", "ann"};
  // Declared after m_root, so it is destroyed first and the server is gone before its directory.
  std::unique_ptr<ChildProcess> m_smtp;
  std::string m_server;
};

// The alert text mixes bare LF with CR LF, and holds a lone dot and lines that look like headers.
// All of it must arrive as body text with uniform line ends.
TEST_F(AlertMailIntegrationTest, TheMailCarriesTheAlertLinesWithCrLf) {
  CString error;
  ASSERT_TRUE(CTrovanelCommon::SendAlertMail(m_server.c_str(), "svc@example.test", "ops@example.test,second@example.test",
                                             0x409, "first line\n.\nSubject: injected\r\nBcc: victim@example.test", 2,
                                             error))
      << error.GetString();
  std::string mail = Mail(1);
  size_t blank = mail.find("\r\n\r\n");
  ASSERT_NE(std::string::npos, blank) << mail;
  // The header part keeps the CR LF of its last line, so the Subject check with its line end works
  // even if Subject comes last. The body starts after the four characters of the separator.
  std::string headers = mail.substr(0, blank + 2), body = mail.substr(blank + 4);
  EXPECT_NE(std::string::npos, headers.find("Subject: Trovanel error from " + GetLocalComputerName().str() + "\r\n"))
      << headers;
  EXPECT_EQ(std::string::npos, headers.find("injected")) << "no alert text reaches the headers";
  EXPECT_EQ(std::string::npos, headers.find("Bcc"));
  EXPECT_EQ("An error occured within 'TrovanelUSR' module.\r\nUser: ann\r\nType: Printers creation\r\n"
            "Message: first line\r\n.\r\nSubject: injected\r\nBcc: victim@example.test\r\n",
            body)
      << "a lone dot does not end the message";
  for (size_t at = mail.find('\n'); at != std::string::npos; at = mail.find('\n', at + 1)) {
    ASSERT_EQ('\r', mail[at - 1]) << "every line ends with CR LF";
  }
  // The comma-separated list must reach the server as two separate envelope recipients.
  EXPECT_EQ("ops@example.test\nsecond@example.test\n", ReadWhenThere(m_root / "mail-1.rcpt"));
}

// Covers four failures: a recipient the server rejects, a recipient containing a line break, a
// port without a listener and an empty server name.
TEST_F(AlertMailIntegrationTest, RefusalsNameTheServersReply) {
  CString error;
  EXPECT_FALSE(CTrovanelCommon::SendAlertMail(m_server.c_str(), "svc@example.test", "refused@example.test", 0x409, "m",
                                              1, error));
  EXPECT_EQ("Unable to send mail to 'refused@example.test' (550 5.1.1 <refused@example.test>: Recipient address "
            "rejected)",
            error);
  // SMTP commands end at CR LF, so a line break sent within the address would start a second
  // command. Only the start of the message is compared, as the rest depends on who refuses it.
  EXPECT_FALSE(CTrovanelCommon::SendAlertMail(m_server.c_str(), "svc@example.test", "a@example.test\r\nRCPT TO:<b@x>",
                                              0x409, "m", 1, error));
  EXPECT_EQ(0, error.Find("Unable to send mail to '")) << error.GetString();
  // No server is started on this port, so the failure comes from connecting and must carry the
  // other message, which names the server.
  std::string closed = "127.0.0.1:" + std::to_string(FreePort());
  EXPECT_FALSE(CTrovanelCommon::SendAlertMail(closed.c_str(), "svc@example.test", "ops@example.test", 0x409, "m", 1,
                                              error));
  EXPECT_EQ(0, error.Find(("Unable to connect to smtp server '" + closed + "' (").c_str())) << error.GetString();
  EXPECT_FALSE(CTrovanelCommon::SendAlertMail("", "svc@example.test", "ops@example.test", 0x409, "m", 1, error));
}

// Mask 5 is binary 101, and type n is selected by bit n - 1: types 1 and 3 pass, types 2 and 4 do
// not. 99001 checks a type far beyond the mask's bits.
TEST_F(AlertMailIntegrationTest, TheAlertMaskSelectsTheTypes) {
  ASSERT_TRUE(RegSetHKLMTrovanelAlertsType(0x5));
  ASSERT_TRUE(RegSetHKLMTrovanelAlertSMTPServer(m_server.c_str()));
  ASSERT_TRUE(RegSetHKLMTrovanelAlertFrom("svc@example.test"));
  ASSERT_TRUE(RegSetHKLMTrovanelAlertRecipientsList("ops@example.test"));
  // Type 3 comes last on purpose for the numbering: a mail wrongly sent for an earlier type would
  // take number 1 or 2 and break the checks below. Language 12 is French, hence the French
  // subject.
  for (UINT type : {2u, 99001u, 1u, 4u, 3u}) CTrovanelCommon::SendAlert(12, FormatString("type %u", type), type);
  EXPECT_NE(std::string::npos, Mail(1).find("Message: type 1\r\n"));
  EXPECT_NE(std::string::npos, Mail(2).find("Message: type 3\r\n"));
  EXPECT_NE(std::string::npos, Mail(2).find("Subject: Erreur Trovanel en provenance de ")) << "in the given language";
  EXPECT_FALSE(std::filesystem::exists(m_root / "mail-3.eml"));
}

// Creates fresh certificates for each test and makes the test authority the trusted one, so TLS
// connections to the local servers can be verified.
class PushIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RunProgram({TROVANEL_SOURCE_DIR "/commonlibcpp/net/tests/peer/make_test_certs.sh", m_root.Path()}));
    m_roots = std::make_unique<ScopedEnv>("SSL_CERT_FILE", (m_root / "ca.pem").c_str());
  }
  // The gateways are static and outlive the fixture. Without this reset, later tests in the same
  // process would push to local ports that are already closed.
  void TearDown() override { CTrovanelCommon::SetPushGateways("https://fcm.googleapis.com/fcm/send", "gateway.sandbox.push.apple.com:2195"); }

  // The empty device in front shows that an unused slot neither fails the push nor hides the real
  // device after it.
  static CArchiveOwner::CDevices Devices(const char* os, const std::string& id) {
    CArchiveOwner::CDevices devices;
    CArchiveOwner::CDevice empty, device;
    device.SlotName = "deviceid1";
    device.OS = os;
    device.DeviceId = id.c_str();
    devices.Add(empty);
    devices.Add(device);
    return devices;
  }

  TempRoot m_root;
  // A pointer because the variable can only be set once SetUp has made ca.pem. Being declared
  // after m_root, it restores the environment before the directory goes.
  std::unique_ptr<ScopedEnv> m_roots;
};

TEST_F(PushIntegrationTest, GooglePushCarriesTheJsonAndTheKey) {
  // The peer is started with the request files' directory and the server certificate and key, and
  // prints its port once it is up.
  ChildProcess peer({"python3", kPeers + "push_peer.py", m_root.Path(), m_root / "server.pem", m_root / "server.key"},
                    true);
  std::string port = peer.ReadLine(60000);  // Python with TLS starts slowly on a loaded machine
  ASSERT_FALSE(port.empty());
  std::string url = "https://127.0.0.1:" + port + "/fcm/send";
  CTrovanelCommon::SetPushGateways(url.c_str(), nullptr);
  ASSERT_TRUE(RegSetHKLMTrovanelSvcMobileServerGoogleAppAuthorizationId("server-key-123"));
  std::string id(40, 'r');
  ASSERT_TRUE(CTrovanelCommon::SendPushNotifications(nullptr, "S-1-5-21-7", "ann", "Nouveau document archivé", 7,
                                                     Devices("android", id), 0x40C, FALSE));
  EXPECT_EQ("{\"to\":\"" + id + "\",\"notification\":{\"body\":\"Nouveau document archivé\"}}",
            ReadWhenThere(m_root / "push.body"));
  EXPECT_NE(std::string::npos, ReadWhenThere(m_root / "push.headers").find("Authorization: key=server-key-123"));

  // Written after the first push, so only later requests get this refusal. It stays in place to
  // the end of the test.
  std::ofstream(m_root / "push.reply") << R"({"success":0,"failure":1,"results":[{"error":"NotRegistered"}]})";
  CGoogleApis google;
  CString error;
  // Calling the sender directly exposes the error text; the next push shows that the same refusal
  // makes SendPushNotifications return FALSE.
  EXPECT_FALSE(google.SendNotification(url.c_str(), "server-key-123", id.c_str(), "x", error));
  EXPECT_EQ("Notification message not properly sent (message:NotRegistered)", error);
  EXPECT_FALSE(CTrovanelCommon::SendPushNotifications(nullptr, "S", "ann", "x", 7, Devices("android", id), 0, FALSE));
  // The peer would still refuse any message, so TRUE here can only mean that none was sent. The
  // two checks after it rely on the same setup.
  EXPECT_TRUE(CTrovanelCommon::SendPushNotifications(nullptr, "S", "ann", "x", 7, Devices("android", id), 0, TRUE))
      << "nothing is sent in simulation";
  // The capital A is the point: the system name is compared with case, so "Android" is not
  // "android".
  EXPECT_TRUE(CTrovanelCommon::SendPushNotifications(nullptr, "S", "ann", "x", 7, Devices("Android", id), 0, FALSE))
      << "an unsupported OS is logged, not a failure";
  // 31 characters fall below the accepted length, while the 40 used above are enough.
  EXPECT_TRUE(CTrovanelCommon::SendPushNotifications(nullptr, "S", "ann", "x", 7, Devices("android", id.substr(0, 31)),
                                                     0, FALSE))
      << "a short id is skipped";
}

TEST_F(PushIntegrationTest, ApplePushGoesThroughThePushSender) {
  std::string port = std::to_string(FreePort());
  // With -Verify the client has to present a certificate, so the push also tests the client bundle
  // and its password. -ign_eof keeps s_server running when its own input ends.
  ChildProcess gateway({"openssl", "s_server", "-accept", "127.0.0.1:" + port, "-cert", m_root / "server.pem", "-key",
                        m_root / "server.key", "-CAfile", m_root / "ca.pem", "-Verify", "1", "-ign_eof"},
                       true);
  // s_server prints ACCEPT when it is ready for connections; pushing earlier could be refused. An
  // empty line, as when no output comes, fails the test instead of looping on.
  for (std::string line; (line = gateway.ReadLine(60000)) != "ACCEPT";) ASSERT_FALSE(line.empty());
  CTrovanelCommon::SetPushGateways(nullptr, ("localhost:" + port).c_str());
  ASSERT_TRUE(RegSetHKLMTrovanelSvcMobileServerAPNSClientCertificatePath((m_root / "client-bundle.pem").c_str()));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcMobileServerAPNSClientCertificatePassword("client-secret"));
  // 64 hex digits, the text form of a 32-byte token, in both letter cases so that decoding of each
  // is exercised.
  const std::string token = "0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdef0123";
  ASSERT_TRUE(CTrovanelCommon::SendPushNotifications(nullptr, "S-1-5-21-7", "ann", "Hi", 7, Devices("ios", token), 0,
                                                     FALSE));
  const std::string payload = "{\"aps\":{\"alert\":\"Hi\",\"sound\":\"default\"}}";
  // s_server echoes the decrypted data it receives. The JSON is searched for inside that output
  // because binary framing and the server's own messages surround it.
  EXPECT_NE(std::string::npos, gateway.ReadUntil(payload).find(payload));
}

}  // namespace
