// The JSON administration requests against a peer played on a socket pair.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "commonlibcpp/log/FileAppender.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/SockZ.h"
#include "commonlibcpp/net/tests/peer/SockZPeer.h"
#include "platform/tests/TempRoot.h"

namespace {

// The tests call Reply before the request, because the endpoint sends and waits in the same thread
// and must find the answer already there. Reply's first argument is the acknowledgement, 1 for
// accepted and 0 for refused. Request() takes the oldest request not yet read.
class SockZJsonTest : public SockZJsonPeerTest<CSockZ> {};

TEST_F(SockZJsonTest, RegistryWriteSendsTheFormattedTextAndItsNul) {
  Reply(1, "{\"result\":true}");
  // The cast picks the DWORD form of the call. The value is the largest one, which would show up
  // as -1 if it were printed as signed.
  ASSERT_TRUE(m_sock.SetRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", "MaxJobs", 0xF003F,
                                      DWORD(4294967295u)));
  EXPECT_EQ(ReadFileBytes(TROVANEL_TESTDATA_DIR "/sockz/setRegistryValue.golden"), Request());
}

TEST_F(SockZJsonTest, RegistryReadsTypedValues) {
  Reply(1, "{\"result\":true}");
  // Starts at 7, so the 0 below shows that the call wrote it.
  DWORD number = 7;
  ASSERT_TRUE(m_sock.GetRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", "MaxJobs", 0x20019, number));
  EXPECT_EQ(0u, number);  // no "value": an empty text
  std::string request = Request();
  EXPECT_NE(std::string::npos, request.find("\"valueType\":\t4,"));
  // 0x20019 in decimal. The newline right after it, without a comma, makes this the last member of
  // its object.
  EXPECT_NE(std::string::npos, request.find("\"desiredAccess\":\t131097\n"));
  Reply(1, "{\"result\":true,\"value\":\"-5\"}");
  int signedValue = 0;
  ASSERT_TRUE(m_sock.GetRegistryValue(HKEY_LOCAL_MACHINE, "Software", "Level", 0x20019, signedValue));
  EXPECT_EQ(-5, signedValue);
  Request();
  Reply(0, "denied");
  CString text = "unchanged";
  EXPECT_FALSE(m_sock.GetRegistryValue(HKEY_LOCAL_MACHINE, "Software", "Name", 0x20019, text));
  // A refused read leaves the caller's variable as it was.
  EXPECT_EQ("unchanged", text);
  EXPECT_EQ("Error while processing JSon command (denied)", m_sock.GetLastError());
}

TEST_F(SockZJsonTest, RefusalsAndBadReplies) {
  Reply(1, "{\"result\":false,\"msg\":\"port in use: 100%\"}");
  EXPECT_FALSE(m_sock.DeletePort("TVN001:"));
  // The percent sign has to come through: the peer's message is plain text, not a format.
  EXPECT_EQ("port in use: 100%", m_sock.GetLastError());
  Reply(1, "not json");
  EXPECT_FALSE(m_sock.DeletePort("TVN001:"));
  // A reply that does not parse fails with an empty text, and the message of the call before is
  // gone.
  EXPECT_EQ("", m_sock.GetLastError());
  Reply(1, "{\"result\":true,\"exist\":1}");
  // Starts at TRUE to show the change: the number 1 is not the JSON value true, so the port counts
  // as absent although the request succeeds.
  BOOL exists = TRUE;
  EXPECT_TRUE(m_sock.IsPortExist("TVN001:", exists));
  EXPECT_FALSE(exists);
}

TEST_F(SockZJsonTest, ConfigurationObjectsAreDeepCopies) {
  Reply(1, "{\"result\":true,\"ConfigServer\":{\"Port\":4558,\"Name\":\"srv\"}}");
  CJSon config;
  ASSERT_TRUE(m_sock.GetServerConfig(TRUE, config));
  // The object owns its tree, so it stays usable after the reply it was read from.
  EXPECT_TRUE(config.IsOwner());
  EXPECT_EQ(4558, config.GetInt("Port"));
  // Takes the GetServerConfig request away, so that the next Request() gives the SetServerConfig
  // one.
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
  // Only the peer's sending side ends: the endpoint can still send its request and then meets the
  // end of the stream.
  shutdown(m_peer, SHUT_WR);
  CString port;
  EXPECT_FALSE(m_sock.AddPort(port, nullptr, nullptr));
  EXPECT_EQ("Connection closed by remote host", m_sock.GetLastError());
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
  // The logger belongs to the whole process, so its level is kept and put back for the tests that
  // follow.
  int level = log->GetLevel();
  log->SetLevel(PRIORITY_DEBUG);

  CJSon config;
  config.AddString("SmtpServer", "mail.example");
  config.AddString("SmtpPassword", "hunter2");
  CJSon nested;
  nested.AddString("ProxyPwd", "swordfish");
  nested.AddString("ProxyUser", "bob");
  config.AddJSon("Proxy", nested);
  // This reply holds a secret too, so both directions of the exchange are covered.
  Reply(1, "{\"result\":true,\"ConfigServer\":{\"AdminSecret\":\"s3cr3t\",\"Port\":1}}");
  ASSERT_TRUE(m_sock.SetServerConfig(config));
  CJSon received;
  Reply(1, "{\"result\":true,\"ConfigServer\":{\"AdminSecret\":\"s3cr3t\",\"Port\":1}}");
  ASSERT_TRUE(m_sock.GetServerConfig(FALSE, received));
  log->SetLevel(level);
  // The appender is stopped before its file is read.
  appender.Stop(error);

  std::string request = Request();
  EXPECT_NE(std::string::npos, request.find("hunter2"));  // the wire carries everything
  std::string text = ReadFileBytes(file);
  // These two finds prove that the objects were logged at all; with an empty log the checks for
  // absence below would pass for nothing.
  EXPECT_NE(std::string::npos, text.find("mail.example"));
  EXPECT_NE(std::string::npos, text.find("bob"));
  EXPECT_EQ(std::string::npos, text.find("hunter2"));
  EXPECT_EQ(std::string::npos, text.find("swordfish"));
  EXPECT_EQ(std::string::npos, text.find("s3cr3t"));
  // Hiding applies to the log text alone: the caller still gets the real value.
  EXPECT_EQ("s3cr3t", received.GetString("AdminSecret"));
}

}  // namespace
