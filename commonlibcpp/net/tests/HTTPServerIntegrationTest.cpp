// The HTTP server driven by Debian's curl (and by raw sockets where curl cannot send the bytes).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "commonlibcpp/net/tests/HTTPTestServer.h"
#include "commonlibcpp/net/tests/NetPeer.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

typedef std::vector<std::string> Arguments;

// curl's output (and error text) for the arguments; its exit status in *status.
std::string Curl(const Arguments& arguments, int* status = nullptr) {
  // -s with -S drops the progress meter but keeps error text, which OtherVerbsAndHttp09 compares.
  // --max-time makes a server that never answers fail the test instead of blocking it.
  Arguments argv{"curl", "-s", "-S", "--max-time", std::to_string(std::chrono::seconds(kHangBound).count())};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string output;
  int result = RunProgram(argv, &output);
  if (status) *status = result;
  return output;
}

// md5sum prints the 32 hex digits of the digest first, then the file name. Cutting there lets two
// files with different paths be compared.
std::string Md5(const std::string& path) {
  std::string output;
  RunProgram({"md5sum", path}, &output);
  return output.substr(0, 32);
}

// The pattern i * 131 repeats after 256 bytes, so i >> 9 is added to make neighbouring 512-byte
// stretches differ; a block lost or repeated in an upload then changes the digest. The seed shifts
// the whole pattern, giving the files p0 to p99 different contents.
void WriteBytes(const std::string& path, size_t size, unsigned seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // curl or md5sum opens it.
  std::ofstream(path, std::ios::binary) << data;
}

// Counts the direct entries, subfolders included. The folder must exist, as directory_iterator
// throws otherwise.
size_t FilesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(HTTPServerIntegrationTest, PathAndQueryAreDecodedAfterTheSplit) {
  HTTPTestServer server;
  EXPECT_EQ("path=/a b\nx=A\n", Curl({server.Url("/a%20b?x=%41")}));
  // %26 turns into "&" only after the query is cut at its real "&", so a is "1&2" and not "1"
  // followed by a parameter named 2. In the same way %3D stays inside the value of b.
  EXPECT_EQ("path=/p\na=1&2\nb=x=y\n", Curl({server.Url("/p?a=1%262&b=x%3Dy")}));
  EXPECT_EQ("path=/q?r\n", Curl({server.Url("/q%3Fr")}));
  // RecordingServer::HandleRequest returns FALSE for /missing, and the base class answers that
  // with 404.
  EXPECT_EQ("<HTML>Error 404</HTML>", Curl({server.Url("/missing")}));
}

TEST(HTTPServerIntegrationTest, MalformedUtf8AndNulInTheUrlAreRefused) {
  HTTPTestServer server;
  // In order: two overlong forms of "/", a surrogate (U+D800), a code point above U+10FFFF, an
  // encoded NUL, and a two-byte sequence cut after its first byte.
  for (const char* path : {"/%C0%AF", "/a%E0%80%AFb", "/%ED%A0%80", "/%F4%90%80%80", "/x%00y", "/%C3"}) {
    int status = 0;
    std::string reply = Curl({"-i", server.Url(path)}, &status);
    EXPECT_EQ(0, status) << path;
    // find() returning 0 means the reply starts with this text; the other status line checks work
    // the same way.
    EXPECT_EQ(0u, reply.find("HTTP/1.0 400 Bad Request\r\n")) << path << reply;
  }
  // Well-formed sequences of two, three and four bytes pass, so the refusals above are not a
  // refusal of all non-ASCII text.
  EXPECT_EQ("path=/é€𝄞\n", Curl({server.Url("/%C3%A9%E2%82%AC%F0%9D%84%9E")}));
}

TEST(HTTPServerIntegrationTest, OversizeRequestsGet413WithAStatusLine) {
  HTTPTestServer server;
  // Pads the request to exactly size bytes: the head has 26 and the closing CR LF CR LF has 4, so
  // size 65535 takes 65505 letters.
  auto request = [](size_t size) {
    std::string head = "GET /big HTTP/1.0\r\nX-Pad: ";
    return head + std::string(size - head.size() - 4, 'a') + "\r\n\r\n";
  };
  const std::string refusal = "HTTP/1.0 413 Request Entity Too Large\r\n";
  // The largest request that fits the default 64 KiB buffer is 65535 bytes, as one byte is needed
  // for the closing NUL. One byte more is refused below.
  EXPECT_EQ(0u, RawExchange(server.Port(), request(65535)).find("HTTP/1.0 200 OK\r\n"));
  std::string reply = RawExchange(server.Port(), request(65536));
  EXPECT_EQ(0u, reply.find(refusal)) << reply;
  EXPECT_NE(std::string::npos, reply.find("\r\n\r\n<HTML>Error 413</HTML>")) << reply;
  // Before the request line is whole too.
  EXPECT_EQ(0u, RawExchange(server.Port(), "GET /" + std::string(70000, 'a')).find(refusal));
  // A Content-Length past the limit is refused before any body is read, one that is no number of 32 bits as before.
  EXPECT_EQ(0u, RawExchange(server.Port(), "POST /p HTTP/1.0\r\nContent-Length: 70000\r\n\r\n").find(refusal));
  // 4294967296 is 2^32, the first value that 32 bits cannot hold; it must not wrap to 0 and pass
  // as an empty body.
  for (const char* length : {"4294967296", "12abc", "99999999999999999999"}) {
    std::string head = std::string("POST /p HTTP/1.0\r\nContent-Length: ") + length + "\r\n\r\n";
    // The whole reply is compared, so this answer is the bare body without status line or headers,
    // unlike the 413 above.
    EXPECT_EQ("<HTML>Error 500</HTML>", RawExchange(server.Port(), head)) << length;
  }
}

// A connection that sends the bytes and keeps its socket open.
class HeldRequest {
 public:
  HeldRequest(USHORT port, const std::string& bytes) : m_client("held") {
    m_connected = m_client.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(port));
    // Send may take fewer bytes than offered, so the loop goes on from what was taken. A failed
    // connect or send is not reported here; the test notices it when the state it waits for does
    // not come.
    for (size_t sent = 0; m_connected && sent < bytes.size();) {
      int count = 0;
      if (!m_client.Send(bytes.data() + sent, static_cast<int>(bytes.size() - sent), &count)) break;
      sent += static_cast<size_t>(count);
    }
  }
  // Sends the rest and reads the answer up to the server's close.
  std::string Finish(const std::string& rest) {
    int count = 0;
    if (!rest.empty()) m_client.Send(rest.data(), static_cast<int>(rest.size()), &count);
    std::string reply;
    char block[4096];
    // The loop also ends on an error or when the hang bound passes, so the result can be a partial
    // or empty reply.
    while (m_client.RecvTimeout(block, sizeof(block), &count, kHangMilliseconds)) {
      reply.append(block, static_cast<size_t>(count));
    }
    return reply;
  }

 private:
  CSock m_client;
  bool m_connected = false;
};

TEST(HTTPServerIntegrationTest, BuffersGrowAsBytesArriveWithinOneBudget) {
  CHTTPMemoryBudget budget(900000);
  HTTPTestOptions options;
  options.bufferSize = 4u << 20;
  options.budget = &budget;
  HTTPTestServer server(options);
  // The text ends with "a=", the first two bytes of the body. Callers therefore add length - 2
  // bytes to complete it.
  auto post = [](size_t length) {
    return "POST /f HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\na=";
  };
  // 700,000 bytes of a 900,000-byte body: the buffer went 64 KiB, 128 KiB ... 512 KiB, then to the
  // request's size (and its NUL), not to the 4 MB limit at once.
  std::string head = post(900000);
  // The head is 95 bytes with its "a=", which the 900000 count already, hence - 2. One byte is for
  // the NUL, and the first 64 KiB block is not charged to the budget: 95 - 2 + 900000 + 1 - 65536
  // = 834558.
  const size_t reserved = head.size() - 2 + 900000 + 1 - 65536;
  // 700000 bytes, head included, are more than 512 KiB and so force the last growth step, while
  // the request stays incomplete and its memory stays reserved.
  HeldRequest held(server.Port(), head + std::string(700000 - head.size(), 'x'));
  // The connection's thread reads at its own pace, so the total is polled until it reaches the
  // expected value.
  ASSERT_TRUE(WaitUntil([&] { return budget.GetReserved() == reserved; })) << budget.GetReserved();
  // The next one would take the budget past its total: 503, with a status line, and nothing kept.
  std::string refused = RawExchange(server.Port(), post(200000) + std::string(200000 - 2, 'y'));
  // 900000 - 834558 leaves 65442 bytes, less than the 65536 that growing from 64 to 128 KiB needs.
  // Even the first growth of the second request fails.
  EXPECT_EQ(0u, refused.find("HTTP/1.0 503 Service Unavailable\r\n")) << refused;
  EXPECT_EQ(reserved, budget.GetReserved());
  // 699907 body bytes went out with the first 700000 (all but the 93 header bytes), so 200093 are
  // left. Fewer would leave the server waiting for the rest.
  std::string reply = held.Finish(std::string(900000 + head.size() - 700000 - 2, 'x'));
  EXPECT_NE(std::string::npos, reply.find("\r\n\r\npath=/f\na=xxx")) << reply.substr(0, 200);
  // The memory is given back on the connection's thread, which may happen after the client has
  // read the reply.
  ASSERT_TRUE(WaitUntil([&] { return budget.GetReserved() == 0; })) << budget.GetReserved();
  // The same request that got 503 now succeeds, so the refusal left no lasting mark on the budget.
  EXPECT_NE(std::string::npos, RawExchange(server.Port(), post(200000) + std::string(200000 - 2, 'y')).find("path=/f"));
}

TEST(HTTPServerIntegrationTest, ContentLengthComesFromTheHeaderBlockOnly) {
  HTTPTestServer server;
  // Without a header Content-Length the request ends with its header block: the body line does not
  // make the server wait for 9999 more bytes.
  std::string reply = RawExchange(server.Port(), "GET /h HTTP/1.0\r\nHost: x\r\n\r\nContent-Length: 9999\r\n");
  EXPECT_NE(std::string::npos, reply.find("path=/h\n"));
}

TEST(HTTPServerIntegrationTest, TheBodyIsExactlyTheContentLengthBytes) {
  HTTPTestServer server;
  // A pipelined next request after the form is no field of it, and its Cookie reaches nobody.
  std::string form =
      "POST /f HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1";
  std::string next = "GET /x HTTP/1.0\r\nCookie: session=c00kie\r\n\r\n";
  std::string reply = RawExchange(server.Port(), form + next);
  EXPECT_NE(std::string::npos, reply.find("\r\n\r\npath=/f\na=1\n")) << reply;
  // The handler echoes every form field, so bytes of the next request taken into the body would
  // show up in the reply.
  EXPECT_EQ(std::string::npos, reply.find("c00kie")) << reply;
  // The same Content-Length twice is one framing; two that differ are refused.
  std::string twice = "POST /f HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n";
  EXPECT_NE(std::string::npos,
            RawExchange(server.Port(), twice + "Content-Length: 3\r\n\r\na=1").find("path=/f\na=1\n"));
  // Taking 40 as the length would swallow "a=1&" and 36 bytes of the next request, up to the
  // middle of its cookie. Taking 3 would leave them over. The server picks neither.
  reply = RawExchange(server.Port(), twice + "Content-Length: 40\r\n\r\na=1&" + next);
  EXPECT_EQ(0u, reply.find("HTTP/1.0 400 Bad Request\r\n")) << reply;
  // The handler's answers start with "path=", so its absence shows that the form was not answered
  // as a normal request.
  EXPECT_EQ(std::string::npos, reply.find("path=")) << reply;
  // Lower case and a blank before the colon do not hide the second header: it still counts as a
  // Content-Length, and 4 differs from 3.
  EXPECT_EQ(0u,
            RawExchange(server.Port(), twice + "content-length : 4\r\n\r\na=1&").find("HTTP/1.0 400 Bad Request\r\n"));
  // This server speaks HTTP/1.0: a chunked (or any other coded) body is not taken.
  for (const char* coding : {"chunked", "gzip, chunked", "identity"}) {
    reply =
        RawExchange(server.Port(), std::string("POST /f HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                               "Transfer-Encoding: ") +
                                       coding + "\r\n\r\n3\r\na=1\r\n0\r\n\r\n");
    // Even "identity", which changes nothing in the body, gets 501: the header's presence decides,
    // not its value.
    EXPECT_EQ(0u, reply.find("HTTP/1.0 501 Not Implemented\r\n")) << coding << reply;
  }
}

TEST(HTTPServerIntegrationTest, NulOrBareCrInTheHeadersIsRefusedAtOnce) {
  HTTPTestOptions options;  // a time-out past the hang bound: a wait for it shows as no answer
  options.receiveTimeout = 2 * kHangMilliseconds;
  HTTPTestServer server(options);
  // The first two need an explicit length, as a string built from a plain literal stops at the
  // first NUL. 17 bytes of request line, 8 of header and 4 of line ends make 29. The last two hold
  // a CR that no LF follows, in a header name and before a line end.
  const std::string cases[] = {
      std::string("GET /x HTTP/1.0\r\nX-A: a\0b\r\n\r\n", 29),
      std::string("GET /x HTTP/1.0\r\nX-A: a\0", 25),  // the NUL comes before the end is sent
      "GET /x HTTP/1.0\r\nX\rHost: h\r\n\r\n",
      "GET /x HTTP/1.0\r\nX-A: 1\r\r\n\r\n",
  };
  for (const std::string& request : cases) {
    std::string reply = RawExchange(server.Port(), request);
    EXPECT_EQ(0u, reply.find("HTTP/1.0 400 Bad Request\r\n")) << reply;
  }
  // A CR LF cut between two reads is no bare CR.
  CSock sock("split");
  ASSERT_TRUE(sock.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(server.Port())));
  ASSERT_TRUE(sock.Send("GET /split HTTP/1.0\r", 20));
  // Gives the server time to read the 20 bytes ending in CR on their own. Without the pause both
  // sends could arrive in one read and the cut would not be tested.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(sock.Send("\n\r\n", 3));
  // Zero-filled, and one byte less is offered to RecvTimeout, so the text is terminated however
  // much arrives.
  char reply[256] = {};
  int count = 0;
  ASSERT_TRUE(sock.RecvTimeout(reply, sizeof(reply) - 1, &count, kHangMilliseconds));
  EXPECT_EQ(0u, std::string(reply).find("HTTP/1.0 200 OK\r\n")) << reply;
}

TEST(HTTPServerIntegrationTest, OtherVerbsAndHttp09) {
  HTTPTestServer server;
  int status = 0;
  // For PUT the server closes without sending a byte, which curl reports as exit status 52.
  EXPECT_EQ("curl: (52) Empty reply from server\n", Curl({"-X", "PUT", "--data", "x", server.Url("/x")}, &status));
  EXPECT_EQ(52, status);
  // A request line without a version is HTTP/0.9, whose answer is the body alone, with no status
  // line or headers.
  EXPECT_EQ("<HTML>Error 404</HTML>", RawExchange(server.Port(), "GET /missing\r\n\r\n"));
  std::string head = Curl({"-I", server.Url("/missing")});
  EXPECT_EQ(0u, head.find("HTTP/1.0 404 Not Found\r\nDate: ")) << head;
  // 22 is the length of "<HTML>Error 404</HTML>": a HEAD request is told the size of the body that
  // a GET would receive.
  EXPECT_NE(std::string::npos, head.find("\r\nContent-Length: 22\r\nContent-Type: text/html\r\n\r\n")) << head;
}

TEST(HTTPServerIntegrationTest, SilentClientIsDroppedWhileOthersAreServed) {
  HTTPTestOptions options;
  options.receiveTimeout = 700;
  HTTPTestServer server(options);
  CSock silent("silent");
  ASSERT_TRUE(silent.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(server.Port())));
  CSock trickle("trickle");
  ASSERT_TRUE(trickle.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(server.Port())));
  // Two connections are waiting for their requests at this point; an answer here shows that they
  // do not hold up the accept loop.
  EXPECT_EQ("path=/other\n", Curl({server.Url("/other")}));
  // Eight bytes take 1200 ms, past the 700 ms limit, though no gap is longer than 150 ms. A
  // time-out restarted by each byte would not expire during the loop, so this tests the limit on
  // the whole request. Send results are ignored because the server may close midway.
  for (int i = 0; i < 8; ++i) {  // one byte every 150 ms never completes within the time-out
    trickle.Send("GET /abc" + i, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  char byte;
  int count = -1;
  EXPECT_FALSE(silent.RecvTimeout(&byte, 1, &count, kHangMilliseconds));
  // RecvTimeout also returns false when its own time runs out; the status tells the server's close
  // from that.
  EXPECT_EQ(SOCK_ERROR_PEER_CLOSED, silent.GetStatus());
  EXPECT_FALSE(trickle.RecvTimeout(&byte, 1, &count, kHangMilliseconds));
  EXPECT_EQ(SOCK_ERROR_PEER_CLOSED, trickle.GetStatus());
  // The three are silent, trickle and the curl request. The count rises after a connection is
  // closed, so a client can see the close first.
  EXPECT_TRUE(WaitUntil([&] { return server.Finished() == 3; })) << server.Finished();
}

TEST(HTTPServerIntegrationTest, StopEventEndsAWaitingConnectionAtOnce) {
  HTTPTestOptions options;  // a time-out past the hang bound: only the stop can end the wait in time
  options.receiveTimeout = 2 * kHangMilliseconds;
  HTTPTestServer server(options);
  CSock silent("silent");
  ASSERT_TRUE(silent.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(server.Port())));
  // Leaves time for the accept loop to take the connection and for its thread to start waiting, so
  // that Stop() meets a wait in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.Stop();
  EXPECT_TRUE(WaitUntil([&] { return server.Finished() == 1; }));
}

TEST(HTTPServerIntegrationTest, MultipartUploadGivesTheFileAndTheField) {
  TempRoot root;
  std::string uploads = root / "uploads";
  std::filesystem::create_directories(uploads);
  HTTPTestOptions options;
  // The 300000-byte file does not fit the default 64 KiB buffer.
  options.bufferSize = 4u << 20;
  options.tempFolder = uploads;
  HTTPTestServer server(options);
  std::string pdf = root / "x.pdf";
  WriteBytes(pdf, 300000, 1);
  std::string reply = Curl({"-F", "f=@" + pdf + ";type=application/pdf", "-F", "a=1", server.Url("/up")});
  // ASSERT, not EXPECT, because the next line reads element 0.
  ASSERT_EQ(1u, server.UploadedFiles().size()) << reply;
  std::string temporary = server.UploadedFiles()[0];
  // The handler gets the name the client gave, x.pdf, and the size; the data itself lies under a
  // different, generated name in the temp folder.
  EXPECT_EQ("path=/up\na=1\nfile f x.pdf 300000 " + temporary + "\n", reply);
  EXPECT_EQ(0u, temporary.find(uploads + "/hsv"));
  EXPECT_EQ(".TMP", temporary.substr(temporary.size() - 4));
  EXPECT_EQ(Md5(pdf), Md5(temporary));
  // deleteUploads is off, so the one temporary file is still there; it also shows that no second
  // one was made.
  EXPECT_EQ(1u, FilesIn(uploads));
}

TEST(HTTPServerIntegrationTest, AQuotedBoundaryIsTakenWhereverItsParameterStands) {
  HTTPTestServer server;
  std::string body = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b--\r\n";
  // The body uses the bare delimiter --b. Quotes kept as part of the boundary would match nothing,
  // and the second row checks that the value ends at its closing quote and not at the end of the
  // header.
  for (const char* type : {"multipart/form-data; boundary=\"b\"", "multipart/form-data; boundary=\"b\"; charset=utf-8",
                           "multipart/form-data; boundary=b"}) {
    std::string request = std::string("POST /up HTTP/1.0\r\nContent-Type: ") + type +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string reply = RawExchange(server.Port(), request);
    EXPECT_EQ(0u, reply.find("HTTP/1.0 200 OK\r\n")) << type << "\n" << reply;
    EXPECT_NE(std::string::npos, reply.find("path=/up\na=1\n")) << type;
  }
}

TEST(HTTPServerIntegrationTest, UrlEncodedForm) {
  HTTPTestServer server;
  // In form data "+" stands for a blank, while %41 is decoded to "A".
  EXPECT_EQ("path=/f\na=1\nb=A c\n", Curl({"--data", "a=1&b=%41+c", server.Url("/f")}));
  EXPECT_EQ(0u, Curl({"-i", "--data", "a=%00", server.Url("/f")}).find("HTTP/1.0 400 Bad Request\r\n"));
}

TEST(HTTPServerIntegrationTest, PartTooShortForItsDataIsRefusedAndNothingIsWritten) {
  TempRoot root;
  std::string uploads = root / "uploads";
  std::filesystem::create_directories(uploads);
  HTTPTestOptions options;
  options.tempFolder = uploads;
  HTTPTestServer server(options);
  // The blank line that ends the part's headers is followed at once by the delimiter.
  std::string body =
      "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n--B--\r\n";
  std::string request = "POST /up HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
  EXPECT_EQ(0u, RawExchange(server.Port(), request).find("HTTP/1.0 400 Bad Request\r\n"));
  EXPECT_EQ(0u, FilesIn(uploads));
}

TEST(HTTPServerIntegrationTest, HundredPartsOfOneMebibyteLeaveNoFileBehind) {
  TempRoot root;
  std::string uploads = root / "uploads";
  std::filesystem::create_directories(uploads);
  Arguments arguments;
  // Writes 100 MiB in all. The arguments are built once and used against both servers.
  for (int i = 0; i < 100; ++i) {
    std::string part = root / ("p" + std::to_string(i));
    WriteBytes(part, 1u << 20, static_cast<unsigned>(i));
    arguments.insert(arguments.end(), {"-F", "p" + std::to_string(i) + "=@" + part});
  }
  {
    HTTPTestOptions options;  // the default 64 KiB buffer refuses the request before anything is written
    options.tempFolder = uploads;
    HTTPTestServer server(options);
    // The URL holds the server's port, so it is added last and taken off again before the second
    // server starts.
    arguments.push_back(server.Url("/up"));
    // Only the absence of the handler's answer is checked, as curl may still be sending when it is
    // refused and need not see a full reply.
    EXPECT_EQ(std::string::npos, Curl(arguments).find("path="));
    arguments.pop_back();
    EXPECT_EQ(0u, FilesIn(uploads));
  }
  HTTPTestOptions options;  // a buffer of the upload limit: 100 files, which the owner deletes
  options.bufferSize = 120u << 20;
  options.tempFolder = uploads;
  options.deleteUploads = true;
  HTTPTestServer server(options);
  arguments.push_back(server.Url("/up"));
  Curl(arguments);
  // The names are recorded before the files are deleted, and both happen before the reply is sent.
  // So once curl has returned, 100 names are listed and the folder is empty.
  EXPECT_EQ(100u, server.UploadedFiles().size());
  EXPECT_EQ(0u, FilesIn(uploads));
}

TEST(HTTPServerIntegrationTest, SecretsStayOutOfTheTraceLines) {
  TempRoot root;
  static CFileAppender appender("http-capture", PRIORITY_ALL);
  TraceCapture capture(appender, "net.brevok.common.SockHTTPServer", root / "http.log");
  {
    HTTPTestOptions options;
    options.tempFolder = root.Path();
    options.deleteUploads = true;
    HTTPTestServer server(options);
    Arguments headers{"-H", "Authorization: Basic c2VrcmV0", "-H", "Proxy-Authorization: NTLM bnRsbXRvaw",
                      "-H", "X-Api-Key: apik3y", "-H", "Cookie: session=c00kie"};
    Arguments form = headers, multipart = headers, query = headers;
    query.push_back(server.Url("/q?user=bob&password=hunter3&access_token=t0ken"));
    EXPECT_EQ("path=/q\nuser=bob\npassword=hunter3\naccess_token=t0ken\n", Curl(query));
    // Replaces only the URL, the last argument, and keeps the headers with their credentials.
    query.back() = server.Url("/missing?token=zz9top");
    EXPECT_EQ("<HTML>Error 404</HTML>", Curl(query));
    form.insert(form.end(), {"--data", "user=bob&password=hunter2", server.Url("/f")});
    multipart.insert(multipart.end(), {"-F", "user=bob", "-F", "password=swordfish", server.Url("/m")});
    EXPECT_EQ("path=/f\nuser=bob\npassword=hunter2\n",
              Curl(form));
    EXPECT_EQ("path=/m\nuser=bob\npassword=swordfish\n",
              Curl(multipart));
  }
  std::string text = capture.Text();
  // Proves that the capture worked: with an empty log the checks for missing secrets would all
  // pass.
  EXPECT_NE(std::string::npos, text.find("user=bob"));
  EXPECT_NE(std::string::npos, text.find("Form field 2, name:'password', value:'********'"));
  // The request line in the line walk, the summary and the access log.
  EXPECT_NE(std::string::npos, text.find("GET /q?user=bob&password=********&access_token=******** HTTP/1.1"));
  EXPECT_NE(std::string::npos, text.find("\"GET /missing?token=******** HTTP/1.1\" 404"));
  for (const char* secret :
       {"c2VrcmV0", "bnRsbXRvaw", "apik3y", "c00kie", "hunter2", "swordfish", "hunter3", "t0ken", "zz9top"}) {
    // The handler echoes the form and query values to the client, so this also covers any trace of
    // the replies.
    EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
  }
}

}  // namespace
