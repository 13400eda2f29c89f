// The remote members against the independent Python peer that plays the print service, and
// without any print service at all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "commonlibcpp/net/tests/peer/PythonPeer.h"
#include "platform/Module.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/RemoteSettings.h"

namespace {

// Adds access to the peer's JSON log. The peer writes one line for each request it parsed, so the
// last line belongs to the latest call.
class RemoteSettingsPeerTest : public PythonPeerTest<CTrovanelSockZ> {
 protected:
  std::string LastJsonLine() const {
    std::ifstream log(Path("json.log"));
    std::string line, last;
    while (std::getline(log, line)) last = line;
    // Empty when the log is missing or has no lines.
    return last;
  }
};

TEST_F(RemoteSettingsPeerTest, IntSetterSendsTheUnsignedTextAndTheGetterReadsItBack) {
  // -1 is sent as the text "4294967295", its unsigned 32-bit form. In the request, key -2147483646
  // is HKEY_LOCAL_MACHINE (0x80000002) read as a signed number, type 4 is REG_DWORD, and 983103
  // (0xF003F) is KEY_ALL_ACCESS.
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelUSRBandWidth(nullptr, &m_sock, -1)) << m_sock.GetLastError().GetString();
  // The peer's own parse, member by member in the order they came.
  EXPECT_EQ(
      "[[\"command\", \"setRegistryValue\"], [\"key\", -2147483646], "
      "[\"subKey\", \"Software\\\\Brevok\\\\Trovanel\\\\TrovanelThin\"], [\"valueType\", 4], "
      "[\"valueName\", \"BandWidth\"], [\"value\", \"4294967295\"], [\"desiredAccess\", 983103]]",
      LastJsonLine());
  // Compares the raw bytes, so tabs, line breaks and member order all count. The request ends with
  // a null byte, which is added separately because a string literal would stop at it.
  EXPECT_EQ(std::string("{\n\t\"command\":\t\"setRegistryValue\",\n\t\"key\":\t-2147483646,\n"
                        "\t\"subKey\":\t\"Software\\\\Brevok\\\\Trovanel\\\\TrovanelThin\",\n\t\"valueType\":\t4,\n"
                        "\t\"valueName\":\t\"BandWidth\",\n\t\"value\":\t\"4294967295\",\n"
                        "\t\"desiredAccess\":\t983103\n}") +
                '\0',
            ReadFileBytes(Path("json-request.bin")));
  ASSERT_EQ(1u, Frames(SOCKZ_CMD_JSON).size());

  // The stored unsigned text turns into -1 again. The read asks for 131097 (0x20019), which is
  // KEY_READ, and not for full access.
  EXPECT_EQ(-1, RemoteRegGetHKLMTrovanelUSRBandWidth(nullptr, &m_sock));
  EXPECT_EQ(
      "[[\"command\", \"getRegistryValue\"], [\"key\", -2147483646], "
      "[\"subKey\", \"Software\\\\Brevok\\\\Trovanel\\\\TrovanelThin\"], [\"valueType\", 4], "
      "[\"valueName\", \"BandWidth\"], [\"desiredAccess\", 131097]]",
      LastJsonLine());
}

TEST_F(RemoteSettingsPeerTest, GetterFormTellsAReadValueFromTheDefault) {
  // Starts with a value that is neither the default nor the one stored later, so each check proves
  // that the call wrote the variable.
  DWORD interval = 1;
  EXPECT_FALSE(RemoteRegGetHKLMTrovanelSvcDumpResourcesUsageInterval(nullptr, &m_sock, interval));
  EXPECT_EQ(4294967295u, interval);  // the default, and FALSE says so
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelSvcDumpResourcesUsageInterval(nullptr, &m_sock, 60u));
  EXPECT_TRUE(RemoteRegGetHKLMTrovanelSvcDumpResourcesUsageInterval(nullptr, &m_sock, interval));
  EXPECT_EQ(60u, interval);
  // The second JSON key of PDFPath reads what the first wrote.
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelUSRPDFPath(nullptr, &m_sock, CString("D:\\PDF")));
  EXPECT_EQ("D:\\PDF", RemoteRegGetHKLMTrovanelUSRStationPDFPath(nullptr, &m_sock));
}

TEST_F(RemoteSettingsPeerTest, ALateReplyNeverAnswersTheNextMember) {
  // Keeps the wait for the late reply short.
  m_sock.SetTimeout(1);
  CString value;
  EXPECT_FALSE(m_sock.GetRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", "LateValue", KEY_READ, value));
  EXPECT_EQ("wait for receive timed out", m_sock.GetLastError());
  // The endpoint closed at the time-out: the next member sends nothing and gives its default.
  EXPECT_EQ(3, RemoteRegGetHKLMTrovanelUSRClientCompatibility(nullptr, &m_sock));
  // The count is still one, for the request that timed out, so the getter after it really sent
  // nothing.
  EXPECT_EQ(1u, Frames(SOCKZ_CMD_JSON).size());
}

// Holds a socket that is not connected and a logger whose lines are captured, so a test can
// compare both the returned defaults and the exact log texts.
class RemoteSettingsUnreachableTest : public ::testing::Test {
 protected:
  RemoteSettingsUnreachableTest() { m_logger.AddAppender(&m_capture); }

  TempRoot m_root;
  CLogger m_logger{"net.brevok.test.remote", PRIORITY_INFO, FALSE};
  CCaptureAppender m_capture{"Capture", PRIORITY_ALL};
  CTrovanelSockZ m_sock;  // never connected
};

TEST_F(RemoteSettingsUnreachableTest, MembersGiveTheDefaultAndOneLineWithoutSending) {
  // A getter falls back to its default and a setter returns FALSE. Each logs one line that names
  // the function, the key and the reason.
  EXPECT_EQ("0.0.0.0:9100", RemoteRegGetHKLMTrovanelSvcLPDListenAddr(&m_logger, &m_sock));
  EXPECT_FALSE(RemoteRegSetHKLMTrovanelMonEnableSpecialPorts(&m_logger, &m_sock, TRUE));
  EXPECT_EQ((std::vector<CString>{"RemoteRegGetHKLMTrovanelSvcLPDListenAddr: unable to get "
                                  "HKLM\\Software\\Brevok\\Trovanel\\TrovanelSvc. Socket not connected\n",
                                  "RemoteRegSetHKLMTrovanelMonEnableSpecialPorts: unable to set "
                                  "HKLM\\Software\\Brevok\\Trovanel. Socket not connected\n"}),
            m_capture.Texts());
  EXPECT_EQ(-1, RemoteRegGetHKLMTrovanelCompressionLevel(nullptr, &m_sock));
  // The logger and the socket may both be null; the default is returned all the same.
  EXPECT_EQ(65535, RemoteRegGetHKLMTrovanelLanguage(nullptr, nullptr));
  m_logger.SetLevel(PRIORITY_FATAL);  // below Error: no line
  EXPECT_EQ(0, RemoteRegGetHKLMTrovanelUSRTempoPrint(&m_logger, &m_sock));
  // Still the two lines from above: the raised level held back the third.
  EXPECT_EQ(2u, m_capture.Texts().size());
}

// A loopback listener that never accepts: the kernel completes the connection and nothing answers.
class SilentListener {
 public:
  SilentListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is left at 0, so the system picks a free one, and getsockname then reads which one
    // it was.
    bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
    listen(m_fd, 4);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = std::to_string(ntohs(address.sin_port));
  }
  ~SilentListener() { close(m_fd); }
  CString Port() const { return m_port; }

 private:
  // Created before the constructor's body runs, which uses it at once; the destructor closes it.
  int m_fd = socket(AF_INET, SOCK_STREAM, 0);
  std::string m_port;
};

TEST_F(RemoteSettingsUnreachableTest, AReplyTimeOutIsLoggedWithoutTheNotConnectedSuffix) {
  SilentListener silent;
  ASSERT_TRUE(m_sock.Connect("127.0.0.1", silent.Port())) << m_sock.GetLastError().GetString();
  m_sock.SetTimeout(1);
  // The connection exists and the request gets no answer, so the getter returns its default after
  // the time-out.
  EXPECT_EQ("0.0.0.0:9100", RemoteRegGetHKLMTrovanelSvcLPDListenAddr(&m_logger, &m_sock));
  // The endpoint closed itself at the time-out: the next member finds it not connected.
  EXPECT_FALSE(RemoteRegSetHKLMTrovanelMonEnableSpecialPorts(&m_logger, &m_sock, TRUE));
  // Connects again so that the setter also meets a time-out, and not just a closed socket.
  ASSERT_TRUE(m_sock.Connect("127.0.0.1", silent.Port())) << m_sock.GetLastError().GetString();
  m_sock.SetTimeout(1);
  EXPECT_FALSE(RemoteRegSetHKLMTrovanelMonEnableSpecialPorts(&m_logger, &m_sock, TRUE));
  // The suffix appears in the second line alone, where the socket was already closed before the
  // call. The two time-outs are logged without it.
  EXPECT_EQ((std::vector<CString>{
                "RemoteRegGetHKLMTrovanelSvcLPDListenAddr: unable to get HKLM\\Software\\Brevok\\Trovanel\\TrovanelSvc\n",
                "RemoteRegSetHKLMTrovanelMonEnableSpecialPorts: unable to set HKLM\\Software\\Brevok\\Trovanel. "
                "Socket not connected\n",
                "RemoteRegSetHKLMTrovanelMonEnableSpecialPorts: unable to set HKLM\\Software\\Brevok\\Trovanel\n"}),
            m_capture.Texts());
}

TEST_F(RemoteSettingsUnreachableTest, DefaultsAreWorkedOutOnThisComputer) {
  // The root of this computer's machine state, not the service's.
  EXPECT_EQ(TrovanelRootPath("var/log/trovanel/TrovanelSvcLogDir"),
            RemoteRegGetHKLMTrovanelSvcLogDir(nullptr, &m_sock));
  // The remote getter's default equals what the local getter returns here, so a default that
  // depends on the computer comes from the calling side.
  EXPECT_EQ(RegGetHKLMTrovanelSvcLogDir(), RemoteRegGetHKLMTrovanelSvcLogDir(nullptr, &m_sock));
  EXPECT_EQ(RegGetHKLMTrovanelUSRPosLeft(), RemoteRegGetHKLMTrovanelUSRPosLeft(nullptr, &m_sock));
}

}  // namespace
