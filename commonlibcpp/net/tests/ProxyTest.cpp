// Proxy parameters, the HTTP CONNECT and SOCKS exchanges against scripted loopback proxies, and the
// NTLM messages' bytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "commonlibcpp/base/TextCoding.h"
#include "commonlibcpp/net/Sock.h"
#include "commonlibcpp/net/tests/NetPeer.h"
#include "commonlibcpp/net/tests/peer/SockZPeer.h"

namespace {

struct ParseCase {
  const char* text;
  int type;
  const char* host;
  const char* port;
  const char* user;
  const char* password;
  const char* domain;
  int authentication;
};

TEST(ProxyParametersTest, ParseReadsEverySettingsForm) {
  const ParseCase cases[] = {
      {"proxy.example", PROXY_TYPE_HTTP, "proxy.example", "8080", "", "", "", PROXY_AUTH_BASIC},
      {"socks5://user:pass@socks.example:1080", PROXY_TYPE_SOCKS5, "socks.example", "1080", "user", "pass", "",
       PROXY_AUTH_BASIC},
      {"http://DOM\\user:p@ss:w@proxy:3128#ntlm2", PROXY_TYPE_HTTP, "proxy", "3128", "user", "p@ss:w", "DOM",
       PROXY_AUTH_NTLM2},
      {"socks4://gate:1081", PROXY_TYPE_SOCKS4, "gate", "1081", "", "", "", PROXY_AUTH_BASIC},
      {"ftp://proxy:21#digest", PROXY_TYPE_HTTP, "proxy", "21", "", "", "", PROXY_AUTH_UNKNOWN},
  };
  for (const ParseCase& c : cases) {
    CProxyParameters parameters;
    parameters.Parse(c.text);
    EXPECT_EQ(c.type, parameters.GetType()) << c.text;
    EXPECT_EQ(c.host, parameters.GetHost()) << c.text;
    EXPECT_EQ(c.port, parameters.GetPort()) << c.text;
    EXPECT_EQ(c.user, parameters.GetUser()) << c.text;
    EXPECT_EQ(c.password, parameters.GetPassword()) << c.text;
    EXPECT_EQ(c.domain, parameters.GetDomain()) << c.text;
    EXPECT_EQ(c.authentication, parameters.GetAuthentication()) << c.text;
  }
  CProxyParameters empty;
  empty.Parse("");
  EXPECT_FALSE(empty.IsEnabled());
  EXPECT_EQ("", empty.GetURL(FALSE));
}

TEST(ProxyParametersTest, PasswordIsMaskedInUrlAndDescribe) {
  CProxyParameters parameters;
  parameters.Set(PROXY_TYPE_HTTP, PROXY_AUTH_NTLM2, "proxy", "3128", "user", "secret", "DOM", "WS");
  EXPECT_EQ("http://DOM\\user:*******@proxy:3128#ntlm2", parameters.GetURL(TRUE));
  EXPECT_EQ("http://DOM\\user:secret@proxy:3128#ntlm2", parameters.GetURL(FALSE));
  EXPECT_EQ(
      "ProxyHost:Port:'proxy:3128', ProxyType:'http#ntlm2', HttpAuth:'ntlm2', ProxyUser:'user', "
      "ProxyPassword:'********', UserDomain:'DOM'",
      parameters.Describe());
  parameters.Set(PROXY_TYPE_SOCKS5, PROXY_AUTH_BASIC, "gate", "1080", "user", "", "", "WS");
  EXPECT_EQ("socks://user@gate:1080", parameters.GetURL(TRUE));
  EXPECT_EQ("socks", parameters.GetTypeText());
}

std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  Base64Encode(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), text.data());
  text.resize(text.size() - 1);
  return text;
}

// A client through the scripted proxy to 127.0.0.1:9 (never reached: the proxy answers).
struct ProxiedClient {
  CSock sock{"client"};
  CProxyParameters proxy;
  ProxiedClient(int type, int authentication, USHORT proxyPort, const char* user = "", const char* password = "") {
    StartLogCapture();
    proxy.Set(type, authentication, "127.0.0.1", FormatString("%u", proxyPort), user, password, "dom", "ws");
    sock.GetProxyConnection().SetReplyTimeout(kHangMilliseconds);
  }
  BOOL Connect() { return sock.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(USHORT(9)), &proxy); }
};

TEST(HttpProxyTest, BasicRequestCarriesMaskedCredentialsAndKeepsTunnelBytes) {
  std::string request;
  ScriptedPeer peer([&request](int connection) {
    request = ReadHttpRequest(connection);
    // The header in three pieces, the target's first bytes right behind the blank line.
    WriteAll(connection, "HTTP/1.1 200 Conn");
    usleep(50000);
    WriteAll(connection, "ection established\r\nVia: test\r\n\r");
    usleep(50000);
    WriteAll(connection, "\nhello from target");
    usleep(200000);
  });
  ProxiedClient client(PROXY_TYPE_HTTP, PROXY_AUTH_BASIC, peer.Port(), "user", "pass");
  ASSERT_TRUE(client.Connect()) << CapturedText();
  char buffer[64] = {};
  int received = 0;
  ASSERT_TRUE(client.sock.RecvAllTimeout(buffer, 17, &received, kHangMilliseconds));
  EXPECT_EQ("hello from target", std::string(buffer, 17));
  EXPECT_EQ(
      "CONNECT 127.0.0.1:9 HTTP/1.1\r\nHost: 127.0.0.1:9\r\nProxy-Connection: keep-alive\r\n"
      "Proxy-Authorization: Basic dXNlcjpwYXNz\r\nContent-Length: 0\r\n\r\n",
      request);
  std::string dumped = DumpedBytes("HTTP connect request");
  EXPECT_NE(std::string::npos, dumped.find("Proxy-Authorization: Basic ********\r\n")) << dumped;
  EXPECT_EQ(std::string::npos, CapturedText().find("dXNlcjpwYXNz"));
  EXPECT_EQ(std::string::npos, CapturedText().find("pass'"));
  EXPECT_TRUE(Logged("Proxy negociation successful."));
}

struct ReplyCase {
  int authentication;
  std::string reply;
  const char* error;
  bool closes = false;  // the proxy closes after its reply
};

TEST(HttpProxyTest, RefusalsGiveTheirTexts) {
  const ReplyCase cases[] = {
      {PROXY_AUTH_BASIC, "HTTP/1.1 403 Forbidden\r\nContent-Length: 5\r\n\r\nnope.", "Proxy error : 403 Forbidden"},
      {PROXY_AUTH_BASIC, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n",
       "Proxy error : Unable to authenticate [407 Proxy Authentication Required]"},
      {PROXY_AUTH_BASIC, "HTTP/1.1 200\r\n\r\n", "Proxy HTTP reply : not a HTTP header"},
      {PROXY_AUTH_NTLM2, "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=x\r\n\r\n",
       "Proxy error : Unable to read NTLM challenge"},
      {PROXY_AUTH_NTLM2, "HTTP/1.1 407 Auth\r\n\r\n", "Proxy error : Unable to find Proxy-Authenticate HTTP header"},
      // Only "HTTP/1.x 2xx" with its blank line within 16 KB is a tunnel.
      {PROXY_AUTH_BASIC, "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(40000, 'a') + "\r\n\r\n",
       "Proxy HTTP reply : no blank line within 16384 bytes"},
      {PROXY_AUTH_BASIC, "HTTP/1.1 200 OK\r\nVia: test\r\n", "Proxy HTTP reply : no blank line within 16384 bytes",
       true},
      {PROXY_AUTH_BASIC, "SSH-2.0-x 200 y\r\n\r\n", "Proxy HTTP reply : not a HTTP header"},
      {PROXY_AUTH_BASIC, "HTTP/2 200 OK\r\n\r\n", "Proxy HTTP reply : not a HTTP header"},
      {PROXY_AUTH_BASIC, "HTTP/1.1 20x OK\r\n\r\n", "Proxy HTTP reply : not a HTTP header"},
  };
  for (const ReplyCase& c : cases) {
    ScriptedPeer peer([&c](int connection) {
      ReadHttpRequest(connection);
      WriteAll(connection, c.reply);
      if (!c.closes) ReadHttpRequest(connection);
    });
    ProxiedClient client(PROXY_TYPE_HTTP, c.authentication, peer.Port(), "user", "pass");
    EXPECT_FALSE(client.Connect()) << c.reply.substr(0, 40);
    EXPECT_EQ(9898u, client.sock.GetStatus());
    EXPECT_TRUE(Logged(FormatString("Proxy error: Unable to read proxy connection reply. (9898) - %s", c.error)))
        << CapturedText();
    EXPECT_FALSE(client.sock.IsOpen());
  }
}

TEST(HttpProxyTest, LongCredentialsMakeOneWholeHeaderLine) {
  std::string request;
  ScriptedPeer peer([&request](int connection) {
    request = ReadHttpRequest(connection);
    WriteAll(connection, "HTTP/1.1 200 OK\r\n\r\n");
  });
  std::string password(1500, 'p');
  ProxiedClient client(PROXY_TYPE_HTTP, PROXY_AUTH_BASIC, peer.Port(), "user", password.c_str());
  ASSERT_TRUE(client.Connect()) << CapturedText();
  EXPECT_NE(std::string::npos, request.find("\r\nProxy-Authorization: Basic " + Base64("user:" + password) +
                                            "\r\nContent-Length: 0\r\n\r\n"))
      << request.size();
}

TEST(HttpProxyTest, SilentProxyTimesOut) {
  ScriptedPeer peer([](int connection) {
    ReadHttpRequest(connection);
    char byte;
    while (read(connection, &byte, 1) > 0) {  // silent until the client gives up
    }
  });
  ProxiedClient client(PROXY_TYPE_HTTP, PROXY_AUTH_BASIC, peer.Port());
  client.sock.GetProxyConnection().SetReplyTimeout(300);
  EXPECT_FALSE(client.Connect());
  EXPECT_EQ(9898u, client.sock.GetStatus());
  EXPECT_TRUE(Logged("on reading proxy connect reply: Attempt to connect timed out")) << CapturedText();
}

TEST(HttpProxyTest, UnknownAuthenticationSendsNothing) {
  std::string request = "untouched";
  ScriptedPeer peer([&request](int connection) { request = ReadHttpRequest(connection); });
  ProxiedClient client(PROXY_TYPE_HTTP, PROXY_AUTH_UNKNOWN, peer.Port());
  EXPECT_FALSE(client.Connect());
  EXPECT_EQ(9899u, client.sock.GetStatus());
  EXPECT_TRUE(Logged("Proxy : HTTPConnectType 'Unknown' not supported."));
  EXPECT_TRUE(Logged("Unable to negociate with proxy"));
}

std::string Decoded(const char* base64) {
  std::string text = base64;
  std::string bytes(text.size(), '\0');
  int remainder = 0;
  bytes.resize(static_cast<size_t>(Base64Decode(text.data(), reinterpret_cast<BYTE*>(bytes.data()), &remainder)));
  return bytes;
}

TEST(NtlmTest, NegotiateMessageBytes) {
  char out[NTLM_BASE64_SIZE];
  ASSERT_GT(ProxyConnection::MakeNtlmNegotiate(out, sizeof(out), "dom", "ws"), 0);
  const unsigned char expected[] = {'N',  'T',  'L',  'M', 'S', 'S', 'P', 0,   1,   0,   0,  0, 0x05,
                                    0xB2, 0x08, 0xA2, 3,   0,   3,   0,   34,  0,   0,   0,  2, 0,
                                    2,    0,    32,   0,   0,   0,   'W', 'S', 'D', 'O', 'M'};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), sizeof(expected)), Decoded(out));
  ASSERT_GT(ProxyConnection::MakeNtlmNegotiate(out, sizeof(out), "", ""), 0);
  std::string empty = Decoded(out);
  ASSERT_EQ(32u, empty.size());
  EXPECT_EQ(std::string("\0\0\0\0\x20\0\0\0\0\0\0\0\x20\0\0\0", 16), empty.substr(16));
  EXPECT_EQ(0, ProxyConnection::MakeNtlmNegotiate(out, 8, "dom", "ws"));
}

// A challenge message with the given type and target information field.
std::string Challenge(int type, int targetLength, int targetOffset, const std::string& targetInformation) {
  std::string message("NTLMSSP\0", 8);
  auto dword = [&message](unsigned value) {
    for (int i = 0; i < 4; ++i) message += static_cast<char>(value >> (8 * i));
  };
  dword(static_cast<unsigned>(type));
  dword(0);
  dword(48);
  dword(0xA2898205);
  message += std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8) + std::string(8, '\0');
  dword(static_cast<unsigned>(targetLength) | (static_cast<unsigned>(targetLength) << 16));
  dword(static_cast<unsigned>(targetOffset));
  return message + targetInformation;
}

TEST(NtlmTest, ChallengeIsCheckedBeforeUse) {
  std::string info(
      "\x02\x00\x06\x00"
      "D\0O\0M\0"
      "\0\0\0\0",
      14);
  struct Case {
    std::string message;
    const char* error;
  } cases[] = {
      {Challenge(3, 14, 48, info), "Unexpected message type : 3"},
      {"XTLMSSP" + Challenge(2, 14, 48, info).substr(7), "NTLM header not recognized (NTLMSSP was expected)"},
      {Challenge(2, 14, 48, info).substr(0, 40), "NTLM challenge too short (40 bytes)"},
      {Challenge(2, 200, 48, info), "NTLM challenge: target information (offset 48, length 200) outside the message"},
      {Challenge(2, 14, 0xFFFFFFF0, info), "outside the message (62 bytes)"},
  };
  for (const Case& c : cases) {
    NtlmBuffer nt, lm;
    CString error;
    EXPECT_FALSE(ProxyConnection::ReadNtlmChallenge(nt, lm, Base64(c.message).c_str(), "user", "dom", "pw", error));
    EXPECT_GE(error.Find(c.error), 0) << error.GetString();
  }
  NtlmBuffer nt, lm;
  CString error;
  ASSERT_TRUE(ProxyConnection::ReadNtlmChallenge(nt, lm, Base64(Challenge(2, 14, 48, info)).c_str(), "user", "dom",
                                                 "pw", error));
  EXPECT_EQ(24u, lm.size());
  EXPECT_EQ(48u + 14u, nt.size());
}

TEST(NtlmTest, AuthenticateMessageLayout) {
  NtlmBuffer nt(62, 0xAA), lm(24, 0xBB);
  char out[NTLM_BASE64_SIZE];
  ASSERT_GT(ProxyConnection::MakeNtlmAuthenticate(out, sizeof(out), nt, lm, "user", "dom", "ws"), 0);
  std::string m = Decoded(out);
  auto word = [&m](size_t at) {
    return static_cast<unsigned>(static_cast<BYTE>(m[at]) | (static_cast<BYTE>(m[at + 1]) << 8));
  };
  ASSERT_EQ(64u + 6 + 8 + 4 + 24 + 62, m.size());
  EXPECT_EQ(std::string("D\0O\0M\0U\0S\0E\0R\0W\0S\0", 18), m.substr(64, 18));
  EXPECT_EQ(24u, word(12));
  EXPECT_EQ(82u, word(16));
  EXPECT_EQ(62u, word(20));
  EXPECT_EQ(106u, word(24));
  EXPECT_EQ(0u, word(52));
  EXPECT_EQ(m.size(), word(56));
  EXPECT_EQ(std::string("\x01\x02\0\0", 4), m.substr(60, 4));
}

TEST(NtlmTest, ALargeChallengeGetsItsWholeAnswerLine) {
  // Target information of 3000 bytes: the answer carries it back, far beyond one short header line.
  std::string info = std::string("\x02\x00\xb8\x0b", 4) + std::string(3000, 'D') + std::string(4, '\0');
  std::string answer;
  ScriptedPeer peer([&](int connection) {
    ReadHttpRequest(connection);
    WriteAll(connection, "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM " +
                             Base64(Challenge(2, static_cast<int>(info.size()), 48, info)) + "\r\n\r\n");
    answer = ReadHttpRequest(connection);
    WriteAll(connection, "HTTP/1.1 200 OK\r\n\r\n");
  });
  ProxiedClient client(PROXY_TYPE_HTTP, PROXY_AUTH_NTLM2, peer.Port(), "user", "pass");
  ASSERT_TRUE(client.Connect()) << CapturedText();
  size_t from = answer.find("Proxy-Authorization: NTLM ");
  ASSERT_NE(std::string::npos, from);
  from += 26;
  size_t end = answer.find("\r\n", from);
  EXPECT_EQ("\r\nContent-Length: 0\r\n\r\n", answer.substr(end));
  std::string message = Decoded(answer.substr(from, end - from).c_str());
  ASSERT_GT(message.size(), 3000u);
  EXPECT_EQ(message.size(),
            static_cast<size_t>(static_cast<BYTE>(message[56]) | (static_cast<BYTE>(message[57]) << 8)));
}

// SOCKS replies scripted: the proxy's bytes and the error text the client must report.
TEST(SocksProxyTest, Socks5WithoutCredentialsSkipsAuthentication) {
  std::string greeting, request;
  ScriptedPeer peer([&](int connection) {
    greeting = ReadPeer(connection, 3);
    WriteAll(connection, std::string("\x05\x00", 2));
    request = ReadPeer(connection, 10);
    WriteAll(connection, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x09", 10));
    usleep(100000);
  });
  ProxiedClient client(PROXY_TYPE_SOCKS5, PROXY_AUTH_BASIC, peer.Port());
  ASSERT_TRUE(client.Connect()) << CapturedText();
  EXPECT_EQ(std::string("\x05\x01\x00", 3), greeting);
  EXPECT_EQ(std::string("\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x09", 10), request);
}

TEST(SocksProxyTest, SplitRepliesAreReadWholeAndTheTargetsBytesStay) {
  struct Case {
    int type;
    std::vector<std::string> pieces;  // after the request, with a pause between them
  } cases[] = {
      {PROXY_TYPE_SOCKS4, {std::string("\x00\x5a\x00", 3), std::string("\x09\x7f\0\0\x01target", 11)}},
      {PROXY_TYPE_SOCKS5,
       {std::string("\x05", 1), std::string("\x00", 1), std::string("\x05\x00\x00\x01\x7f", 5),
        std::string("\0\0\x01\x00\x09target", 11)}},
      {PROXY_TYPE_SOCKS5, {std::string("\x05\x00\x05\x00\x00\x03\x04", 7), std::string("host\x00\x09target", 12)}},
      {PROXY_TYPE_SOCKS5,
       {std::string("\x05\x00", 2), std::string("\x05\x00\x00\x04", 4) + std::string(17, '\1'),
        std::string("\x09target", 7)}},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer([&c](int connection) {
      ReadPeer(connection, c.type == PROXY_TYPE_SOCKS4 ? 9 : 3);
      for (size_t i = 0; i < c.pieces.size(); ++i) {
        // The SOCKS 5 connect reply answers the connect request, which comes after the method reply.
        if (c.pieces[i].compare(0, 3, std::string("\x05\x00\x00", 3)) == 0) ReadPeer(connection, 10);
        WriteAll(connection, c.pieces[i]);
        usleep(50000);
      }
      usleep(200000);
    });
    ProxiedClient client(c.type, PROXY_AUTH_BASIC, peer.Port());
    ASSERT_TRUE(client.Connect()) << CapturedText();
    char buffer[16] = {};
    int received = 0;
    ASSERT_TRUE(client.sock.RecvAllTimeout(buffer, 6, &received, kHangMilliseconds));
    EXPECT_EQ("target", std::string(buffer, 6));
  }
}

TEST(SocksProxyTest, RefusedNegotiationsGiveTheirTexts) {
  struct Case {
    int type;
    std::string methodReply;  // SOCKS5 only: the answer to the greeting
    std::string reply;        // the answer to the connect request
    const char* error;
  } cases[] = {
      {PROXY_TYPE_SOCKS5, std::string("\x05\xff", 2), "", "Socks5 reply : authentication methods not accepted"},
      {PROXY_TYPE_SOCKS5, std::string("\x05\x01", 2), "", "Socks5 : authentication method 'GSSAPI' not supported"},
      {PROXY_TYPE_SOCKS5, std::string("\x05\x00", 2), std::string("\x05\x03\x00\x01\0\0\0\0\0\0", 10),
       "Socks5 reply : Unknown command 3"},
      {PROXY_TYPE_SOCKS5, std::string("\x05\x00", 2), std::string("\x05\x05\x00\x01\0\0\0\0\0\0", 10),
       "Socks5 reply: connection refused."},
      {PROXY_TYPE_SOCKS4, "", std::string("\x00\x5a\0\0\0\0\0", 7), "Socks4 reply : bad reply length (7 != 8)"},
      {PROXY_TYPE_SOCKS4, "", std::string("\x00\x5b\0\0\0\0\0\0", 8), "Socks4 reply: connection failed."},
      // A success cut short or of an unknown address type would start the tunnel inside the reply.
      {PROXY_TYPE_SOCKS5, std::string("\x05\x00", 2), std::string("\x05\x00\x00\x01\0\0", 6),
       "Socks5 reply : protocol error"},
      {PROXY_TYPE_SOCKS5, std::string("\x05\x00", 2), std::string("\x05\x00\x00\x07\0\0\0\0\0\0", 10),
       "Socks5 reply : protocol error"},
  };
  for (const Case& c : cases) {
    std::string request;
    ScriptedPeer peer([&](int connection) {
      if (c.type == PROXY_TYPE_SOCKS5) {
        ReadPeer(connection, 3);
        WriteAll(connection, c.methodReply);
      }
      // SOCKS4 with an empty user name: the 8 header bytes and one zero byte.
      request = ReadPeer(connection, c.type == PROXY_TYPE_SOCKS4 ? 9 : 10);
      WriteAll(connection, c.reply);
      usleep(100000);
    });
    ProxiedClient client(c.type, PROXY_AUTH_BASIC, peer.Port());
    EXPECT_FALSE(client.Connect()) << c.error;
    EXPECT_EQ(9898u, client.sock.GetStatus());
    EXPECT_TRUE(Logged(c.error)) << c.error << "\n" << CapturedText();
    if (c.type == PROXY_TYPE_SOCKS4) {
      EXPECT_EQ(std::string("\x04\x01\x00\x09\x7f\x00\x00\x01\x00", 9), request);
    }
  }
}

}  // namespace
