// The console's remote members and the configuration export against the independent Python peer that
// plays the print service (it answers the registry requests; every other JSON request is refused).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "commonlibcpp/net/tests/peer/PythonPeer.h"
#include "console/config/ConsoleSettings.h"
#include "console/config/ServerConfigTransfer.h"

namespace {

class ConsoleSettingsPeerTest : public PythonPeerTest<CTrovanelSockZ> {
 protected:
  // The log is read to its end, so the result is the newest line, which is the latest request the
  // peer has written. A missing or empty log gives an empty string.
  std::string LastJsonLine() const {
    std::ifstream log(Path("json.log"));
    std::string line, last;
    while (std::getline(log, line)) last = line;
    return last;
  }
};

TEST_F(ConsoleSettingsPeerTest, PositionAndServersTreeTravelAsTheirRegistryValues) {
  // The largest DWORD shows that the value travels as unsigned decimal text: a signed conversion
  // would send -1 instead of 4294967295. The key, by contrast, is the HKLM handle 0x80000002
  // written as a signed 32-bit number.
  ASSERT_TRUE(RemoteRegSetHKLMTrovanelAdmPosLeft(nullptr, &m_sock, 0xFFFFFFFFu)) << m_sock.GetLastError().GetString();
  EXPECT_EQ(
      "[[\"command\", \"setRegistryValue\"], [\"key\", -2147483646], [\"subKey\", \"Software\\\\Brevok\\\\Trovanel\"], "
      "[\"valueType\", 4], [\"valueName\", \"TrovanelAdmPosLeft\"], [\"value\", \"4294967295\"], "
      "[\"desiredAccess\", 983103]]",
      LastJsonLine());
  DWORD left = 0;
  EXPECT_TRUE(RemoteRegGetHKLMTrovanelAdmPosLeft(nullptr, &m_sock, left));
  EXPECT_EQ(0xFFFFFFFFu, left);
  EXPECT_EQ(
      "[[\"command\", \"getRegistryValue\"], [\"key\", -2147483646], [\"subKey\", \"Software\\\\Brevok\\\\Trovanel\"], "
      "[\"valueType\", 4], [\"valueName\", \"TrovanelAdmPosLeft\"], [\"desiredAccess\", 131097]]",
      LastJsonLine());

  ASSERT_TRUE(RemoteRegSetHKLMTrovanelAdmConfigServer(nullptr, &m_sock, CString("<TrovanelAdm/>")));
  EXPECT_EQ("<TrovanelAdm/>", RemoteRegGetHKLMTrovanelAdmConfigServer(nullptr, &m_sock));
  EXPECT_NE(std::string::npos, LastJsonLine().find("[\"valueName\", \"ConfigServer\"]"));
  // A value the service does not have: FALSE with the default.
  DWORD top = 1;
  // The variable starts at 1 so that the next check can tell the getter overwrote it although it
  // returned FALSE.
  EXPECT_FALSE(RemoteRegGetHKLMTrovanelAdmPosTop(nullptr, &m_sock, top));
  EXPECT_NE(1u, top);
}

TEST_F(ConsoleSettingsPeerTest, AFailedConfigurationRequestWritesNoFile) {
  CString result;
  std::string file = Path("export.tvx");
  EXPECT_FALSE(ExportServerConfig(nullptr, 0xFFFF, ("127.0.0.1:" + m_peer.Port().str()).c_str(), file.c_str(), FALSE,
                                  -1, result));
  // Position 0 means the message starts with this text. The reason inside the parenthesis is left
  // unchecked.
  EXPECT_EQ(0, result.Find(("Unable to export server's configuration to '" + file + "' (").c_str()))
      << result.GetString();
  // The request must have reached the peer, so the failure comes from its refusal and not from the
  // connection.
  EXPECT_NE(std::string::npos, LastJsonLine().find("[\"command\", \"getServerConfig\"], [\"withODBCSources\", false]"));
  EXPECT_EQ("", ReadFileBytes(file));
}

}  // namespace
