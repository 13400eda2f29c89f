/*
 * Checks how CSockZ builds, sends, receives and refuses frames, and how its requests and replies
 * are worded, over a local socket pair. Everything runs in one thread: a test writes the peer's
 * bytes first and then calls the endpoint, which finds them waiting. Header and Frame build the
 * peer's bytes, Pump takes them through the states FrameHeader, FrameDatas and FrameReady, and
 * RecvFrame hands the data out. What the endpoint sent stays queued on the peer's end until
 * PeerReadFrame takes it, oldest first.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "commonlibcpp/net/SockZ.h"
#include "commonlibcpp/net/tests/peer/SockZPeer.h"

namespace {

// Takes each size as given, without checking that they agree, so that a test can build a header
// that contradicts itself. The connection number is fixed at 3, which RecvFrame later reports as
// the peer.
std::string Header(DWORD compressed, DWORD inflated, DWORD payload, int command, DWORD sequence = 5) {
  SockZHeader header;
  header.connection = 3;
  header.sequence = sequence;
  header.compressed = compressed;
  header.inflated = inflated;
  header.payload = payload;
  header.command = command;
  return HeaderBytes(header);
}

// An uncompressed frame must announce the same number twice, as plain size and as payload size.
// Empty data gives a bare header of 24 bytes.
std::string Frame(int command, const std::string& data) {
  return Header(0, static_cast<DWORD>(data.size()), static_cast<DWORD>(data.size()), command) + data;
}

// An endpoint on one end of a socket pair; the test plays the peer on the other end.
class SockZTest : public ::testing::Test {
 protected:
  void SetUp() override { AttachToPeer(m_sock, "test", &m_peer); }
  // Closes the test's end alone; the other one belongs to m_sock.
  void TearDown() override { close(m_peer); }
  void PeerSend(const std::string& bytes) {
    // A failed ASSERT leaves this helper only, and the test that called it goes on.
    ASSERT_EQ(ssize_t(bytes.size()), write(m_peer, bytes.data(), bytes.size()));
  }
  std::string PeerRead(size_t count) { return ReadPeer(m_peer, count); }
  SockZHeader PeerReadFrame(std::string& payload) { return ReadPeerFrame(m_peer, payload); }
  // Pumps until a frame is ready, the peer closes or a failure.
  BOOL Pump(int* closed) {
    // One PumpReceive may bring the header alone, hence the loop. After ten rounds without a frame
    // the result is still TRUE, so callers have to check IsFrameReady themselves.
    for (int i = 0; i < 10; ++i) {
      if (!m_sock.PumpReceive(1, 0, closed)) return FALSE;
      if (*closed || m_sock.IsFrameReady()) return TRUE;
    }
    return TRUE;
  }

  CSockZ m_sock;
  int m_peer = -1;
};

TEST_F(SockZTest, SendFrameLimitsAndLayout) {
  // One byte more than a frame may hold.
  std::string data(0x40001, 'a');
  DWORD total = 0;
  EXPECT_FALSE(m_sock.SendFrame(13, data.data(), 0x40001, &total, 0));
  EXPECT_EQ("Frame size too long", m_sock.GetLastError());
  // The size is checked before anything is written, so the stream stays in step.
  EXPECT_EQ(0u, m_sock.GetBytesSent());

  m_sock.SetConnectionNumber(42);
  // A run of one letter packs into a small payload, which fits in the socket's buffer: the send
  // returns although nobody is reading yet.
  ASSERT_TRUE(m_sock.SendFrame(13, data.data(), 0x40000, &total, 0));
  std::string payload;
  SockZHeader header = PeerReadFrame(payload);
  EXPECT_EQ(42u, header.connection);
  EXPECT_EQ(1u, header.compressed);
  EXPECT_EQ(0x40000u, header.inflated);
  EXPECT_EQ(payload.size(), header.payload);
  // The total is what went on the wire: the 24 header bytes and the compressed payload.
  EXPECT_EQ(24 + header.payload, total);
  std::string inflated(0x40000, '\0');
  // Goes in as the room available and comes back as the inflated size.
  uLongf length = inflated.size();
  ASSERT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                             reinterpret_cast<const Bytef*>(payload.data()), payload.size()));
  EXPECT_EQ(data.substr(0, 0x40000), inflated);
  // Two separate counters: this one counts plain data, GetBytesSent counts headers and compressed
  // payloads.
  EXPECT_EQ(0x40000u, m_sock.GetDataBytesSent());
  EXPECT_EQ(total, m_sock.GetBytesSent());
}

TEST_F(SockZTest, UncompressedFrames) {
  // Without data there is nothing to compress, so the flag stays 0 although compression is on.
  ASSERT_TRUE(m_sock.SendFrame(12, nullptr, 0, nullptr, 0));
  // The last argument 1 turns compression off for this one frame; SetNoCompression below does so
  // for the frames after it, even with 0 here.
  ASSERT_TRUE(m_sock.SendFrame(10, "abc", 3, nullptr, 1));
  m_sock.SetNoCompression(TRUE);
  ASSERT_TRUE(m_sock.SendFrameText(11, "path", nullptr, 0));
  std::string payload;
  SockZHeader empty = PeerReadFrame(payload);
  EXPECT_EQ(0u, empty.compressed);
  EXPECT_EQ(0u, empty.inflated);
  EXPECT_EQ(0u, empty.payload);
  EXPECT_EQ(12, empty.command);
  SockZHeader plain = PeerReadFrame(payload);
  EXPECT_EQ(0u, plain.compressed);
  EXPECT_EQ(3u, plain.inflated);
  EXPECT_EQ("abc", payload);
  // The sequence number grows by one with each frame sent.
  EXPECT_EQ(plain.sequence, empty.sequence + 1);
  SockZHeader text = PeerReadFrame(payload);
  EXPECT_EQ(0u, text.compressed);
  // SendFrameText sends the closing NUL as well: 4 letters make 5 bytes.
  EXPECT_EQ(std::string("path", 5), payload);
}

TEST_F(SockZTest, BadCompressionLevelFailsEveryCompressedFrame) {
  // zlib's levels end at 9.
  m_sock.SetCompressionLevel(10);
  EXPECT_FALSE(m_sock.SendFrame(13, "data", 4, nullptr, 0));
  EXPECT_EQ("zlib error ZLib:invalid compression level)", m_sock.GetLastError());
  // An empty frame skips compression, so the bad level does not stop it.
  EXPECT_TRUE(m_sock.SendFrame(13, nullptr, 0, nullptr, 0));
}

TEST_F(SockZTest, HeaderInPiecesAndEmptyFrame) {
  std::string header = Header(0, 0, 0, 1);
  int closed = FALSE;
  // 10 of the 24 header bytes: the call succeeds, keeps them and stays in FrameHeader until the
  // other 14 arrive.
  PeerSend(header.substr(0, 10));
  ASSERT_TRUE(m_sock.PumpReceive(1, 0, &closed));
  EXPECT_EQ(FrameHeader, m_sock.GetState());
  PeerSend(header.substr(10));
  ASSERT_TRUE(m_sock.PumpReceive(1, 0, &closed));
  // With no data announced, the complete header alone makes the frame ready.
  ASSERT_TRUE(m_sock.IsFrameReady());
  int command = -1;
  DWORD peer = 0;
  char buffer[8];
  // 0 is the length of the data here, not a failure.
  EXPECT_EQ(0, m_sock.RecvFrame(&command, buffer, sizeof(buffer), &peer));
  EXPECT_EQ(1, command);
  EXPECT_EQ(3u, peer);
  // Taking the frame makes the endpoint ready for the next header.
  EXPECT_EQ(FrameHeader, m_sock.GetState());
}

TEST_F(SockZTest, FrameTakenInPieces) {
  PeerSend(Frame(1, std::string(250, 'z')));
  int closed = FALSE;
  ASSERT_TRUE(Pump(&closed));
  ASSERT_TRUE(m_sock.IsFrameReady());
  char buffer[100];
  int command = -1;
  EXPECT_EQ(100, m_sock.RecvFrame(&command, buffer, 100, nullptr));
  EXPECT_EQ(100, m_sock.RecvFrame(&command, buffer, 100, nullptr));
  // 200 of the 250 bytes are taken. The frame stays ready until its last byte is out, and no new
  // one may be received before that.
  EXPECT_TRUE(m_sock.IsFrameReady());
  EXPECT_EQ(50, m_sock.RecvFrame(&command, buffer, 100, nullptr));
  EXPECT_EQ(FrameHeader, m_sock.GetState());
  // Counts the data without the 24 header bytes.
  EXPECT_EQ(250u, m_sock.GetDataBytesReceived());
}

TEST_F(SockZTest, LargestPayloadIsAcceptedOneMoreIsNot) {
  // 0x46666 is 288358, the largest data size of 262144 plus a tenth, rounded down. Only the header
  // is sent, so the endpoint goes on to wait for the payload.
  PeerSend(Header(1, 0x40000, 0x46666, 1));
  int closed = FALSE;
  EXPECT_TRUE(m_sock.PumpReceive(1, 0, &closed));
  EXPECT_EQ(FrameDatas, m_sock.GetState());
  // Drops the half-received frame, whose payload will never come.
  m_sock.InitRecvFrame();
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  // A new endpoint, so the header one byte over the limit meets no state from the one before.
  CSockZ other(pair[0], "other");
  std::string header = Header(1, 0x40000, 0x46667, 1);
  ASSERT_EQ(24, write(pair[1], header.data(), header.size()));
  EXPECT_FALSE(other.PumpReceive(1, 0, &closed));
  EXPECT_EQ("header frame size overflow", other.GetLastError());
  close(pair[1]);
}

TEST(SockZHeaderTest, ContradictoryHeadersAreRefused) {
  struct Case {
    DWORD compressed, inflated, payload;
  } cases[] = {
      {2, 10, 10},                         // flag neither 0 nor 1
      {0, 10, 20},                         // uncompressed, sizes differ
      {0, 0x40001, 0x40001},               // more data than a frame holds
      {1, 0x40001, 100},     {1, 100, 0},  // data announced, no payload
      {1, 0, 100},                         // payload announced, no data
  };
  // Each header gets an endpoint of its own, so that one refusal cannot cause the next.
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    CSockZ sock(pair[0], "check");
    std::string header = Header(c.compressed, c.inflated, c.payload, 1);
    ASSERT_EQ(24, write(pair[1], header.data(), header.size()));
    int closed = FALSE;
    EXPECT_FALSE(sock.PumpReceive(1, 0, &closed)) << c.compressed << " " << c.inflated << " " << c.payload;
    // A refused header must not leave a frame that RecvFrame would hand out.
    EXPECT_NE(FrameReady, sock.GetState());
    close(pair[1]);
  }
}

TEST_F(SockZTest, PayloadInflatingPastItsAnnouncedSizeIsRefused) {
  std::string data(5000, 'q');
  // compressBound gives the room needed in the worst case; the resize below cuts the text to what
  // was really used, as that size goes into the header.
  std::string packed(compressBound(data.size()), '\0');
  uLongf length = packed.size();
  ASSERT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                           reinterpret_cast<const Bytef*>(data.data()), data.size()));
  packed.resize(length);
  // Announces 1000 bytes for data that inflates to 5000. Inflating has to stop at the announced
  // size, and the sequence number 77 comes back in the error text.
  PeerSend(Header(1, 1000, static_cast<DWORD>(packed.size()), 1, 77) + packed);
  int closed = FALSE;
  EXPECT_FALSE(Pump(&closed));
  EXPECT_EQ("zlib error (seq:77) ZLib:buffer error", m_sock.GetLastError());
}

TEST_F(SockZTest, BytesWhileAFrameWaitsAndCloseWhileReady) {
  // The x stands for the start of another frame, sent before the first one is taken.
  PeerSend(Frame(1, "ok") + "x");
  int closed = FALSE;
  ASSERT_TRUE(Pump(&closed));
  ASSERT_TRUE(m_sock.IsFrameReady());
  // A waiting frame has to be taken with RecvFrame before more bytes are received; bytes that
  // arrive earlier are an error, so they do not overwrite it.
  EXPECT_FALSE(m_sock.PumpReceive(1, 0, &closed));
  EXPECT_EQ("recv buffer already filled, overflowing datas...", m_sock.GetLastError());
  shutdown(m_peer, SHUT_WR);
  // The end of the stream is not an overflow: the same call succeeds and sets closed, although the
  // frame still waits.
  EXPECT_TRUE(m_sock.PumpReceive(1, 0, &closed));
  EXPECT_TRUE(closed);
}

TEST_F(SockZTest, WaitAckTexts) {
  // 15 letters and the NUL, which does not show in the error text.
  PeerSend(Frame(0, std::string("no such printer", 16)));
  EXPECT_FALSE(m_sock.WaitAck(2, 0));
  EXPECT_EQ("Ack KO (no such printer)", m_sock.GetLastError());
  PeerSend(Frame(0, std::string(600, 'k')));
  EXPECT_FALSE(m_sock.WaitAck(2, 0));
  // The refusal text is cut at 511 characters, here from 600 sent without a NUL.
  EXPECT_EQ("Ack KO (" + CString('k', 511) + ")", m_sock.GetLastError());
  // The 89 characters that were cut off are dropped with the frame; left in place they would block
  // the acknowledgement that follows.
  EXPECT_EQ(FrameHeader, m_sock.GetState());
  PeerSend(Frame(1, ""));
  EXPECT_TRUE(m_sock.WaitAck(2, 0));
}

TEST_F(SockZTest, WaitFrameTimesOutAndClosesOrSeesTheClose) {
  int closed = FALSE;
  EXPECT_FALSE(m_sock.WaitFrame(0, 200, &closed));
  EXPECT_EQ("wait for receive timed out", m_sock.GetLastError());
  // The time-out also closes the socket, so a reply that comes too late cannot be read as the
  // answer to another request.
  EXPECT_FALSE(m_sock.IsOpen());
}

TEST_F(SockZTest, PeerCloseEndsTheWait) {
  shutdown(m_peer, SHUT_WR);
  int closed = FALSE;
  // The close ends the wait at once and is not a failure: the result is TRUE, so callers have to
  // look at closed as well.
  EXPECT_TRUE(m_sock.WaitFrame(20, 0, &closed));
  EXPECT_TRUE(closed);
  char buffer[64];
  int size = sizeof(buffer);
  // Closed text for the printers list; the previous text for the version.
  EXPECT_FALSE(m_sock.RequestPrintersList(buffer, &size));
  EXPECT_EQ("Connection closed by remote host", m_sock.GetLastError());
}

TEST_F(SockZTest, RequestPayloads) {
  struct Case {
    std::function<BOOL(CSockZ&)> call;
    int command;
    std::string payload;
  } cases[] = {
      {[](CSockZ& s) { return s.MoveRemoteFile("a.txt", "b.txt"); }, 17, "a.txt|b.txt"},
      {[](CSockZ& s) { return s.OpenWinPrinter("ann", "HP"); }, 30, "HP|ann"},
      {[](CSockZ& s) { return s.OpenNetPrinter("10.0.0.9", "9100"); }, 40, "10.0.0.9:9100"},
      {[](CSockZ& s) { return s.RequestPDFPrint("ann", "%W%\\ann-a.pdf", "PDF", 2); }, 90, "%W%\\ann-a.pdf*PDF*2*ann"},
      {[](CSockZ& s) { return s.CloseRemoteFile(); }, 12, ""},
  };
  for (const Case& c : cases) {
    // The answer is queued before the request is made, since the call waits for it in this same
    // thread.
    PeerSend(Frame(1, std::string("ok", 3)));
    EXPECT_TRUE(c.call(m_sock)) << c.payload;
    std::string payload;
    SockZHeader header = PeerReadFrame(payload);
    EXPECT_EQ(c.command, header.command);
    EXPECT_EQ(0u, header.compressed);
    // A text request ends with its NUL, so HP|ann travels as 7 bytes; a request without text has
    // no payload at all, not a lone NUL.
    EXPECT_EQ(c.payload.empty() ? std::string() : c.payload + '\0', payload);
  }
}

TEST_F(SockZTest, DataRequestPayloadsAndReplies) {
  char buffer[256];
  int size = sizeof(buffer);
  PeerSend(Frame(1, std::string("5|ok", 5)));
  ASSERT_TRUE(m_sock.RequestExecuteCommand("ls -l", "/tmp", 1, 0x10005, buffer, &size));
  // size goes in as the buffer's capacity and comes back as the length received, here 4 characters
  // and the NUL.
  EXPECT_EQ(5, size);
  std::string payload;
  EXPECT_EQ(70, PeerReadFrame(payload).command);
  // Of 0x10005 only the low 16 bits are sent, which gives 5.
  EXPECT_EQ(std::string("ls -l|/tmp|1|5|", 16), payload);

  // The call before left 5 here, so the capacity has to be set again.
  size = sizeof(buffer);
  PeerSend(Frame(0, std::string("gone", 5)));
  EXPECT_FALSE(m_sock.RequestDeleteArchivedFile("S-1", 12, buffer, &size));
  EXPECT_EQ("Unable to delete user's archived file '12' (gone)", m_sock.GetLastError());
  EXPECT_EQ(54, PeerReadFrame(payload).command);
  EXPECT_EQ(std::string("S-1|12", 7), payload);

  size = sizeof(buffer);
  PeerSend(Frame(0, std::string("busy", 5)));
  EXPECT_FALSE(m_sock.RequestPrintersList(buffer, &size));
  // The printers list drops the peer's reason, while the deletion above puts it into its own
  // sentence.
  EXPECT_EQ("Ack KO", m_sock.GetLastError());
}

TEST_F(SockZTest, TextThatDoesNotFitItsCapacityIsRefused) {
  // 300 + 220 characters, the separator and the NUL make 522, one more than the request has room
  // for.
  CString source('s', 300), destination('d', 220);
  EXPECT_FALSE(m_sock.CopyRemoteFile(source, destination));
  EXPECT_EQ("request text too long (522 bytes, at most 521)", m_sock.GetLastError());
  // The text is refused whole, not cut: a shortened path could name another file.
  EXPECT_EQ(0u, m_sock.GetBytesSent());
  EXPECT_FALSE(m_sock.CopyFile(source, destination));
}

TEST_F(SockZTest, ReplyParsing) {
  CString version = "old", date = "old date", computer = "old host";
  int upTime = 5;
  // The reply has only the first of four fields. The missing texts leave the caller's values
  // alone, while the missing number becomes 0.
  PeerSend(Frame(1, std::string("7.1", 4)));
  ASSERT_TRUE(m_sock.GetVersion(version, date, computer, upTime));
  EXPECT_EQ("7.1", version);
  EXPECT_EQ("old date", date);
  EXPECT_EQ("old host", computer);
  EXPECT_EQ(0, upTime);

  int registerId = 0;
  CString lastLogin;
  CStringArray devices;
  // An entry from before, which the call has to remove.
  devices.Add("stale");
  // Devices end with ##. The four signs in a row enclose an empty entry, which is skipped, and the
  // last pair adds none, so two devices remain.
  PeerSend(Frame(1, std::string("12|2026/01/01 10:00:00|ios:a####android:b##", 44)));
  ASSERT_TRUE(m_sock.RegisterUser("S-1", "ann", "ios", "dev", 0x40C, registerId, lastLogin, devices));
  EXPECT_EQ(12, registerId);
  EXPECT_EQ("2026/01/01 10:00:00", lastLogin);
  ASSERT_EQ(2, devices.GetSize());
  EXPECT_EQ("ios:a", devices[0]);
  EXPECT_EQ("android:b", devices[1]);
  std::string payload;
  // Requests are read in the order they were sent, so the earlier one has to go first.
  PeerReadFrame(payload);  // the version request
  EXPECT_EQ(401, PeerReadFrame(payload).command);
  // The language 0x40C is sent in decimal, as 1036.
  EXPECT_EQ(std::string("S-1|ann|ios|dev|1036", 21), payload);
}

TEST(SockZNamesTest, Tables) {
  EXPECT_STREQ("JSon request", CSockZ::GetCommandName(501));
  EXPECT_STREQ("No command", CSockZ::GetCommandName(-1));
  // A number without a name gets a fixed text, never a null pointer.
  EXPECT_STREQ("Unknown command", CSockZ::GetCommandName(62));
  EXPECT_STREQ("FrameDatas", CSockZ::GetStateName(1));
  EXPECT_STREQ("[Unknown frame status]", CSockZ::GetStateName(3));
  EXPECT_EQ("ZLib:buffer error", CSockZ::GetZlibErrorText(-5));
  // Unlike the command names, an unknown zlib code keeps its number in the text.
  EXPECT_EQ("ZLib error -9", CSockZ::GetZlibErrorText(-9));
  EXPECT_STREQ("Restart", CSockZ::GetExitCodeName(2));
  EXPECT_STREQ("Unknown", CSockZ::GetExitCodeName(7));
  // Case does not matter in the name. An unknown name gives 0, which differs from the codes of
  // both names listed, 1 for Exit and 2 for Restart.
  EXPECT_EQ(1, CSockZ::GetExitCodeFromName("EXIT"));
  EXPECT_EQ(0, CSockZ::GetExitCodeFromName("quit"));
  EXPECT_EQ("Exit|Restart", CSockZ::GetExitCodeNames());
  EXPECT_EQ(0x40000u, CSockZ::GetMaxDataSize());
  EXPECT_EQ(0x46666u, CSockZ::GetMaxPayloadSize());
}

}  // namespace
