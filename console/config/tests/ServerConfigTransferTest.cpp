// The ".tvx" export file and what the transfer does before it reaches a print service (the transfer
// between two running services: service/program/tests/TvxTransferIntegrationTest.cpp).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "commonlibcpp/base/SystemUtils.h"
#include "console/config/ServerConfigFile.h"
#include "console/config/ServerConfigTransfer.h"
#include "platform/FileReplace.h"
#include "platform/WinError.h"
#include "platform/tests/TempRoot.h"

namespace {

// A listening loopback socket that no one accepts from: it tells whether a client connected.
class Listener {
 public:
  Listener() {
    // The socket is non-blocking so that accept returns at once with -1 when no client has
    // connected. A blocking one would hang the test in the expected case.
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 from the initialisation, so the system picks a free one. The getsockname
    // call below reads it back for the server text.
    bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_fd, 4);
    socklen_t length = sizeof(address);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~Listener() { close(m_fd); }
  // The system completes a connection and queues it without an accept, so a client that has
  // connected earlier is still found here. Each call takes one connection from the queue and
  // closes it, so the same client is not reported twice.
  bool Connected() const {
    int client = accept(m_fd, nullptr, nullptr);
    if (client >= 0) close(client);
    return client >= 0;
  }
  const char* Server() const { return m_server.c_str(); }

 private:
  int m_fd = -1;
  std::string m_server;
};

class ServerConfigTransferTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return m_root / name; }
  // The file is truncated on opening, so a test can write the same name again for its next case.
  // The stream closes at the end of the statement.
  void Write(const char* name, const std::string& text) const { std::ofstream(Path(name), std::ios::binary) << text; }

  TempRoot m_root;
};

TEST_F(ServerConfigTransferTest, TheFileCarriesTheFormatAndNoStoredSecret) {
  // The secrets come in several shapes: in clear text, already masked, empty, and in clear text
  // under a lower-case name inside a list. The database name and the version are ordinary members.
  CJSon config("{\"PPArchiveServer\": {\"TrovanelArcDBName\": \"arc\", \"TrovanelArcDBPwdCrypted\": \"clear!\"},"
               " \"PPTrovanelMobileConfig\": {\"TrovanelSvcMobileServerAPNSClientCertificatePassword\": \"********\","
               " \"TrovanelSvcMobileServerGoogleAppAuthorizationId\": \"\"},"
               " \"list\": [{\"trovanelusrpdfpassword\": \"pdf\"}], \"serverVersion\": {\"version\": \"4.7\"}}");
  CJSon file;
  CServerConfigFile::Build(config, file);
  std::string path = Path("export.tvx");
  ASSERT_TRUE(CServerConfigFile::Save(file, path.c_str()));
  struct stat status;
  ASSERT_EQ(0, stat(path.c_str(), &status));
  // The file may be read and written by its owner and by no one else.
  EXPECT_EQ(0600u, status.st_mode & 0777);

  std::string text = ReadFileBytes(path);
  // The text is compared from its first byte, which fixes the order of the members and the tab
  // layout. The comparison stops before the date, which changes with each run.
  EXPECT_TRUE(text.starts_with("{\n\t\"exportVersion\":\t1,\n\t\"exportFrom\":\t\"" + GetLocalComputerName().str() +
                               "\",\n\t\"exportDate\":\t\""))
      << text;
  EXPECT_NE(std::string::npos, text.find("\"serverConfig\":\t{"));
  EXPECT_EQ(std::string::npos, text.find("clear!"));
  EXPECT_EQ(std::string::npos, text.find("\"pdf\""));
  // A masked secret keeps its member and has its value replaced by asterisks.
  EXPECT_NE(std::string::npos, text.find("\"TrovanelArcDBPwdCrypted\":\t\"********\""));
  // An empty secret stays empty, so the file still shows that it was not set.
  EXPECT_NE(std::string::npos, text.find("\"TrovanelSvcMobileServerGoogleAppAuthorizationId\":\t\"\""));
  EXPECT_NE(std::string::npos, text.find("\"TrovanelArcDBName\":\t\"arc\""));
  EXPECT_EQ('}', text.back());  // no NUL, no byte-order mark
  EXPECT_EQ('{', text.front());

  CJSon read;
  ASSERT_TRUE(CServerConfigFile::Load(path.c_str(), read));
  EXPECT_TRUE(CServerConfigFile::Check(read));
  CJSon date(read, "exportDate");
  // The date takes 10 characters, the blank 1 and the time 8.
  EXPECT_EQ(19, read.GetString("exportDate").GetLength());  // "%04d/%02d/%02d %02d:%02d:%02d"
}

// Each is refused with message 384 before any connection is made.
TEST_F(ServerConfigTransferTest, FilesOfAnotherFormatAreRefusedBeforeAnyConnection) {
  struct TCase {
    const char* content;
    const char* shown;  // the [ExportDate,ExportFrom,Version] part of the message
  };
  // The first seven cases break one thing each in an otherwise valid file: the version is 0,
  // negative, too high or absent, the computer name is empty, the date is missing, or the
  // configuration is missing. The version is printed as an unsigned 32-bit number, so -1 appears
  // as 4294967295. In the last four the content is not a single JSON object, and the message shows
  // blank fields with version 0.
  const TCase cases[] = {
      {"{\"exportVersion\": 0, \"exportFrom\": \"H\", \"exportDate\": \"D\", \"serverConfig\": {}}", "D,ExportFrom:H,Version:0"},
      {"{\"exportVersion\": -1, \"exportFrom\": \"H\", \"exportDate\": \"D\", \"serverConfig\": {}}",
       "D,ExportFrom:H,Version:4294967295"},
      {"{\"exportVersion\": 2, \"exportFrom\": \"H\", \"exportDate\": \"D\", \"serverConfig\": {}}", "D,ExportFrom:H,Version:2"},
      {"{\"exportFrom\": \"H\", \"exportDate\": \"D\", \"serverConfig\": {}}", "D,ExportFrom:H,Version:0"},
      {"{\"exportVersion\": 1, \"exportFrom\": \"\", \"exportDate\": \"D\", \"serverConfig\": {}}", "D,ExportFrom:,Version:1"},
      {"{\"exportVersion\": 1, \"exportFrom\": \"H\", \"serverConfig\": {}}", ",ExportFrom:H,Version:1"},
      {"{\"exportVersion\": 1, \"exportFrom\": \"H\", \"exportDate\": \"D\"}", "D,ExportFrom:H,Version:1"},
      {"{\"exportVersion\": 1, \"exportFrom\": \"H\", \"exportDate\": \"D\", \"serverConfig\": {}} trailing", ",ExportFrom:,Version:0"},
      {"[1, 2]", ",ExportFrom:,Version:0"},
      {"not json at all", ",ExportFrom:,Version:0"},
      {"", ",ExportFrom:,Version:0"},
  };
  // One listener serves the whole loop, because each case checks for a connection before the next
  // one starts.
  Listener listener;
  for (const TCase& c : cases) {
    Write("bad.tvx", c.content);
    CString result;
    EXPECT_FALSE(ImportServerConfig(nullptr, 0xFFFF, listener.Server(), Path("bad.tvx").c_str(), FALSE, result));
    EXPECT_EQ("Bad file format for '" + Path("bad.tvx") + "' [ExportDate:" + c.shown + "]", result.str()) << c.content;
    // The message alone would not show that the refusal came before the network was used.
    EXPECT_FALSE(listener.Connected()) << c.content;
  }
  CString result;
  // The file still has the empty content of the last case. A different second argument gives the
  // same refusal in French, so that argument selects the language of the message.
  EXPECT_FALSE(ImportServerConfig(nullptr, 12, listener.Server(), Path("bad.tvx").c_str(), FALSE, result));
  EXPECT_EQ(0, result.Find("Format de fichier incorrect pour '"));
}

TEST_F(ServerConfigTransferTest, UnreadableFilesAndUnreachableServers) {
  CString result;
  // The server cannot be reached either, yet the message is about the file: the import reads it
  // before it connects.
  EXPECT_FALSE(ImportServerConfig(nullptr, 0xFFFF, "127.0.0.1:1", Path("none.tvx").c_str(), FALSE, result));
  // The system's reason is followed by its error code, in decimal and as eight hex digits.
  EXPECT_EQ("Unable to parse import file '" + Path("none.tvx") +
                "' (The system cannot find the file specified. (2/00000002h))",
            result.str());

  // A valid file reaches the connection, which fails.
  Write("good.tvx", "{\"exportVersion\": 1, \"exportFrom\": \"H\", \"exportDate\": \"D\", \"serverConfig\": {}}");
  EXPECT_FALSE(ImportServerConfig(nullptr, 0xFFFF, "127.0.0.1:1", Path("good.tvx").c_str(), FALSE, result));
  EXPECT_EQ(0, result.Find("Unable to connect to '127.0.0.1:1' (")) << result.GetString();
  // The export connects before it creates its file, so a failed connection leaves nothing at the
  // target path.
  EXPECT_FALSE(ExportServerConfig(nullptr, 0xFFFF, "127.0.0.1:1", Path("out.tvx").c_str(), FALSE, -1, result));
  EXPECT_EQ(0, result.Find("Unable to connect to '127.0.0.1:1' (")) << result.GetString();
  EXPECT_EQ("", ReadFileBytes(Path("out.tvx")));  // no file written
}

TEST_F(ServerConfigTransferTest, ReadsAreBounded) {
  Write("big.bin", std::string(100, 'x'));
  std::string bytes;
  // The limit is one byte below the file's size. The call fails with an error code and does not
  // return the first 99 bytes as a success.
  EXPECT_FALSE(ReadFileBounded(Path("big.bin").c_str(), 99, bytes));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
  // The limit is inclusive: a file of exactly 100 bytes is read in full.
  EXPECT_TRUE(ReadFileBounded(Path("big.bin").c_str(), 100, bytes));
  EXPECT_EQ(100u, bytes.size());
  EXPECT_FALSE(ReadFileBounded(m_root.Path().c_str(), 100, bytes));  // a folder is no file
}

}  // namespace
