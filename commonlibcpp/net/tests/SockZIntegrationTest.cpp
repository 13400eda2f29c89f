// The endpoint against an independent peer in Python that plays the print service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commonlibcpp/net/SockZ.h"
#include "commonlibcpp/net/tests/peer/PythonPeer.h"
#include "platform/tests/TempRoot.h"

namespace {

// m_sock, Path and Frames come from the fixture. Frames(command) lists the frames of that command
// in the order they were sent, each as header numbers: index 0 is the compressed flag, 1 the plain
// size, 2 the size on the wire.
class SockZPeerTest : public PythonPeerTest<CSockZ> {};

TEST_F(SockZPeerTest, GetVersionReturnsItsFourValues) {
  CString version, fileDate, computer;
  // Starts at a value the reply does not hold, so 86400 below can only come from the peer.
  int upTime = -1;
  ASSERT_TRUE(m_sock.GetVersion(version, fileDate, computer, upTime)) << m_sock.GetLastError().GetString();
  EXPECT_EQ("5.4.3.2", version);
  EXPECT_EQ("2026/11/30 10:20:30", fileDate);
  EXPECT_EQ("PEERHOST", computer);
  EXPECT_EQ(86400, upTime);
}

TEST_F(SockZPeerTest, PutFileOfOneMebibyteTravelsInCompressedBlocks) {
  std::string data = RandomishBytes(1 << 20);
  WriteFile(Path("local.bin"), data);
  DWORD bytes = 0, wire = 0;
  ASSERT_TRUE(m_sock.PutFile(Path("local.bin").c_str(), "C:\\Spool\\remote.bin", &bytes, &wire))
      << m_sock.GetLastError().GetString();
  EXPECT_EQ(1u << 20, bytes);
  EXPECT_LT(wire, bytes);
  EXPECT_EQ(data, ReadFileBytes(Path("remote.bin")));
  auto blocks = Frames(SOCKZ_CMD_WRITE_FILE);
  // 1 << 20 is 1048576 bytes, exactly four blocks of 0x40000 (262144), so neither a short nor an
  // empty block may follow.
  ASSERT_EQ(4u, blocks.size());
  for (const auto& block : blocks) {
    EXPECT_EQ(1u, block[0]);
    EXPECT_EQ(0x40000u, block[1]);
    EXPECT_LT(block[2], block[1]);
  }
  // Requests themselves are never compressed.
  ASSERT_EQ(1u, Frames(SOCKZ_CMD_CREATE_FILE).size());
  // The first index picks the frame, the second its compressed flag.
  EXPECT_EQ(0u, Frames(SOCKZ_CMD_CREATE_FILE)[0][0]);
}

// Blocks are compressed four at a time: six blocks (a full batch, then two, the last one short) keep
// their order and sizes, plain and compressed.
TEST_F(SockZPeerTest, PutFileKeepsTheOrderOfBlocksAcrossBatches) {
  // 5 * 262144 + 100 = 1310820 bytes: five full blocks and one of 100.
  std::string data = RandomishBytes(5 * 0x40000 + 100);
  WriteFile(Path("odd.bin"), data);
  // The compressed pass has to come first: the checks after the loop expect frames 0 to 5 packed
  // and 6 to 11 plain.
  for (BOOL plain : {FALSE, TRUE}) {
    m_sock.SetNoCompression(plain);
    DWORD bytes = 0, wire = 0;
    ASSERT_TRUE(m_sock.PutFile(Path("odd.bin").c_str(), plain ? "plain.bin" : "packed.bin", &bytes, &wire))
        << m_sock.GetLastError().GetString();
    EXPECT_EQ(data.size(), bytes);
    EXPECT_EQ(data, ReadFileBytes(Path(plain ? "plain.bin" : "packed.bin")));
  }
  auto blocks = Frames(SOCKZ_CMD_WRITE_FILE);
  // Frames holds both transfers, six blocks each.
  ASSERT_EQ(12u, blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(i < 6 ? 1u : 0u, blocks[i][0]) << i;
    // i = 5 and i = 11 are the short last blocks of their files: both leave 5 when divided by 6.
    EXPECT_EQ(i % 6 < 5 ? 0x40000u : 100u, blocks[i][1]) << i;
  }
}

TEST_F(SockZPeerTest, GetFileRoundTripsAndAnEmptyFile) {
  // 600000 is 2 * 262144 + 75712, too much for one frame, so the copy has to be joined from
  // several.
  std::string data = RandomishBytes(600000);
  WriteFile(Path("served.bin"), data);
  WriteFile(Path("empty.bin"), "");
  DWORD bytes = 0, wire = 0;
  ASSERT_TRUE(m_sock.GetFile(Path("copy.bin").c_str(), "served.bin", &bytes, &wire));
  EXPECT_EQ(data.size(), bytes);
  EXPECT_EQ(data, ReadFileBytes(Path("copy.bin")));
  ASSERT_TRUE(m_sock.GetFile(Path("copy-empty.bin").c_str(), "empty.bin", &bytes, &wire));
  // bytes still held 600000 from the first transfer, so 0 shows that each call counts afresh.
  EXPECT_EQ(0u, bytes);
  EXPECT_TRUE(std::ifstream(Path("copy-empty.bin")).good());
}

TEST_F(SockZPeerTest, RefusedReadEndsGetFileAndRemovesThePartialFile) {
  WriteFile(Path("data.bin"), RandomishBytes(1000));
  DWORD bytes = 0, wire = 0;
  // The refusal comes at the read, after the remote file was opened, so GetFile has both a remote
  // file to close and a local one to remove.
  EXPECT_FALSE(m_sock.GetFile(Path("partial.bin").c_str(), "kodata.bin", &bytes, &wire));
  EXPECT_EQ("Ack KO (disk error while reading)", m_sock.GetLastError());
  EXPECT_FALSE(std::ifstream(Path("partial.bin")).good());
  // The remote file was still closed and the connection stays usable.
  EXPECT_EQ(1u, Frames(SOCKZ_CMD_CLOSE_FILE).size());
  CString version, date, computer;
  int upTime = 0;
  // A reply left unread by the failed transfer would be taken here as the answer to GetVersion.
  EXPECT_TRUE(m_sock.GetVersion(version, date, computer, upTime));
}

// A peer whose file never ends fills no disk and holds no caller: the bytes and the time are bounded.
TEST_F(SockZPeerTest, GetFileStopsAtItsBoundAndRemovesThePartialFile) {
  struct Case {
    const char* remote;
    SockZFileBound bound;
    const char* error;
  };
  // Each case sets one limit and leaves the other at 0, which does not act as a limit: the error
  // names the one that was set.
  const Case cases[] = {
      {"endless.bin", {1000000, 0}, "the remote file is larger than 1000000 bytes"},
      {"slowendless.bin", {0, 1}, "the transfer took more than 1 seconds"},
  };
  for (const Case& c : cases) {
    DWORD bytes = 0, wire = 0;
    EXPECT_FALSE(m_sock.GetFile(Path("partial.bin").c_str(), c.remote, &bytes, &wire, c.bound)) << c.remote;
    EXPECT_EQ(c.error, m_sock.GetLastError()) << c.remote;
    EXPECT_FALSE(std::ifstream(Path("partial.bin")).good()) << c.remote;
    if (c.bound.maxBytes) {
      // Full frames would give 786432 bytes after three and 1048576 after four, so the frame that
      // crosses the bound must not be counted whole.
      EXPECT_LE(bytes, c.bound.maxBytes);
    }
  }
  // One close for each case. The count is taken before the next transfer, which closes a file of
  // its own.
  EXPECT_EQ(2u, Frames(SOCKZ_CMD_CLOSE_FILE).size());
  // A file within its bound comes whole.
  std::string data = RandomishBytes(600000);
  WriteFile(Path("served.bin"), data);
  DWORD bytes = 0, wire = 0;
  // The bound equals the file's size: reaching it is allowed, only passing it ends the transfer.
  ASSERT_TRUE(m_sock.GetFile(Path("copy.bin").c_str(), "served.bin", &bytes, &wire, {600000, 60}));
  EXPECT_EQ(data, ReadFileBytes(Path("copy.bin")));
}

TEST_F(SockZPeerTest, KoAnswerGivesAckKoText) {
  WriteFile(Path("local.txt"), "x");
  DWORD bytes = 0, wire = 0;
  EXPECT_FALSE(m_sock.PutFile(Path("local.txt").c_str(), "refused.txt", &bytes, &wire));
  EXPECT_EQ("Ack KO (access denied to refused.txt)", m_sock.GetLastError());
  EXPECT_FALSE(m_sock.SetUserName("ann"));
  // Unlike PutFile, SetUserName puts its own name and sentence around the peer's text.
  EXPECT_EQ("SetUserName: error (Error while processing SetUserName (user ann unknown)).", m_sock.GetLastError());
}

TEST_F(SockZPeerTest, OversizedHeaderIsRefused) {
  CString name;
  EXPECT_FALSE(m_sock.GetUserName(name));
  EXPECT_EQ("header frame size overflow", m_sock.GetLastError());
}

TEST_F(SockZPeerTest, LateReplyIsNeverTakenForTheNextAnswer) {
  m_sock.SetTimeout(1);
  char buffer[64];
  int size = sizeof(buffer);
  EXPECT_FALSE(m_sock.RequestPrintersList(buffer, &size));
  EXPECT_EQ("wait for receive timed out", m_sock.GetLastError());
  // The time-out closes the socket. Were it left open, the late printers list could be read as the
  // answer to the GetVersion below.
  EXPECT_FALSE(m_sock.IsOpen());
  CString version, date, computer;
  int upTime = 0;
  EXPECT_FALSE(m_sock.GetVersion(version, date, computer, upTime));
  EXPECT_EQ("", version);
}

TEST_F(SockZPeerTest, PdfPrintUploadsToTheWorkFolderAndQueuesTheJob) {
  WriteFile(Path("a.pdf"), "%PDF-1.4 test");
  DWORD bytes = 0;
  ASSERT_TRUE(m_sock.PDFPrintFile("ann", Path("a.pdf").c_str(), "Office PDF", 2, &bytes))
      << m_sock.GetLastError().GetString();
  EXPECT_EQ(13u, bytes);
  // The remote name is the user, a hyphen and the file's name without its local folder.
  EXPECT_EQ("%PDF-1.4 test", ReadFileBytes(Path("ann-a.pdf")));
  // The explicit length keeps the closing NUL: 47 characters and the NUL make 48. The work folder
  // travels as a variable name, not as a path.
  EXPECT_EQ(std::string("%TROVANELSVCWORKDIR%\\ann-a.pdf*Office PDF*2*ann", 48), ReadFileBytes(Path("request-90.txt")));
}

}  // namespace
