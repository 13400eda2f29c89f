// The HTTP client against Python's http.server (tests/peer/http_peer.py) and openssl s_server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commonlibcpp/net/HTTPEx.h"
#include "commonlibcpp/net/tests/HTTPTestServer.h"
#include "commonlibcpp/net/tests/NetPeer.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

// Each test gets its own Python peer, started on a fresh directory. The peer leaves what it
// received there, in upload.body and upload.headers, so a test can compare the bytes that really
// crossed the connection.
class HTTPExIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_peer = std::make_unique<ChildProcess>(
        std::vector<std::string>{"python3", TROVANEL_SOURCE_DIR "/commonlibcpp/net/tests/peer/http_peer.py", m_root.Path()},
        true);
    // The peer's first line of output is its port. Reading it also waits until the peer is up; an
    // empty line fails the setup before any request is made.
    m_port = m_peer->ReadLine();
    ASSERT_FALSE(m_port.empty());
    ASSERT_TRUE(m_http.OpenInternet("BrevokHttpAgent/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + m_port + path; }

  // Declared first and so destroyed last: the directory object outlives the peer that works in it.
  TempRoot m_root;
  std::unique_ptr<ChildProcess> m_peer;
  std::string m_port;
  CHTTPEx m_http;
};

// Gives the page's body, or "[failed] " and the client's last error, so that one comparison covers
// success and failure. The tests' pages must fit in the 256 bytes.
std::string Page(CHTTPEx& http, const std::string& url) {
  BYTE buffer[256];
  DWORD length = 0;
  if (!http.ReadPage(url.c_str(), buffer, sizeof(buffer), length)) return "[failed] " + CHTTPEx::GetLastErrorText().str();
  return std::string(reinterpret_cast<char*>(buffer), length);
}

TEST_F(HTTPExIntegrationTest, PagesStatusesAndRedirects) {
  EXPECT_EQ("hello page", Page(m_http, Url("/page")));
  EXPECT_EQ("hello page", Page(m_http, Url("/redirect")));
  EXPECT_EQ("BrevokHttpAgent/1.0", Page(m_http, Url("/agent")));
  EXPECT_EQ("[failed] HttpGet: Header status: HTTP/1.0 404 Not Found", Page(m_http, Url("/missing")));
  // A 200 alone does not make a page: the status line received here ends after the code, and the
  // read has to fail.
  EXPECT_EQ("[failed] HttpGet: Header status: HTTP/1.0 200", Page(m_http, Url("/short")));
  // With this option the 404 that failed above becomes a successful call, and the caller has to
  // look at the status code itself.
  m_http.SetOptionFlags(HTTPEX_OPTION_ACCEPT_ANY_STATUS);
  CHTTPEx::CHTTPResponse response;
  ASSERT_TRUE(m_http.HttpGet(response, "GET", Url("/missing").c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0));
  EXPECT_EQ(404, response.m_headers.GetStatusCode());
  EXPECT_EQ("8", response.m_headers.GetHeaderValue("content-length"));
  response.Close();
  // Close also resets the headers, so a closed response no longer shows the status of its last
  // request.
  EXPECT_EQ("[NotInitialized]", response.m_headers.GetStatusText());
}

TEST_F(HTTPExIntegrationTest, UploadSendsTheBoundaryAndHeadersByteForByte) {
  std::string file = m_root / "scan 1.pdf";
  // The length is given because the data holds a NUL, at which a plain string constructor would
  // stop. 20 counts the 19 written characters and the literal's closing NUL, so the upload must
  // carry two NULs unchanged.
  std::string data("%PDF-1.4\r\n\0\xff binary", 20);
  std::ofstream(file, std::ios::binary) << data;
  ASSERT_TRUE(m_http.UploadFile(Url("/upload").c_str(), file.c_str(), "document")) << CHTTPEx::GetLastErrorText().GetString();
  // The header's boundary begins with 10 dashes. Each delimiter line in the body puts two more
  // before it, which makes 12, and the last one also ends with two. The CRLF before the last
  // delimiter belongs to the delimiter, not to the file.
  EXPECT_EQ("------------WebHttpBrevokBoundaryBkRS6yUi20Brevok13\r\n"
            "Content-Disposition: form-data; name=\"document\"; filename=\"scan 1.pdf\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" + data +
            "\r\n------------WebHttpBrevokBoundaryBkRS6yUi20Brevok13--\r\n",
            ReadFileBytes(m_root / "upload.body"));
  EXPECT_NE(std::string::npos, ReadFileBytes(m_root / "upload.headers")
                                   .find("Content-Type: multipart/form-data; "
                                         "boundary=----------WebHttpBrevokBoundaryBkRS6yUi20Brevok13\n"));
  // A local file that cannot be read fails the upload with an error that names its path.
  EXPECT_FALSE(m_http.UploadFile(Url("/upload").c_str(), (m_root / "none").c_str(), "document"));
  EXPECT_EQ("Unable to add file content for '" + m_root / "none" + "'", CHTTPEx::GetLastErrorText().str());
}

TEST_F(HTTPExIntegrationTest, DownloadKeepsOnlyTheBaseNameOfTheServersName) {
  std::string folder = m_root / "downloads";
  std::filesystem::create_directories(folder);
  struct Case {
    const char* given;
    const char* stored;
  };
  // The names reach the peer percent-encoded. The first stands for ../../x and must be stored as
  // x; the second loses its quotes; the third, a\..\b.txt, shows that a backslash separates
  // folders too, although it is an ordinary character in a Linux file name.
  for (Case c : {Case{"..%2F..%2Fx", "x"}, Case{"%22report.pdf%22", "report.pdf"}, Case{"a%5C..%5Cb.txt", "b.txt"}}) {
    CString path;
    ASSERT_TRUE(m_http.DownloadFile(Url(std::string("/download/") + c.given).c_str(), folder.c_str(), path))
        << CHTTPEx::GetLastErrorText().GetString();
    EXPECT_EQ(folder + "/" + c.stored, path.str());
    // 3 MiB and 17 bytes, 3145745 in all: too much for a single small read, and the odd tail shows
    // that a last, partly filled block is written as well.
    EXPECT_EQ(3u * 1024 * 1024 + 17, std::filesystem::file_size(path.str()));
  }
  EXPECT_FALSE(std::filesystem::exists(m_root / "x"));
  // One file for each case and nothing else, so no temporary or partial file stays in the folder.
  EXPECT_EQ(3u, static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {})));
  CString path;
  // Here the base name itself is "..", which names a folder; it is refused rather than changed
  // into some other name.
  EXPECT_FALSE(m_http.DownloadFile(Url("/download/%2E%2E").c_str(), folder.c_str(), path));
  EXPECT_EQ("DownloadFile: Unsafe filename '..' in header", CHTTPEx::GetLastErrorText());
  EXPECT_FALSE(m_http.DownloadFile(Url("/nodisposition").c_str(), folder.c_str(), path));
  EXPECT_EQ("DownloadFile: Unable to find filename in header", CHTTPEx::GetLastErrorText());
}

// Records the order of the request hooks.
class HookedHTTP : public CHTTPEx {
 public:
  BOOL OnConnectionOpened(CHTTPResponse& response) override { return Note("connection", response); }
  BOOL OnRequestOpened(CHTTPResponse& response) override { return Note("request", response); }
  BOOL OnBeforeSendRequest(CHTTPResponse& response) override { return Note("before-send", response); }
  BOOL OnRequestSent(CHTTPResponse& response) override { return Note("sent", response); }
  std::string calls;

 private:
  // Returning FALSE lets the request go on: the test below sees all four hooks run and the call
  // succeed. The sign after each name tells whether the response already had its request at that
  // moment.
  BOOL Note(const char* hook, CHTTPResponse& response) {
    calls += std::string(hook) + (response.m_request ? "+" : "-") + " ";
    return FALSE;
  }
};

TEST_F(HTTPExIntegrationTest, HooksRunInTheirOrderAndSecretsStayOutOfTheTrace) {
  static CFileAppender appender("http-client-capture", PRIORITY_ALL);
  TraceCapture capture(appender, "net.brevok.common.HTTP", m_root / "client.log");
  HookedHTTP http;
  ASSERT_TRUE(http.OpenInternet("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  http.SetProxyCredentials("proxyuser", "pr0xypass");  // no proxy here: never sent, never logged
  const char headers[] = "Authorization: Bearer t0kenvalue\r\nX-Auth-Token: abcdef\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\n";
  const char body[] = "user=bob&password=hunter2";
  CHTTPEx::CHTTPResponse response;
  // sizeof counts the literal's closing NUL, so 1 is taken off both lengths; otherwise the NUL
  // would be sent.
  ASSERT_TRUE(http.HttpGet(response, "POST", Url("/upload").c_str(), headers, sizeof(headers) - 1, body,
                           sizeof(body) - 1, 0, 0, 0, 0));
  std::string text = capture.Text();
  // The connection hook runs before the request exists, hence its minus. A hook that needs
  // m_request can use it from OnRequestOpened on.
  EXPECT_EQ("connection- request+ before-send+ sent+ ", http.calls);
  EXPECT_EQ(body, ReadFileBytes(m_root / "upload.body"));
  EXPECT_NE(std::string::npos, ReadFileBytes(m_root / "upload.headers").find("Authorization: Bearer t0kenvalue"));
  // Proves that the request was traced at all; with an empty log the search for secrets below
  // would pass without testing anything.
  EXPECT_NE(std::string::npos, text.find("HTTP 'POST' on"));
  // Most of these are only the beginnings of the secrets, so a value logged in part is found too.
  for (const char* secret : {"t0ken", "abcdef", "hunter", "pr0xy"}) EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
}

// A named proxy on 127.0.0.1 that asks once for Basic credentials when the first request has none.
struct ChallengingProxy {
  std::vector<std::string> requests;
  ScriptedPeer peer{[this](int connection) {
    // Every request is kept in the order it came, so that a test can look at the first attempt and
    // at the one after the challenge.
    requests.push_back(ReadHttpRequest(connection));
    if (requests.back().find("Proxy-Authorization:") == std::string::npos && challenge) {
      WriteAll(connection, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"t\"\r\n"
                           "Content-Length: 0\r\n\r\n");
      // The 407 has an empty body and does not close the connection, so the client is expected to
      // repeat its request on this same one. Without that second request the proxy would wait
      // here.
      requests.push_back(ReadHttpRequest(connection));
    }
    WriteAll(connection, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  }};
  bool challenge = true;
  std::string Address() const { return "127.0.0.1:" + std::to_string(peer.Port()); }
};

TEST(HTTPExProxyIntegrationTest, ProxyCredentialsGoWithTheRequestOnlyWhenAUserIsSet) {
  for (bool withUser : {true, false}) {
    ChallengingProxy proxy;
    // Without a user the proxy must not challenge, since it would then wait for a repeated
    // request; it answers 200 to the first one.
    proxy.challenge = withUser;
    CHTTPEx http;
    ASSERT_TRUE(http.OpenInternet("agent", INTERNET_OPEN_TYPE_PROXY, proxy.Address().c_str(), "", 0));
    if (withUser) http.SetProxyCredentials("puser", "ppass");
    EXPECT_EQ("ok", Page(http, "http://printer.example/status"));
    ASSERT_FALSE(proxy.requests.empty());
    // The full URL in the request line is the form used towards a proxy, so the request did not go
    // straight to the host.
    EXPECT_EQ(0u, proxy.requests[0].find("GET http://printer.example/status HTTP/1.1\r\n"));
    // The last request is the repeated one when a user is set, and the only one otherwise. The
    // header must be there in the first case and missing in the second.
    bool authorized = proxy.requests.back().find("Proxy-Authorization: Basic cHVzZXI6cHBhc3M=\r\n") != std::string::npos;
    EXPECT_EQ(withUser, authorized) << proxy.requests.back();
    if (!withUser) {
      EXPECT_EQ(1u, proxy.requests.size());
    }
  }
}

// openssl s_server on a free port with one of the test certificates (peer/make_test_certs.sh).
class HTTPSPeer {
 public:
  // The certificates are made anew in the root on each construction, and name picks the pair of
  // .pem and .key files that the server shows.
  HTTPSPeer(const TempRoot& root, const char* name) {
    RunProgram({TROVANEL_SOURCE_DIR "/commonlibcpp/net/tests/peer/make_test_certs.sh", root.Path()});
    m_port = std::to_string(FreePort());
    m_server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openssl", "s_server", "-accept", "127.0.0.1:" + m_port, "-cert",
                                 root / (std::string(name) + ".pem"), "-key", root / (std::string(name) + ".key"), "-www"},
        true);
    // s_server prints ACCEPT once it listens, so a test cannot connect too early. An empty line
    // ends the wait too, or a server that failed to start would keep the loop going.
    for (std::string line; (line = m_server->ReadLine()) != "ACCEPT" && !line.empty();) {
    }
  }
  std::string Url(const std::string& host = "127.0.0.1") const { return "https://" + host + ":" + m_port + "/"; }

 private:
  std::string m_port;
  std::unique_ptr<ChildProcess> m_server;
};

TEST(HTTPExTlsIntegrationTest, CertificateForAnotherNameIsRefused) {
  TempRoot root;
  HTTPSPeer wrongName(root, "other");
  // The test CA is trusted here, so that the wrong name is the only reason left to refuse the
  // certificate.
  ScopedEnv roots("SSL_CERT_FILE", (root / "ca.pem").c_str());
  CHTTPEx http;
  ASSERT_TRUE(http.OpenInternet("BrevokHttpAgent/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  CHTTPEx::CHTTPResponse response;
  EXPECT_FALSE(http.HttpGet(response, "GET", wrongName.Url().c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0x3100));
  EXPECT_EQ("HTTPSendRequest error to '" + wrongName.Url() +
                "' (ProxyAccess:Direct-) : The host name in the certificate is invalid or does not match "
                "(12038/00002F06h)",
            CHTTPEx::GetLastErrorText().str()) << response.m_request->GetDetail().GetString();
}

// The name counts only in a subjectAltName, as in the project's other TLS clients: a certificate that
// names localhost in its CN alone is refused for localhost, one that names it in its subjectAltName is not.
TEST(HTTPExTlsIntegrationTest, OnlyTheSubjectAltNameNamesTheHost) {
  TempRoot root;
  ScopedEnv roots("SSL_CERT_FILE", (root / "ca.pem").c_str());
  CHTTPEx http;
  ASSERT_TRUE(http.OpenInternet("BrevokHttpAgent/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  {
    // The block ends this server before the next one is built, because that constructor runs the
    // certificate script on the same directory again.
    HTTPSPeer cnOnly(root, "cn-only");
    CHTTPEx::CHTTPResponse response;
    EXPECT_FALSE(http.HttpGet(response, "GET", cnOnly.Url("localhost").c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0));
    EXPECT_NE(std::string::npos, CHTTPEx::GetLastErrorText().str().find(
                                     "The host name in the certificate is invalid or does not match (12038/"))
        << CHTTPEx::GetLastErrorText().GetString();
  }
  // Same CA, same client and same host name as above; only the place where the certificate holds
  // the name differs, so that alone decides.
  HTTPSPeer named(root, "named-only");
  CHTTPEx::CHTTPResponse response;
  ASSERT_TRUE(http.HttpGet(response, "GET", named.Url("localhost").c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0))
      << CHTTPEx::GetLastErrorText().GetString();
  EXPECT_EQ(200, response.m_headers.GetStatusCode());
}

TEST(HTTPExTlsIntegrationTest, CertificateOfATrustedRootForTheAddressIsAccepted) {
  TempRoot root;
  HTTPSPeer peer(root, "server");
  CHTTPEx http;
  ASSERT_TRUE(http.OpenInternet("BrevokHttpAgent/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  {
    // The same server is asked twice with the same client, and only the trusted roots change in
    // between. The second call succeeds although the session was opened before SSL_CERT_FILE was
    // set, so the roots are not fixed by OpenInternet.
    CHTTPEx::CHTTPResponse response;  // the test CA is not one of the system's roots
    EXPECT_FALSE(http.HttpGet(response, "GET", peer.Url().c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0));
    EXPECT_NE(std::string::npos, CHTTPEx::GetLastErrorText().str().find("The certificate authority is invalid"));
  }
  ScopedEnv roots("SSL_CERT_FILE", (root / "ca.pem").c_str());
  CHTTPEx::CHTTPResponse response;
  ASSERT_TRUE(http.HttpGet(response, "GET", peer.Url().c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, 0))
      << CHTTPEx::GetLastErrorText().GetString();
  EXPECT_EQ(200, response.m_headers.GetStatusCode());
}

}  // namespace
