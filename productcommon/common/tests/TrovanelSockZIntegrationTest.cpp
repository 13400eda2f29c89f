// The product's endpoint against the independent Python peer that plays the print service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/net/tests/peer/PythonPeer.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/TrovanelSockZ.h"

namespace {

// The base supplies m_sock already connected to the peer, along with the file helpers and the
// record of frames the tests read.
class TrovanelSockZPeerTest : public PythonPeerTest<CTrovanelSockZ> {};

TEST_F(TrovanelSockZPeerTest, ArchiveUploadAndFetch) {
  WriteFile(Path("doc.pdf"), "archived bytes");
  CArchiveFileInfos record;
  record.SID = "S-1-22-1-1000";
  // The call uploads the file as well as asking for its name: the peer's answer fills
  // ArchiveFileName, and FileSize becomes 14, the length of "archived bytes".
  ASSERT_TRUE(m_sock.GetArchiveFileName("ann", Path("doc.pdf").c_str(), record)) << m_sock.GetLastError().GetString();
  EXPECT_EQ("ann-0001.pdf", record.ArchiveFileName);
  EXPECT_EQ(14u, record.FileSize);
  EXPECT_EQ("archived bytes", ReadFileBytes(Path("ann-0001.pdf")));
  std::string saved = ReadFileBytes(Path("request-51.txt"));
  // The record travels as text with its closing NUL, so the expected string needs one too.
  EXPECT_EQ(record.ToText() + CString('\0'), CString(saved));
  EXPECT_EQ(0u, saved.find("SID=S-1-22-1-1000|Owner=nobody|"));

  WriteFile(Path("served.bin"), "from the archive");
  std::filesystem::create_directories(Path("fetched"));
  CString local;
  // The file keeps the name the peer serves it under, inside the folder handed in, and local
  // receives the full path.
  ASSERT_TRUE(m_sock.GetUserArchivedFileFromId("S-1-22-1-1000", 7, Path("fetched").c_str(), local));
  EXPECT_EQ(CString(Path("fetched/served.bin")), local);
  EXPECT_EQ("from the archive", ReadFileBytes(local.str()));
}

TEST_F(TrovanelSockZPeerTest, ConnectTakesTheCompressionLevelSetting) {
  // Without the registry setting the level is -1.
  EXPECT_EQ(-1, m_sock.GetCompressionLevel());
  CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel");
  ASSERT_TRUE(key.Open(TRUE));
  ASSERT_TRUE(key.SetValue("SockZCompressionLevel", DWORD(0)));
  // The setting is read while connecting, so the open link has to be closed and connected again
  // before the level changes.
  m_sock.Close();
  ASSERT_TRUE(m_sock.Connect(CString("127.0.0.1:") + m_peer.Port()));
  EXPECT_EQ(0, m_sock.GetCompressionLevel());
  WriteFile(Path("stored.bin"), RandomishBytes(1000));
  DWORD bytes = 0, wire = 0;
  ASSERT_TRUE(m_sock.PutFile(Path("stored.bin").c_str(), "stored-copy.bin", &bytes, &wire));
  // 1000 bytes go out as a single block. In its frame, element 1 is the plain size and element 2
  // the size sent.
  auto blocks = Frames(SOCKZ_CMD_WRITE_FILE);
  ASSERT_EQ(1u, blocks.size());
  EXPECT_GT(blocks[0][2], blocks[0][1]);  // level 0 stores: the zlib form is larger than the data
}

TEST_F(TrovanelSockZPeerTest, UserPrinterParameterFilesTravelBothWays) {
  std::filesystem::create_directories(Path("params"));
  WriteFile(Path("params/WS01~-~HP~-~PrinterConfig.tvc"), "settings");
  // The folder is handed over as %TROVANEL_TEST_PARAMS%, so both calls below work only if this
  // side expands the variable.
  setenv("TROVANEL_TEST_PARAMS", Path("params").c_str(), 1);
  CString reply;
  ASSERT_TRUE(m_sock.CreateUserPrinter("ann", "WS01", 3, "rdsh1", "HP", "HP PCL", TRUE, FALSE, "TVN001:", 6, TRUE,
                                       "%TROVANEL_TEST_PARAMS%", reply))
      << m_sock.GetLastError().GetString();
  EXPECT_EQ("queued", reply);
  EXPECT_EQ("settings", ReadFileBytes(Path("WS01~-~HP~-~PrinterConfig.tvc")));
  // The text has 91 characters; the length of 92 takes in the closing NUL, which the request
  // carries. The file is named under %TROVANELSVCWORKDIR%, not under the sender's folder.
  EXPECT_EQ(
      std::string("ann|WS01|3|rdsh1|HP|HP PCL|1|TVN001:|%TROVANELSVCWORKDIR%\\WS01~-~HP~-~PrinterConfig.tvc|6|0", 92),
      ReadFileBytes(Path("request-60.txt")));

  WriteFile(Path("p1.tvc"), "one");
  WriteFile(Path("p2.tvc"), "two");
  // Destroying the printer brings the peer's parameter files back. The test does not create the
  // fetched folder itself.
  ASSERT_TRUE(m_sock.DestroyUserPrinter("HP", "WS01", "ann", 10, 0, 1, "%TROVANEL_TEST_PARAMS%/fetched", reply));
  EXPECT_EQ("destroyed", reply);
  EXPECT_EQ("one", ReadFileBytes(Path("params/fetched/p1.tvc")));
  EXPECT_EQ("two", ReadFileBytes(Path("params/fetched/p2.tvc")));
  unsetenv("TROVANEL_TEST_PARAMS");
}

}  // namespace
