// Command 201 through one server session: the address joins the dynamic hosts of the port configured
// for the identifier (without case) and the port's name is the answer; an unknown identifier lands in
// the unknown list; texts with the list's separators and peers that are no print peers are refused.
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/settings/Settings.h"
#include "service/session/tests/LoopbackSession.h"

namespace {

class IdentifierSessionTest : public LoopbackSession {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    ASSERT_TRUE(CPortConfig::WriteToRegistry("TVH001", 5, "", FALSE, FALSE, FALSE, "", "", FALSE, 0, TRUE, "Branch-7",
                                             FALSE));
  }
  // "1:port" or "0:error".
  std::string Identify(const char* identifier, const char* host, const char* port) {
    CString attached;
    if (!m_sock.HalqordIdent(identifier, host, port, attached)) return "0:" + std::string(m_sock.GetLastError());
    return "1:" + std::string(attached);
  }
  static CString DynamicHosts() {
    HKEY key = nullptr;
    CString path = CPortConfig::PortRegistryPath(TROVANEL_MONITOR_NAME, "TVH001");
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    char list[512] = "";
    DWORD size = sizeof list - 1, type = 0;
    RegQueryValueEx(key, "DynamicHostsList", nullptr, &type, reinterpret_cast<BYTE*>(list), &size);
    RegCloseKey(key);
    return list;
  }
};

TEST_F(IdentifierSessionTest, TheConfiguredPortTakesTheAddressAndAnUnknownIdentifierIsListed) {
  SessionPeer peer;
  peer.printPeer = TRUE;
  StartSession(peer);
  EXPECT_EQ("1:TVH001", Identify("BRANCH-7", "10.0.0.9", "4558"));
  EXPECT_EQ(CString("10.0.0.9:4558"), DynamicHosts());
  std::string unknown = Identify("Branch-8", "10.0.0.8", "4558");
  EXPECT_NE(std::string::npos,
            unknown.find("Unable to add host to HalqordIdentifier 'Branch-8' (Unable to find a port attached to "
                         "identifier 'Branch-8')"))
      << unknown;
  EXPECT_EQ(CString("Branch-8!10.0.0.8:4558"), RegGetHKLMTrovanelSvcHalqordUnknownIdent());
  for (const char* identifier : {"Branch!7", "Branch?7", "Branch\r7"}) {
    EXPECT_EQ(0u, Identify(identifier, "10.0.0.7", "4558").find("0:")) << identifier;
  }
  EXPECT_EQ(0u, Identify("Branch-7", "10.0.0.7?X!h", "4558").find("0:"));
  EXPECT_EQ(CString("Branch-8!10.0.0.8:4558"), RegGetHKLMTrovanelSvcHalqordUnknownIdent());
  EXPECT_EQ(CString("10.0.0.9:4558"), DynamicHosts());
}

TEST_F(IdentifierSessionTest, APeerThatIsNoPrintPeerIsRefused) {
  SessionPeer peer;
  peer.accountKnown = TRUE;
  StartSession(peer);
  std::string refused = Identify("Branch-7", "10.6.6.6", "4558");
  EXPECT_NE(std::string::npos, refused.find("Access denied")) << refused;
  EXPECT_EQ(CString(""), DynamicHosts());
}

}  // namespace
