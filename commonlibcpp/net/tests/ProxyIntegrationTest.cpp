// CSock through real proxies on 127.0.0.1: squid (HTTP CONNECT with Basic authentication), dante
// (SOCKS 4), microsocks (SOCKS 5 with user and password), and an NTLM proxy in Python whose checks
// are written from MS-NLMP with impacket's hashes. Each test starts its own server and stops it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

#include "commonlibcpp/base/TextCoding.h"
#include "commonlibcpp/net/Sock.h"
#include "commonlibcpp/net/tests/NetPeer.h"
#include "platform/tests/TempRoot.h"

namespace {

const char kPython[] = "/usr/bin/python3";

std::string PeerScript(const char* name) {
  return std::string(TROVANEL_SOURCE_DIR) + "/commonlibcpp/net/tests/peer/" + name;
}

// A target on 127.0.0.1 that answers every piece it receives in upper case.
struct UpperCaseEcho {
  ScriptedPeer peer{[](int connection) {
    char chunk[256];
    for (ssize_t n; (n = read(connection, chunk, sizeof(chunk))) > 0;) {
      for (ssize_t i = 0; i < n; ++i) chunk[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(chunk[i])));
      WriteAll(connection, std::string(chunk, static_cast<size_t>(n)));
    }
  }};
};

// Sends a line through the tunnel and expects it back in upper case.
void ExpectTunnel(CSock& sock) {
  ASSERT_TRUE(sock.Send("through the tunnel", 18));
  char buffer[32] = {};
  int received = 0;
  ASSERT_TRUE(sock.RecvAllTimeout(buffer, 18, &received, kHangMilliseconds)) << sock.GetErrorText().GetString();
  EXPECT_EQ("THROUGH THE TUNNEL", std::string(buffer, 18));
}

class ProxyServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartLogCapture();
    // The servers drop to their own users: they must be able to read their files here.
    chmod(m_root.Path().c_str(), 0755);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(m_root / name) << text;
    chmod((m_root / name).c_str(), 0644);
  }
  BOOL Connect(CSock& sock, USHORT targetPort, const char* url) {
    CProxyParameters proxy;
    proxy.Parse(url);
    sock.GetProxyConnection().SetReplyTimeout(kHangMilliseconds);
    return sock.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(targetPort), &proxy);
  }
  std::string ProxyError() const {
    size_t at = CapturedText().find("Proxy error: ");
    return at == std::string::npos ? "" : CapturedText().substr(at, CapturedText().find('\n', at) - at);
  }

  TempRoot m_root;
  USHORT m_proxyPort = FreePort();
};

class SquidTest : public ProxyServerTest {
 protected:
  void SetUp() override {
    ProxyServerTest::SetUp();
    std::string hash;
    ASSERT_EQ(0, RunProgram({"openssl", "passwd", "-apr1", "right-pass"}, &hash));
    Write("passwd", "user:" + hash);
    Write("squid.conf", FormatString("http_port 127.0.0.1:%u\n", m_proxyPort).str() + "pid_filename " +
                            m_root / "squid.pid" +
                            "\n"
                            "cache_log /dev/null\naccess_log none\ncache deny all\ncache_mem 8 MB\n"
                            "pinger_enable off\ndns_nameservers 127.0.0.1\nshutdown_lifetime 0 seconds\n"
                            "coredump_dir " +
                            m_root.Path() +
                            "\n"
                            "auth_param basic program /usr/lib/squid/basic_ncsa_auth " +
                            m_root / "passwd" +
                            "\n"
                            "auth_param basic children 1\n"
                            "acl authenticated proxy_auth REQUIRED\n" +
                            FormatString("acl target_port port %u\n", m_echo.peer.Port()).str() +
                            "http_access deny !authenticated\nhttp_access allow CONNECT target_port\n"
                            "http_access deny all\n");
    m_squid =
        std::make_unique<ChildProcess>(std::vector<std::string>{"squid", "-N", "-f", m_root / "squid.conf"}, false);
    ASSERT_TRUE(WaitForPort(m_proxyPort)) << "squid did not start";
  }
  std::string Url(const char* credentials) const {
    return FormatString("http://%s@127.0.0.1:%u", credentials, m_proxyPort).str();
  }

  UpperCaseEcho m_echo;
  std::unique_ptr<ChildProcess> m_squid;
};

TEST_F(SquidTest, BasicTunnelCarriesBytesAndNoCredentialIsLogged) {
  CSock sock("client");
  ASSERT_TRUE(Connect(sock, m_echo.peer.Port(), Url("user:right-pass").c_str())) << CapturedText();
  ExpectTunnel(sock);
  std::string request = DumpedBytes("HTTP connect request");
  EXPECT_NE(std::string::npos, request.find("Proxy-Authorization: Basic ********\r\n")) << request;
  EXPECT_EQ(std::string::npos, CapturedText().find("right-pass"));
  EXPECT_EQ(std::string::npos, CapturedText().find("dXNlcjpyaWdodC1wYXNz"));  // base64 of the credentials
}

TEST_F(SquidTest, WrongCredentialsAndRefusedTargetGiveTheirTexts) {
  CSock wrong("client");
  EXPECT_FALSE(Connect(wrong, m_echo.peer.Port(), Url("user:wrong-pass").c_str()));
  EXPECT_EQ(9898u, wrong.GetStatus());
  EXPECT_EQ(
      "Proxy error: Unable to read proxy connection reply. (9898) - Proxy error : Unable to authenticate "
      "[407 Proxy Authentication Required]",
      ProxyError());
  StartLogCapture();
  CSock refused("client");
  EXPECT_FALSE(Connect(refused, FreePort(), Url("user:right-pass").c_str()));
  EXPECT_EQ("Proxy error: Unable to read proxy connection reply. (9898) - Proxy error : 403 Forbidden", ProxyError());
}

TEST_F(ProxyServerTest, Socks4ThroughDante) {
  UpperCaseEcho echo;
  Write("danted.conf", FormatString("logoutput: stderr\ninternal: 127.0.0.1 port = %u\n", m_proxyPort).str() +
                           "external: 127.0.0.1\nclientmethod: none\nsocksmethod: none\n"
                           "user.privileged: root\nuser.unprivileged: nobody\n"
                           "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                           "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  command: connect\n}\n");
  ChildProcess dante({"danted", "-f", m_root / "danted.conf", "-p", m_root / "danted.pid", "-N", "1"}, false);
  ASSERT_TRUE(WaitForPort(m_proxyPort)) << "danted did not start";
  std::string url = FormatString("socks4://127.0.0.1:%u", m_proxyPort).str();
  CSock sock("client");
  ASSERT_TRUE(Connect(sock, echo.peer.Port(), url.c_str())) << CapturedText();
  ExpectTunnel(sock);
  CSock refused("client");
  EXPECT_FALSE(Connect(refused, FreePort(), url.c_str()));
  EXPECT_EQ("Proxy error: Unable to read proxy connection reply. (9898) - Socks4 reply: connection failed.",
            ProxyError());
}

TEST_F(ProxyServerTest, Socks5WithUserAndPasswordThroughMicrosocks) {
  UpperCaseEcho echo;
  ChildProcess microsocks(
      {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_proxyPort), "-u", "user", "-P", "right-pass"}, false);
  ASSERT_TRUE(WaitForPort(m_proxyPort)) << "microsocks did not start";
  CSock sock("client");
  ASSERT_TRUE(Connect(sock, echo.peer.Port(), FormatString("socks5://user:right-pass@127.0.0.1:%u", m_proxyPort)))
      << CapturedText();
  ExpectTunnel(sock);
  EXPECT_TRUE(Logged("Socks5 authentication accepted."));
  EXPECT_EQ(std::string::npos, CapturedText().find("right-pass"));
  CSock wrong("client");
  EXPECT_FALSE(Connect(wrong, echo.peer.Port(), FormatString("socks5://user:wrong@127.0.0.1:%u", m_proxyPort)));
  EXPECT_EQ(
      "Proxy error: Unable to read proxy connection reply. (9898) - Socks5 authentication: user/pwd "
      "authentication failed",
      ProxyError());
  StartLogCapture();
  CSock refused("client");
  EXPECT_FALSE(Connect(refused, FreePort(), FormatString("socks5://user:right-pass@127.0.0.1:%u", m_proxyPort)));
  EXPECT_EQ("Proxy error: Unable to read proxy connection reply. (9898) - Socks5 reply: connection refused.",
            ProxyError());
}

TEST_F(ProxyServerTest, NtlmExchangeIsVerifiedByAnIndependentPeer) {
  std::string report = m_root / "ntlm-report.txt";
  ChildProcess peer({kPython, PeerScript("ntlm_peer.py"), "proxy", report, "tester", "Secret-1"}, true);
  std::string port = peer.ReadLine();
  ASSERT_FALSE(port.empty()) << "the NTLM peer did not start";
  CSock sock("client");
  CProxyParameters proxy;
  proxy.Set(PROXY_TYPE_HTTP, PROXY_AUTH_NTLM2, "127.0.0.1", port.c_str(), "tester", "Secret-1", "dom", "ws");
  sock.GetProxyConnection().SetReplyTimeout(kHangMilliseconds);
  ASSERT_TRUE(sock.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(USHORT(9)), &proxy)) << CapturedText();
  // The peer upper-cases the tunnel's bytes: the 407's HTML body was drained, not taken as a reply.
  ExpectTunnel(sock);
  sock.Close();
  std::ifstream lines(report);
  std::string type1, verdict;
  std::getline(lines, type1);
  std::getline(lines, verdict);
  EXPECT_EQ(
      "type1 4e544c4d5353500001000000"
      "05b208a2"
      "03000300220000000200020020000000"
      "5753444f4d",
      type1);
  EXPECT_EQ("verdict ok", verdict);
  EXPECT_TRUE(Logged("Hashing NTLM password (Username:tester, Domain:dom, Password:********)..."));
  EXPECT_EQ(std::string::npos, CapturedText().find("Secret-1"));
}

TEST(NtlmCheckTest, AuthenticateMessagesForFixedValuesPassTheIndependentCheck) {
  const BYTE challenge[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  const std::string info(
      "\x02\x00\x06\x00"
      "D\0O\0M\0"
      "\x01\x00\x04\x00"
      "S\0V\0"
      "\0\0\0\0",
      22);
  std::string infoHex;
  for (unsigned char c : info) infoHex += FormatString("%02x", c).str();
  // Characters beyond Latin-1 hash in their real UTF-16LE form.
  for (const char* password : {"Secret-1", "pass\u20ac", "\u00e9t\u00e9-\U0001d11e"}) {
    NtlmBuffer hash, nt, lm;
    ProxyConnection::NtlmV2Hash(hash, "tester", "dom", password);
    const ULONGLONG nonce = 0x1122334455667788ULL, stamp = 133000000000000000ULL;
    ProxyConnection::NtlmV2Responses(nt, lm, hash, challenge, reinterpret_cast<const BYTE*>(info.data()),
                                     static_cast<int>(info.size()), nonce, stamp);
    char message[NTLM_BASE64_SIZE];
    ASSERT_GT(ProxyConnection::MakeNtlmAuthenticate(message, sizeof(message), nt, lm, "tester", "dom", "ws"), 0);
    std::string output;
    // The nonce as its little-endian bytes on the wire.
    EXPECT_EQ(0, RunProgram({kPython, PeerScript("ntlm_peer.py"), "check", message, "0123456789abcdef", infoHex,
                             "tester", password, "8877665544332211", std::to_string(stamp)},
                            &output));
    EXPECT_EQ("ok\n", output) << password;
  }
}

}  // namespace
