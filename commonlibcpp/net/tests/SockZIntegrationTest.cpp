// The endpoint against an independent peer in Python that plays the print service.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/net/TrovanelSockZ.h"
#include "platform/tests/TempRoot.h"

extern char** environ;

namespace {

class SockZPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string script = std::string(TROVANEL_SOURCE_DIR) + "/commonlibcpp/net/tests/peer/sockz_peer.py";
    int out[2];
    ASSERT_EQ(0, pipe(out));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string work = m_root.Path();
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), work.data(), nullptr};
    ASSERT_EQ(0, posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ));
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[32] = {};
    ASSERT_TRUE(fgets(line, sizeof(line), lines));
    fclose(lines);
    m_port = line;
    m_port.Trim();
    ASSERT_TRUE(m_sock.Connect(CString("127.0.0.1:") + m_port)) << m_sock.GetLastError().GetString();
    m_sock.SetTimeout(5);
  }
  void TearDown() override {
    m_sock.Close();
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  std::string Path(const char* name) const { return m_root / name; }
  // Lines "command compressed inflated payload" of the frames the peer received.
  std::vector<std::vector<unsigned>> Frames(int command) const {
    std::ifstream log(m_root / "frames.log");
    std::vector<std::vector<unsigned>> frames;
    for (unsigned c, flag, inflated, payload; log >> c >> flag >> inflated >> payload;) {
      if (static_cast<int>(c) == command) frames.push_back({flag, inflated, payload});
    }
    return frames;
  }

  TempRoot m_root;
  pid_t m_pid = -1;
  CString m_port;
  CTrovanelSockZ m_sock;
};

std::string RandomishBytes(size_t size) {
  std::string bytes(size, '\0');
  std::mt19937 random(7);
  // Compressible but not trivial: text-like runs with noise.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>("abcdefgh "[random() % 9] ^ (i % 251 == 0 ? 1 : 0));
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST_F(SockZPeerTest, GetVersionReturnsItsFourValues) {
  CString version, fileDate, computer;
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
  ASSERT_EQ(4u, blocks.size());
  for (const auto& block : blocks) {
    EXPECT_EQ(1u, block[0]);
    EXPECT_EQ(0x40000u, block[1]);
    EXPECT_LT(block[2], block[1]);
  }
  // Requests themselves are never compressed.
  ASSERT_EQ(1u, Frames(SOCKZ_CMD_CREATE_FILE).size());
  EXPECT_EQ(0u, Frames(SOCKZ_CMD_CREATE_FILE)[0][0]);
}

TEST_F(SockZPeerTest, GetFileRoundTripsAndAnEmptyFile) {
  std::string data = RandomishBytes(600000);
  WriteFile(Path("served.bin"), data);
  WriteFile(Path("empty.bin"), "");
  DWORD bytes = 0, wire = 0;
  ASSERT_TRUE(m_sock.GetFile(Path("copy.bin").c_str(), "served.bin", &bytes, &wire));
  EXPECT_EQ(data.size(), bytes);
  EXPECT_EQ(data, ReadFileBytes(Path("copy.bin")));
  ASSERT_TRUE(m_sock.GetFile(Path("copy-empty.bin").c_str(), "empty.bin", &bytes, &wire));
  EXPECT_EQ(0u, bytes);
  EXPECT_TRUE(std::ifstream(Path("copy-empty.bin")).good());
}

TEST_F(SockZPeerTest, RefusedReadEndsGetFileAndRemovesThePartialFile) {
  WriteFile(Path("data.bin"), RandomishBytes(1000));
  DWORD bytes = 0, wire = 0;
  EXPECT_FALSE(m_sock.GetFile(Path("partial.bin").c_str(), "kodata.bin", &bytes, &wire));
  EXPECT_EQ("Ack KO (disk error while reading)", m_sock.GetLastError());
  EXPECT_FALSE(std::ifstream(Path("partial.bin")).good());
  // The remote file was still closed and the connection stays usable.
  EXPECT_EQ(1u, Frames(SOCKZ_CMD_CLOSE_FILE).size());
  CString version, date, computer;
  int upTime = 0;
  EXPECT_TRUE(m_sock.GetVersion(version, date, computer, upTime));
}

TEST_F(SockZPeerTest, KoAnswerGivesAckKoText) {
  WriteFile(Path("local.txt"), "x");
  DWORD bytes = 0, wire = 0;
  EXPECT_FALSE(m_sock.PutFile(Path("local.txt").c_str(), "refused.txt", &bytes, &wire));
  EXPECT_EQ("Ack KO (access denied to refused.txt)", m_sock.GetLastError());
  EXPECT_FALSE(m_sock.SetUserName("ann"));
  EXPECT_EQ("SetUserName: error (Error while processing SetUserName (user ann unknown)).", m_sock.GetLastError());
}

TEST_F(SockZPeerTest, OversizedHeaderIsRefused) {
  CString name;
  EXPECT_FALSE(m_sock.GetUserName(name));
  EXPECT_EQ("header frame size overflow", m_sock.GetLastError());
}

TEST_F(SockZPeerTest, LateReplyIsNeverTakenForTheNextAnswer) {
  m_sock.SetTimeout(1);
  CPrinterArray printers;
  EXPECT_FALSE(m_sock.GetPrintersList(printers));
  EXPECT_EQ("wait for receive timed out", m_sock.GetLastError());
  EXPECT_FALSE(m_sock.IsOpen());
  CString version, date, computer;
  int upTime = 0;
  EXPECT_FALSE(m_sock.GetVersion(version, date, computer, upTime));
  EXPECT_EQ("", version);
}

}  // namespace

namespace {

TEST_F(SockZPeerTest, PdfPrintUploadsToTheWorkFolderAndQueuesTheJob) {
  WriteFile(Path("a.pdf"), "%PDF-1.4 test");
  DWORD bytes = 0;
  ASSERT_TRUE(m_sock.PDFPrintFile("ann", Path("a.pdf").c_str(), "Office PDF", 2, &bytes))
      << m_sock.GetLastError().GetString();
  EXPECT_EQ(13u, bytes);
  EXPECT_EQ("%PDF-1.4 test", ReadFileBytes(Path("ann-a.pdf")));
  EXPECT_EQ(std::string("%TROVANELSVCWORKDIR%\\ann-a.pdf*Office PDF*2*ann", 48), ReadFileBytes(Path("request-90.txt")));
}

TEST_F(SockZPeerTest, ArchiveUploadAndFetch) {
  WriteFile(Path("doc.pdf"), "archived bytes");
  CArchiveFileInfos record;
  record.SID = "S-1-22-1-1000";
  ASSERT_TRUE(m_sock.GetArchiveFileName("ann", Path("doc.pdf").c_str(), record)) << m_sock.GetLastError().GetString();
  EXPECT_EQ("ann-0001.pdf", record.ArchiveFileName);
  EXPECT_EQ(14u, record.FileSize);
  EXPECT_EQ("archived bytes", ReadFileBytes(Path("ann-0001.pdf")));
  std::string saved = ReadFileBytes(Path("request-51.txt"));
  EXPECT_EQ(record.ToText() + CString('\0'), CString(saved));
  EXPECT_EQ(0u, saved.find("SID=S-1-22-1-1000|Owner=nobody|"));

  WriteFile(Path("served.bin"), "from the archive");
  std::filesystem::create_directories(Path("fetched"));
  CString local;
  ASSERT_TRUE(m_sock.GetUserArchivedFileFromId("S-1-22-1-1000", 7, Path("fetched").c_str(), local));
  EXPECT_EQ(CString(Path("fetched/served.bin")), local);
  EXPECT_EQ("from the archive", ReadFileBytes(local.str()));
}

}  // namespace

namespace {

TEST_F(SockZPeerTest, ConnectTakesTheCompressionLevelSetting) {
  EXPECT_EQ(-1, m_sock.GetCompressionLevel());
  CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel");
  ASSERT_TRUE(key.Open(TRUE));
  ASSERT_TRUE(key.SetValue("SockZCompressionLevel", DWORD(0)));
  m_sock.Close();
  ASSERT_TRUE(m_sock.Connect(CString("127.0.0.1:") + m_port));
  EXPECT_EQ(0, m_sock.GetCompressionLevel());
  WriteFile(Path("stored.bin"), RandomishBytes(1000));
  DWORD bytes = 0, wire = 0;
  ASSERT_TRUE(m_sock.PutFile(Path("stored.bin").c_str(), "stored-copy.bin", &bytes, &wire));
  auto blocks = Frames(SOCKZ_CMD_WRITE_FILE);
  ASSERT_EQ(1u, blocks.size());
  EXPECT_GT(blocks[0][2], blocks[0][1]);  // level 0 stores: the zlib form is larger than the data
}

}  // namespace

namespace {

TEST_F(SockZPeerTest, UserPrinterParameterFilesTravelBothWays) {
  std::filesystem::create_directories(Path("params"));
  WriteFile(Path("params/WS01~-~HP~-~PrinterConfig.tvc"), "settings");
  setenv("TROVANEL_TEST_PARAMS", Path("params").c_str(), 1);
  CString reply;
  ASSERT_TRUE(m_sock.CreateUserPrinter("ann", "WS01", 3, "rdsh1", "HP", "HP PCL", TRUE, FALSE, "TVN001:", 6, TRUE,
                                       "%TROVANEL_TEST_PARAMS%", reply))
      << m_sock.GetLastError().GetString();
  EXPECT_EQ("queued", reply);
  EXPECT_EQ("settings", ReadFileBytes(Path("WS01~-~HP~-~PrinterConfig.tvc")));
  EXPECT_EQ(std::string("ann|WS01|3|rdsh1|HP|HP PCL|1|TVN001:|%TROVANELSVCWORKDIR%\\WS01~-~HP~-~PrinterConfig.tvc|6|0",
                        92),
            ReadFileBytes(Path("request-60.txt")));

  WriteFile(Path("p1.tvc"), "one");
  WriteFile(Path("p2.tvc"), "two");
  ASSERT_TRUE(m_sock.DestroyUserPrinter("HP", "WS01", "ann", 10, 0, 1, "%TROVANEL_TEST_PARAMS%/fetched", reply));
  EXPECT_EQ("destroyed", reply);
  EXPECT_EQ("one", ReadFileBytes(Path("params/fetched/p1.tvc")));
  EXPECT_EQ("two", ReadFileBytes(Path("params/fetched/p2.tvc")));
  unsetenv("TROVANEL_TEST_PARAMS");
}

}  // namespace
