// CSock's TLS mode and CSockSSL against openssl s_server on 127.0.0.1, with a test CA and
// certificates made by the openssl command for each test (peer/make_test_certs.sh).
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "commonlibcpp/net/Sock.h"
#include "commonlibcpp/net/SockSSL.h"
#include "commonlibcpp/net/tests/NetPeer.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

const char kPassPhrase[] = "client-secret";

// Each test gets a folder of its own with new certificates. m_port links the parts: StartServer
// sets it and Connect uses it, so a server must be started first, or the test must store the port
// of its own peer there.
class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test's body from running without certificates.
    ASSERT_EQ(0, RunProgram({std::string(TROVANEL_SOURCE_DIR) + "/commonlibcpp/net/tests/peer/make_test_certs.sh",
                             m_root.Path()}));
    StartLogCapture();
  }
  // s_server with that certificate, reversing each line it gets, asking for a client certificate.
  void StartServer(const char* name) {
    // A new port for each start: the new process is already running when the assignment below ends
    // the old one.
    m_port = FreePort();
    std::string cert = Path(std::string(name) + ".pem"), key = Path(std::string(name) + ".key");
    // With -naccept 1 the server ends after one connection, so each connection needs a StartServer
    // of its own. -verify asks for a client certificate but also accepts a client without one.
    // -servername makes it report the host name the client sent.
    m_server = std::make_unique<ChildProcess>(std::vector<std::string>{"openssl",
                                                                       "s_server",
                                                                       "-accept",
                                                                       "127.0.0.1:" + std::to_string(m_port),
                                                                       "-cert",
                                                                       cert,
                                                                       "-key",
                                                                       key,
                                                                       "-rev",
                                                                       "-naccept",
                                                                       "1",
                                                                       "-verify",
                                                                       "1",
                                                                       "-CAfile",
                                                                       Path("ca.pem"),
                                                                       "-servername",
                                                                       "localhost",
                                                                       "-cert2",
                                                                       cert,
                                                                       "-key2",
                                                                       key},
                                              true);
    // s_server prints ACCEPT once it listens; connecting earlier could be refused.
    for (std::string line; (line = m_server->ReadLine()) != "ACCEPT";) ASSERT_FALSE(line.empty()) << "no s_server";
  }
  std::string Path(const std::string& name) const { return m_root / name; }
  BOOL InitClient(CSock& sock, const char* passPhrase = kPassPhrase) {
    CString error;
    // The last argument FALSE keeps the check of the server's certificate on.
    BOOL ok = sock.InitSSLContext(Path("ca.pem"), Path("client-bundle.pem"), passPhrase, error, FALSE);
    m_error = error;
    return ok;
  }
  BOOL Connect(CSock& sock, const char* host) {
    // The host serves twice: as the target to connect to and as the name or address the
    // certificate has to match.
    return sock.CreateClient(CSockAddress(host, nullptr), CSockPort(m_port));
  }
  // The server's next output line that contains the text ("" when none comes).
  std::string ServerLineWith(const char* text) {
    // Lines that do not match are used up, so texts have to be looked for in the order the server
    // writes them.
    for (std::string line; !(line = m_server->ReadLine()).empty();) {
      if (line.find(text) != std::string::npos) return line;
    }
    return "";
  }

  TempRoot m_root;
  USHORT m_port = 0;
  std::unique_ptr<ChildProcess> m_server;
  CString m_error;
};

TEST_F(TlsTest, HandshakeChecksNameAndCarriesBytes) {
  StartServer("server");
  CSock sock("tls");
  ASSERT_TRUE(InitClient(sock)) << m_error.GetString();
  ASSERT_TRUE(Connect(sock, "localhost")) << CapturedText();
  ASSERT_TRUE(sock.Send("hello tls\n", 10));
  char buffer[16] = {};
  int received = 0;
  // A TLS receive fills the whole buffer.
  ASSERT_TRUE(sock.Recv(buffer, 10, &received));
  // The server reverses the line but leaves the newline at its end. Exactly these 10 bytes are
  // asked for, as a receive of all 16 would wait for more.
  EXPECT_EQ("slt olleh\n", std::string(buffer, static_cast<size_t>(received)));
  std::string log = CapturedText();
  EXPECT_NE(std::string::npos, log.find("SSL negocation with 127.0.0.1:" + std::to_string(m_port) + " successfull"));
  EXPECT_NE(std::string::npos,
            log.find("Server's certificate:\n  Subject: /CN=localhost\r\n  Issuer: /CN=Trovanel Test "
                     "CA\r\n  NotBefore: "))
      << log;
  EXPECT_NE(std::string::npos, log.find("Client's certificate:\n  Subject: /CN=test-client\r\n  Issuer: /CN=Trovanel "
                                        "Test CA\r\n"));
  CString text;
  sock.GetServerCertificateText(text);
  // Replacing the line end by itself changes nothing, but the result counts them: the certificate
  // text has four lines.
  EXPECT_EQ(4, text.Replace("\r\n", "\r\n"));
  EXPECT_TRUE(sock.Close());
  // The server writes its lines out once the connection has ended.
  EXPECT_EQ("Hostname in TLS extension: \"localhost\"", ServerLineWith("Hostname in TLS extension"));
  text.Empty();
  sock.GetServerCertificateText(text);
  // Close let go of the server's certificate, so the same call now finds none.
  EXPECT_EQ("No certificate.\r\n", text);
}

TEST_F(TlsTest, AddressTargetIsCheckedAgainstTheCertificateAddress) {
  StartServer("server");
  CSock sock("tls");
  ASSERT_TRUE(InitClient(sock));
  // The certificate called server lists this address as well as the name. The one called
  // named-only lacks it and is refused below.
  EXPECT_TRUE(Connect(sock, "127.0.0.1")) << CapturedText();
}

TEST_F(TlsTest, UntrustedPeersAreRefusedWithTheCallbackLines) {
  struct Case {
    const char* certificate;
    const char* host;
    const char* message;
  } cases[] = {
      {"other", "localhost", "  message: hostname mismatch"},
      {"expired", "localhost", "  message: certificate has expired"},
      {"unknown", "localhost", "  message: unable to get local issuer certificate"},
      {"named-only", "127.0.0.1", "  message: IP address mismatch"},
      // A CN alone names no host: only the subjectAltName counts.
      {"cn-only", "localhost", "  message: hostname mismatch"},
  };
  for (const Case& c : cases) {
    // Starts the log afresh, or the lines of the case before would satisfy the checks below.
    StartLogCapture();
    StartServer(c.certificate);
    CSock sock("tls");
    ASSERT_TRUE(InitClient(sock));
    EXPECT_FALSE(Connect(sock, c.host)) << c.certificate;
    // The status for a TLS handshake that failed, whatever its cause; the cause itself is only in
    // the log.
    EXPECT_EQ(9889u, sock.GetStatus()) << c.certificate;
    EXPECT_FALSE(sock.IsOpen());
    EXPECT_TRUE(Logged("Error with certificate at depth: 0")) << c.certificate;
    EXPECT_TRUE(Logged(c.message)) << c.certificate << "\n" << CapturedText();
    EXPECT_TRUE(Logged("Error stack:SSL_connect []"));
  }
}

// Runs the check in a child process whose /etc/hosts (in a mount namespace of its own) names the
// host as 127.0.0.1: 1 when it returned TRUE, 0 when FALSE, -1 when no namespace could be made.
int WithHostName(const std::string& folder, const char* host, const std::function<BOOL()>& check) {
  std::string hosts = folder + "/hosts";
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // child mounts it.
  std::ofstream(hosts) << "127.0.0.1 localhost " << host << "\n";
  pid_t child = fork();
  if (child == 0) {
    // The order matters: first a mount namespace of its own, then private propagation for the
    // whole tree, then the bind mount. Without the second step the changed /etc/hosts could spread
    // to the rest of the system. Without the privilege for it the first step fails and the others
    // are not tried.
    bool isolated = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    // _exit skips destructors and exit handlers, so the child does not tear down objects it shares
    // with the parent's test, such as the running server. Only this code gets back to the parent:
    // a failed EXPECT inside check would be lost.
    _exit(!isolated ? 2 : check() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 3 stands for a child ended by a signal. It equals neither 0 nor 1, so a crash cannot pass for
  // a refusal.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 3;
  return code == 2 ? -1 : code;
}

TEST_F(TlsTest, PartialWildcardsAndCnOnlyNamesAreRefusedWholeWildcardsTaken) {
  // connects is compared with the result of WithHostName, 1 for a connection and 0 for a refusal.
  // The whole wildcard is the control: it shows that the made-up host can be reached, so the
  // partial one fails because of its name.
  struct Case {
    const char* certificate;
    const char* host;
    int connects;
  } cases[] = {{"partial-wildcard", "foo.trovanel.test", 0},
               {"wildcard", "foo.trovanel.test", 1},
               {"cn-only", "localhost", 0}};
  for (const Case& c : cases) {
    for (bool sockSSL : {false, true}) {
      StartServer(c.certificate);
      // The return type is spelled out because one branch returns a BOOL and the other the bool of
      // an && expression.
      int result = WithHostName(m_root.Path(), "foo.trovanel.test", [&]() -> BOOL {
        if (sockSSL) {
          ScopedEnv trust("SSL_CERT_FILE", Path("ca.pem").c_str());
          // CSockSSL has one context for the process and no argument for a root file. The variable
          // has to be set and the old context freed before the object is made, or the former trust
          // would stay. This happens in the child, so the parent's context is untouched.
          CSockSSL::FreeContext();
          CSockSSL ssl(Path("client-bundle.pem").c_str(), kPassPhrase, "ssl");
          return ssl.Connect((std::string(c.host) + ":" + std::to_string(m_port)).c_str());
        }
        CSock sock("tls");
        return InitClient(sock) && Connect(sock, c.host);
      });
      if (result < 0) GTEST_SKIP() << "no mount namespace for a host name of the test";
      EXPECT_EQ(c.connects, result) << c.certificate << (sockSSL ? " CSockSSL" : " CSock");
      m_server.reset();
    }
  }
}

TEST_F(TlsTest, AGivenRootFileIsTheOnlyTrust) {
  // The system's store (SSL_CERT_FILE here) trusts the other CA; the root file given names ours.
  ScopedEnv system("SSL_CERT_FILE", Path("other-ca.pem").c_str());
  StartServer("unknown");
  CSock sock("tls");
  // This client is given ca.pem, which did not sign the server's certificate. If the system's
  // store were added to it, the connection would succeed.
  ASSERT_TRUE(InitClient(sock));
  EXPECT_FALSE(Connect(sock, "localhost"));
  EXPECT_TRUE(Logged("  message: unable to get local issuer certificate")) << CapturedText();
  // Without a root file the system's store is the trust.
  StartServer("unknown");
  CSock system_trust("tls");
  CString error;
  // The empty name leaves the trust to the system's store, which still points to the other CA. The
  // same kind of server is now accepted.
  ASSERT_TRUE(system_trust.InitSSLContext("", Path("client-bundle.pem"), kPassPhrase, error, FALSE));
  EXPECT_TRUE(Connect(system_trust, "localhost")) << CapturedText();
}

TEST_F(TlsTest, CloseSendsCloseNotifyAndTheLastBytesArrive) {
  ChildProcess sink({"python3", std::string(TROVANEL_SOURCE_DIR) + "/commonlibcpp/net/tests/peer/tls_close_peer.py",
                     Path("server.pem"), Path("server.key"), Path("ca.pem"), "sink"},
                    true);
  // The peer prints its port first and then one line for each connection, so this line has to be
  // read before the others.
  std::string port = sink.ReadLine();
  ASSERT_FALSE(port.empty()) << "no TLS peer";
  m_port = static_cast<USHORT>(std::stoi(port));
  for (int i = 0; i < 3; ++i) {
    CSock sock("tls");
    ASSERT_TRUE(InitClient(sock));
    ASSERT_TRUE(Connect(sock, "localhost")) << CapturedText();
    ASSERT_TRUE(sock.Send("ab", 2));
    EXPECT_TRUE(sock.Close());
    // The line tells both what arrived and how the connection ended. Without close_notify a TLS
    // peer cannot tell a finished stream from one that was cut off.
    EXPECT_EQ("received ab close_notify", sink.ReadLine());
  }
  ScopedEnv trust("SSL_CERT_FILE", Path("ca.pem").c_str());
  // A context left by an earlier test would still trust that test's CA.
  CSockSSL::FreeContext();
  for (int i = 0; i < 3; ++i) {
    CSockSSL ssl(Path("client-bundle.pem").c_str(), kPassPhrase, "ssl");
    ASSERT_TRUE(ssl.Connect(("localhost:" + port).c_str())) << CapturedText();
    ASSERT_TRUE(ssl.SendText("ab"));
    EXPECT_TRUE(ssl.Close());
    EXPECT_EQ("received ab close_notify", sink.ReadLine());
  }
  // Leaves no context behind that trusts this test's CA.
  CSockSSL::FreeContext();
}

TEST_F(TlsTest, NoVerifyAcceptsAnyPeer) {
  StartServer("unknown");
  CSock sock("tls");
  CString error;
  // The last argument TRUE turns the check of the server off; no client certificate is given
  // either.
  ASSERT_TRUE(sock.InitSSLContext("", "", "", error, TRUE));
  // A second set-up returns TRUE and changes nothing: the absent root file is not even missed, and
  // the FALSE does not turn the check on again, as the connection below shows.
  EXPECT_TRUE(sock.InitSSLContext(Path("absent.pem"), "", "", error, FALSE));
  EXPECT_TRUE(Logged("SSL context already initialized."));
  EXPECT_TRUE(Connect(sock, "localhost")) << CapturedText();
  EXPECT_TRUE(Logged("Client's certificate:\nNo certificate.\r\n"));
}

TEST_F(TlsTest, SetUpFailuresNameTheirStep) {
  CSock sock("tls");
  EXPECT_FALSE(InitClient(sock, "wrong pass phrase"));
  // Position 0: the error begins with the name of the step that failed.
  EXPECT_EQ(0, m_error.Find("SSL_CTX_use_PrivateKey_file / \r\n")) << m_error.GetString();
  // The socket stays in TLS mode after the failure, so the next connection fails instead of going
  // out unencrypted.
  EXPECT_TRUE(sock.IsTLSMode());
  EXPECT_EQ(std::string::npos, CapturedText().find("wrong pass phrase"));
  // No context is left: the next connection fails at SSL_new.
  StartServer("server");
  EXPECT_FALSE(Connect(sock, "localhost"));
  EXPECT_EQ(9889u, sock.GetStatus());
  // A new log, so the last check sees only the lines of the second socket.
  StartLogCapture();
  CString error;
  CSock other("tls");
  EXPECT_FALSE(other.InitSSLContext(Path("missing-ca.pem"), "", "", error, FALSE));
  EXPECT_EQ(CString("Root certificate '") + Path("missing-ca.pem").c_str() + "' is missing", error);
  // The missing file is reported through error alone, not in the log.
  EXPECT_FALSE(Logged("missing-ca.pem"));
}

TEST_F(TlsTest, EachContextKeepsItsOwnPassPhrase) {
  // Two threads set up contexts with different keys and pass phrases at the same time.
  auto setUps = [this](const char* bundle, const char* passPhrase, int* failures) {
    for (int i = 0; i < 10; ++i) {
      CSock sock("tls");
      CString error;
      // Failures are counted instead of asserted. Each thread has a counter of its own, read only
      // after both joins, so no lock is needed. A pass phrase kept in one shared place would fail
      // here as soon as the threads mixed theirs.
      if (!sock.InitSSLContext(Path("ca.pem"), Path(bundle), passPhrase, error, FALSE)) ++*failures;
    }
  };
  int first = 0, second = 0;
  std::thread one(setUps, "client-bundle.pem", kPassPhrase, &first);
  std::thread two(setUps, "client2-bundle.pem", "other-secret", &second);
  one.join();
  two.join();
  EXPECT_EQ(0, first);
  EXPECT_EQ(0, second);
}

TEST_F(TlsTest, ServerClosingDuringTheHandshakeIsAFailure) {
  // Reads the start of the client's greeting and returns, so the connection ends where the
  // server's answer should come.
  ScriptedPeer peer([](int connection) {
    char hello[64];
    (void)!read(connection, hello, sizeof(hello));
  });
  m_port = peer.Port();
  CSock sock("tls");
  ASSERT_TRUE(InitClient(sock));
  EXPECT_FALSE(Connect(sock, "localhost"));
  EXPECT_EQ(9889u, sock.GetStatus());
  EXPECT_EQ("Unable to establish SSL connection. (9889)", sock.GetErrorText());
  EXPECT_FALSE(sock.IsOpen());
}

TEST_F(TlsTest, ReceiveFillsItsBufferUntilThePeerCloses) {
  // The peer here is written with OpenSSL directly, because the test needs control over when each
  // piece is sent and when the TLS close follows.
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  ASSERT_EQ(1, SSL_CTX_use_certificate_file(context, Path("server.pem").c_str(), SSL_FILETYPE_PEM));
  ASSERT_EQ(1, SSL_CTX_use_PrivateKey_file(context, Path("server.key").c_str(), SSL_FILETYPE_PEM));
  ScriptedPeer peer([context](int connection) {
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) == 1) {
      SSL_write(ssl, "0123456789", 10);
      // The pause lets the first 10 bytes arrive alone, so that a receive returning after one
      // record would be caught.
      usleep(100000);
      SSL_write(ssl, "abcdefghijklmn", 14);
      SSL_write(ssl, "tail", 4);
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  });
  m_port = peer.Port();
  CSock sock("tls");
  ASSERT_TRUE(InitClient(sock));
  ASSERT_TRUE(Connect(sock, "localhost")) << CapturedText();
  char buffer[24];
  int received = 0;
  // 24 bytes are asked for and come as 10 and 14, so one call has to join two records.
  ASSERT_TRUE(sock.Recv(buffer, sizeof(buffer), &received));
  EXPECT_EQ("0123456789abcdefghijklmn", std::string(buffer, static_cast<size_t>(received)));
  // The peer's TLS close ends a receive with what came before it.
  ASSERT_TRUE(sock.Recv(buffer, sizeof(buffer), &received));
  EXPECT_EQ("tail", std::string(buffer, static_cast<size_t>(received)));
  // Once the peer has closed, a receive still succeeds, with 0 bytes: callers have to test the
  // count and not just the result.
  ASSERT_TRUE(sock.Recv(buffer, sizeof(buffer), &received));
  EXPECT_EQ(0, received);
  // Writing to a peer that has gone fails; it is never a send of 0 bytes.
  BOOL sent = TRUE;
  // The first writes may still succeed, as the system takes the bytes before it learns that the
  // peer has gone. Up to 20 tries, 20 ms apart, give it about 0.4 s to find out.
  for (int i = 0; i < 20 && sent; ++i, usleep(20000)) {
    // Starts at -1, so a success that leaves the count unset fails the check below.
    int count = -1;
    sent = sock.Send("x", 1, &count);
    if (sent) {
      EXPECT_EQ(1, count);
    }
  }
  EXPECT_FALSE(sent);
  EXPECT_TRUE(Logged("SSL write error"));
  SSL_CTX_free(context);
}

TEST_F(TlsTest, SockSSLUsesTheProcessContext) {
  ScopedEnv trust("SSL_CERT_FILE", Path("ca.pem").c_str());
  // Comes after the variable is set and before the first object is made: the context is shared by
  // the process and reads its trust when it is created.
  CSockSSL::FreeContext();
  {
    CSockSSL missing(Path("absent.pem").c_str(), kPassPhrase, "ssl");
    EXPECT_EQ(CString("Client certificate '") + Path("absent.pem").c_str() + "' is missing",
              missing.GetLastErrorText());
    // The constructor cannot return its failure, so it keeps the text, and Connect fails
    // afterwards.
    EXPECT_FALSE(missing.Connect("localhost:1"));
  }
  {
    // The key's pass phrase reaches the key load through PasswordCallback, and no log line.
    CSockSSL wrong(Path("client-bundle.pem").c_str(), "wrong-secret", "ssl");
    // That this error appears shows that the failure before left no context behind: otherwise the
    // set-up would have been skipped and the wrong pass phrase never tried.
    EXPECT_EQ(0, wrong.GetLastErrorText().Find("SSL_CTX_use_PrivateKey_file / \r\n"));
  }
  StartServer("server");
  CSockSSL sock(Path("client-bundle.pem").c_str(), kPassPhrase, "ssl");
  ASSERT_TRUE(sock.Connect(("localhost:" + std::to_string(m_port)).c_str())) << CapturedText();
  for (const char* secret : {kPassPhrase, "wrong-secret"}) EXPECT_EQ(std::string::npos, CapturedText().find(secret));
  // Connect splits host and port, and GetHost returns the host alone.
  EXPECT_EQ("localhost", sock.GetHost());
  EXPECT_TRUE(sock.SendLine("ping"));
  EXPECT_TRUE(Logged("  Subject: /CN=localhost"));
  EXPECT_TRUE(sock.Close());
  EXPECT_EQ("Hostname in TLS extension: \"localhost\"", ServerLineWith("Hostname in TLS extension"));
  // Finds the process context already there and uses it, so its own certificate and pass phrase
  // are not loaded.
  CSockSSL second(Path("client-bundle.pem").c_str(), kPassPhrase, "ssl");
  EXPECT_TRUE(Logged("SSL context already initialized."));
  CSockSSL::FreeContext();
  // The object was made while the context existed, but it holds none of its own: once the shared
  // one is freed, opening a connection fails.
  EXPECT_FALSE(second.Open(("localhost:" + std::to_string(m_port)).c_str()));
  EXPECT_TRUE(Logged("SSL context initialization error"));
}

}  // namespace
