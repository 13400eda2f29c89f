// The JSON administration requests against a peer played on a socket pair.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "commonlibcpp/log/FileAppender.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/TrovanelSockZ.h"
#include "commonlibcpp/net/tests/SockZPeer.h"
#include "platform/tests/TempRoot.h"

namespace {

class SockZJsonTest : public ::testing::Test {
 protected:
  void SetUp() override { AttachToPeer(m_sock, "json", &m_peer); }
  void TearDown() override { close(m_peer); }
  // Queues the peer's reply before the request is made (the socket pair holds it).
  void Reply(int command, const std::string& text) {
    std::string data = text + '\0';
    SockZHeader header;
    header.inflated = header.payload = static_cast<DWORD>(data.size());
    header.command = command;
    std::string frame = HeaderBytes(header) + data;
    ASSERT_EQ(ssize_t(frame.size()), write(m_peer, frame.data(), frame.size()));
  }
  // The data of the request frame the endpoint sent, inflated when compressed.
  std::string Request() {
    std::string payload;
    SockZHeader header = ReadPeerFrame(m_peer, payload);
    EXPECT_EQ(SOCKZ_CMD_JSON, header.command);
    if (!header.compressed) return payload;
    std::string data(header.inflated, '\0');
    uLongf length = data.size();
    EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(data.data()), &length,
                               reinterpret_cast<const Bytef*>(payload.data()), payload.size()));
    return data;
  }

  TempRoot m_root;
  CTrovanelSockZ m_sock;
  int m_peer = -1;
};

TEST_F(SockZJsonTest, RegistryWriteSendsTheFormattedTextAndItsNul) {
  Reply(1, "{\"result\":true}");
  ASSERT_TRUE(m_sock.SetRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", "MaxJobs", 0xF003F,
                                      DWORD(4294967295u)));
  EXPECT_EQ(ReadFileBytes(TROVANEL_TESTDATA_DIR "/sockz/setRegistryValue.golden"), Request());
}

TEST_F(SockZJsonTest, RegistryReadsTypedValues) {
  Reply(1, "{\"result\":true}");
  DWORD number = 7;
  ASSERT_TRUE(m_sock.GetRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", "MaxJobs", 0x20019, number));
  EXPECT_EQ(0u, number);  // no "value": an empty text
  std::string request = Request();
  EXPECT_NE(std::string::npos, request.find("\"valueType\":\t4,"));
  EXPECT_NE(std::string::npos, request.find("\"desiredAccess\":\t131097\n"));
  Reply(1, "{\"result\":true,\"value\":\"-5\"}");
  int signedValue = 0;
  ASSERT_TRUE(m_sock.GetRegistryValue(HKEY_LOCAL_MACHINE, "Software", "Level", 0x20019, signedValue));
  EXPECT_EQ(-5, signedValue);
  Request();
  Reply(0, "denied");
  CString text = "unchanged";
  EXPECT_FALSE(m_sock.GetRegistryValue(HKEY_LOCAL_MACHINE, "Software", "Name", 0x20019, text));
  EXPECT_EQ("unchanged", text);
  EXPECT_EQ("Error while processing JSon command (denied)", m_sock.GetLastError());
}

TEST_F(SockZJsonTest, RefusalsAndBadReplies) {
  Reply(1, "{\"result\":false,\"msg\":\"port in use: 100%\"}");
  EXPECT_FALSE(m_sock.DeletePort("TVN001:"));
  EXPECT_EQ("port in use: 100%", m_sock.GetLastError());
  Reply(1, "not json");
  EXPECT_FALSE(m_sock.DeletePort("TVN001:"));
  EXPECT_EQ("", m_sock.GetLastError());
  Reply(1, "{\"result\":true,\"exist\":1}");
  BOOL exists = TRUE;
  EXPECT_TRUE(m_sock.IsPortExist("TVN001:", exists));
  EXPECT_FALSE(exists);
}

TEST_F(SockZJsonTest, PortsAndPortConfig) {
  Reply(1,
        "{\"result\":true,\"ports\":[{\"PortName\":\"TVN001:\",\"PortType\":6,\"Archived\":true,"
        "\"RemoteHost\":\"h1\",\"DynamicHosting\":true}]}");
  CPortArray ports;
  ports.Add(TPort());
  ports.Add(TPort());
  ASSERT_TRUE(m_sock.EnumPorts(ports, "Trovanel Monitor"));
  ASSERT_EQ(1, ports.GetSize());
  EXPECT_EQ("TVN001:", ports[0].PortName);
  EXPECT_EQ(6, ports[0].PortType);
  EXPECT_TRUE(ports[0].Archived);
  EXPECT_TRUE(ports[0].DynamicHosting);
  Reply(1, "{\"result\":true,\"ports\":[]}");
  ASSERT_TRUE(m_sock.EnumPorts(ports, "Trovanel Monitor"));
  EXPECT_EQ(0, ports.GetSize());

  Reply(1,
        "{\"result\":true,\"PortType\":4,\"RemoteHost\":\"fixed\",\"DynamicHosting\":true,"
        "\"DynamicHostsList\":\"a;b\",\"MaxBandwidth\":512,\"Leased\":true}");
  CPortConfig config;
  config.PortName = "keep";
  ASSERT_TRUE(m_sock.GetPortConfig("TVN002:", config, "Trovanel Monitor"));
  EXPECT_EQ("a;b", config.RemoteHost);
  EXPECT_EQ(512, config.MaxBandwidth);
  EXPECT_TRUE(config.Leased);
  EXPECT_EQ("keep", config.PortName);
}

TEST_F(SockZJsonTest, PrinterRequestsCarryThePrinterMembers) {
  Reply(1, "{\"result\":true}");
  CString name = "HP 4";
  ASSERT_TRUE(m_sock.AddPrinter(name, "local", "10.0.0.9", "TVN001:", "HP PCL", nullptr, TRUE, FALSE, "B12", "c"));
  std::string request = Request();
  EXPECT_EQ(0u, request.find("{\n\t\"command\":\t\"addPrinter\",\n\t\"PrinterName\":\t\"HP 4\",\n\t\"Comment\":\t\"c\""));
  EXPECT_NE(std::string::npos, request.find("\"PortType\":\t999,\n\t\"PortTypeStr\":\t\"[Unknown port type]\""));
  EXPECT_NE(std::string::npos, request.find("\"substitutionDriverName\":\t\"\"\n}"));

  Reply(1, "{\"result\":true,\"PrinterName\":\"P\",\"PortType\":2,\"IsDirectNetUSB\":true}");
  CPrinterConfig config;
  ASSERT_TRUE(m_sock.GetPrinterConfig("P", config));
  EXPECT_EQ(2, config.GetPortType());
  EXPECT_TRUE(config.IsDirectNetUSB());
}

TEST_F(SockZJsonTest, ConfigurationObjectsAreDeepCopies) {
  Reply(1, "{\"result\":true,\"ConfigServer\":{\"Port\":4558,\"Name\":\"srv\"}}");
  CJSon config;
  ASSERT_TRUE(m_sock.GetServerConfig(TRUE, config));
  EXPECT_TRUE(config.IsOwner());
  EXPECT_EQ(4558, config.GetInt("Port"));
  Request();
  Reply(1, "{\"result\":true}");
  ASSERT_TRUE(m_sock.SetServerConfig(config));
  EXPECT_NE(std::string::npos, Request().find("\"ConfigServer\":\t{\n\t\t\"Port\":\t4558"));
  Reply(1, "{\"result\":true,\"printerDrivers\":[\"A\",\"B\"]}");
  CStringArray drivers;
  ASSERT_TRUE(m_sock.EnumPrinterDrivers(drivers));
  ASSERT_EQ(2, drivers.GetSize());
  EXPECT_EQ("B", drivers[1]);
}

TEST_F(SockZJsonTest, PeerCloseGivesItsText) {
  shutdown(m_peer, SHUT_WR);
  CString port;
  EXPECT_FALSE(m_sock.AddPort(port, nullptr, nullptr));
  EXPECT_EQ("Connection closed by remote host", m_sock.GetLastError());
}

TEST_F(SockZJsonTest, ArchivedFilesListIsAppended) {
  Reply(1,
        "[{\"oid\":5,\"SID\":\"S-1\",\"ownerName\":\"ann\",\"documentName\":\"d\",\"archiveFileSize\":99,"
        "\"year\":2026,\"month\":2,\"day\":3,\"hour\":4,\"minute\":5,\"second\":6,\"pageCount\":3},{}]");
  CArchiveFileInfosArray files;
  files.Add(CArchiveFileInfos());
  ASSERT_TRUE(m_sock.GetUserArchivedFilesFromSid("S-1", files));
  ASSERT_EQ(3, files.GetSize());
  EXPECT_EQ(5u, files[1].DocumentId);
  EXPECT_EQ("ann", files[1].OwnerName);
  EXPECT_EQ(99u, files[1].FileSize);
  EXPECT_EQ(2026, files[1].Year);
  EXPECT_EQ(3u, files[1].PageCount);
  EXPECT_EQ("", files[2].OwnerName);
  EXPECT_EQ(0u, files[2].PageCount);
}

TEST_F(SockZJsonTest, SecretsStayOutOfTheDebugLines) {
  // The appender outlives the test: the factory's logger keeps a pointer to it.
  static CFileAppender appender("capture", PRIORITY_ALL);
  std::string file = m_root / "sockz.log";
  appender.SetParam("File", file.c_str());
  CString error;
  ASSERT_TRUE(appender.Start(error)) << error.GetString();
  CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.SockZ");
  log->AddAppender(&appender);
  int level = log->GetLevel();
  log->SetLevel(PRIORITY_DEBUG);

  CJSon config;
  config.AddString("SmtpServer", "mail.example");
  config.AddString("SmtpPassword", "hunter2");
  CJSon nested;
  nested.AddString("ProxyPwd", "swordfish");
  nested.AddString("ProxyUser", "bob");
  config.AddJSon("Proxy", nested);
  Reply(1, "{\"result\":true,\"ConfigServer\":{\"AdminSecret\":\"s3cr3t\",\"Port\":1}}");
  ASSERT_TRUE(m_sock.SetServerConfig(config));
  CJSon received;
  Reply(1, "{\"result\":true,\"ConfigServer\":{\"AdminSecret\":\"s3cr3t\",\"Port\":1}}");
  ASSERT_TRUE(m_sock.GetServerConfig(FALSE, received));
  log->SetLevel(level);
  appender.Stop(error);

  std::string request = Request();
  EXPECT_NE(std::string::npos, request.find("hunter2"));  // the wire carries everything
  std::string text = ReadFileBytes(file);
  EXPECT_NE(std::string::npos, text.find("mail.example"));
  EXPECT_NE(std::string::npos, text.find("bob"));
  EXPECT_EQ(std::string::npos, text.find("hunter2"));
  EXPECT_EQ(std::string::npos, text.find("swordfish"));
  EXPECT_EQ(std::string::npos, text.find("s3cr3t"));
  EXPECT_EQ("s3cr3t", received.GetString("AdminSecret"));
}

}  // namespace
