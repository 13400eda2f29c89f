/*
 * Checks the console's stored window position and servers tree through their local registry, JSON
 * and remote accessors, and the address the console uses for the local service. Each test gets its
 * own TempRoot and relies on starting without stored values, so defaults are checked first and
 * stored values afterwards. A position is looked up in the user's value, then the machine's, then
 * computed from the screen. The remote accessors are called here without a connection, to show
 * what they return and log in that case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "console/config/ConsoleSettings.h"
#include "platform/tests/TempRoot.h"

namespace {

class ConsoleSettingsTest : public ::testing::Test {
 protected:
  // A connected 1920x1080 display under the test root.
  void AddScreen() {
    // This is the sysfs layout of a display connector. The folder has to exist first, because an
    // ofstream does not create folders.
    std::filesystem::path card(m_root / "sys/class/drm/card0-HDMI-A-1");
    std::filesystem::create_directories(card);
    std::ofstream(card / "status") << "connected\n";
    std::ofstream(card / "modes") << "1920x1080\n";
  }

  TempRoot m_root;
};

TEST_F(ConsoleSettingsTest, PositionDefaultsFollowTheScreen) {
  // The results fit half the screen size less an offset: 1920/2 - 180 = 780 for the left edge and
  // 1080/2 - 250 = 290 for the top. Without a display the width counts as 0, and -180 wraps to
  // 4294967116 as a DWORD.
  EXPECT_EQ(static_cast<DWORD>(-180), RegGetTrovanelAdmPosLeft());  // no display
  AddScreen();
  EXPECT_EQ(780u, RegGetTrovanelAdmPosLeft());
  EXPECT_EQ(290u, RegGetTrovanelAdmPosTop());
  DWORD left = 1;
  EXPECT_FALSE(RegGetHKCUTrovanelAdmPosLeft(left));
  EXPECT_EQ(780u, left);  // the default stays in the out-parameter

  // With no user value stored yet, the machine's 10 replaces the computed 780.
  ASSERT_TRUE(RegSetHKLMTrovanelAdmPosLeft(10));
  EXPECT_EQ(10u, RegGetTrovanelAdmPosLeft());
  ASSERT_TRUE(RegSetHKCUTrovanelAdmPosLeft(20));
  EXPECT_EQ(20u, RegGetTrovanelAdmPosLeft());  // the user's value first
  EXPECT_TRUE(RegGetHKCUTrovanelAdmPosLeft(left));
  EXPECT_EQ(20u, left);
  EXPECT_EQ("Software\\Brevok\\Trovanel\\TrovanelAdmPosLeft", RegValuePathTrovanelAdmPosLeft());
  EXPECT_EQ("Software\\Brevok\\Trovanel\\ConfigServer", RegValuePathTrovanelAdmConfigServer());
}

TEST_F(ConsoleSettingsTest, ServersTreeTextAndItsJsonMember) {
  CString tree;
  EXPECT_FALSE(RegGetHKLMTrovanelAdmConfigServer(tree));
  EXPECT_EQ("", tree);
  ASSERT_TRUE(RegSetHKLMTrovanelAdmConfigServer("<TrovanelAdm/>"));
  CJSon json;
  JSonAddHKLMTrovanelAdmConfigServer(json);
  // A second member in the same object shows that the getter picks the servers tree by its key.
  JSonAddHKLMTrovanelAdmPosTop(json);
  EXPECT_EQ("<TrovanelAdm/>", JSonGetTrovanelAdmConfigServer(json));
  JSonSetTrovanelAdmConfigServer(json, "<Other/>");
  // The edited member must be stored, replacing the text that the registry held when the JSON was
  // filled.
  ASSERT_TRUE(RegSetHKLMFromJSonTrovanelAdmConfigServer(json));
  EXPECT_EQ("<Other/>", RegGetHKLMTrovanelAdmConfigServer());
  EXPECT_STREQ("TrovanelAdmPosTop", JSonKeyTrovanelAdmPosTop());
  EXPECT_TRUE(RegDeleteHKLMTrovanelAdmConfigServer());
  // The second delete finds nothing and reports FALSE.
  EXPECT_FALSE(RegDeleteHKLMTrovanelAdmConfigServer());
}

TEST_F(ConsoleSettingsTest, DeletingAMissingUserValueCreatesNothing) {
  EXPECT_FALSE(RegDeleteHKCUTrovanelAdmPosTop());
  // The key is opened for reading, so the check does not create what it looks for.
  CRegistry key(HKEY_CURRENT_USER, "Software\\Brevok\\Trovanel", nullptr, KEY_READ);
  EXPECT_FALSE(key.Open());
}

TEST_F(ConsoleSettingsTest, RemoteMembersOnAClosedConnectionGiveTheDefault) {
  AddScreen();
  CLogger logger("net.brevok.test.console", PRIORITY_INFO, FALSE);
  CCaptureAppender capture("Capture", PRIORITY_ALL);
  logger.AddAppender(&capture);
  CTrovanelSockZ sock;
  EXPECT_EQ(780u, RemoteRegGetHKLMTrovanelAdmPosLeft(&logger, &sock));
  // A null socket is handled like a closed one: the call returns FALSE and logs the same reason.
  EXPECT_FALSE(RemoteRegSetHKLMTrovanelAdmConfigServer(&logger, nullptr, CString("x")));
  std::vector<CString> texts = capture.Texts();
  ASSERT_EQ(2u, texts.size());
  EXPECT_NE(std::string::npos,
            texts[0].Find("RemoteRegGetHKLMTrovanelAdmPosLeft: unable to get "
                                  "HKLM\\Software\\Brevok\\Trovanel. Socket not connected"));
  EXPECT_NE(std::string::npos,
            texts[1].Find("RemoteRegSetHKLMTrovanelAdmConfigServer: unable to set "
                                  "HKLM\\Software\\Brevok\\Trovanel. Socket not connected"));
  // The appender is declared after the logger and so is destroyed before it. Detaching it here
  // keeps the logger from holding a pointer to a dead object.
  logger.SetAppenders({});
}

TEST_F(ConsoleSettingsTest, LocalServiceAddress) {
  CString host, port;
  // Without a stored listen address the result is the loopback address with port 4558.
  EXPECT_TRUE(GetLocalServiceAddress(nullptr, host, port));
  EXPECT_EQ("127.0.0.1", host);
  EXPECT_EQ("4558", port);
  ASSERT_TRUE(RegSetHKLMTrovanelSvcTVDListenAddr("192.168.10.4:4600"));
  GetLocalServiceAddress(nullptr, host, port);
  EXPECT_EQ("192.168.10.4", host);
  EXPECT_EQ("4600", port);
  ASSERT_TRUE(RegSetHKLMTrovanelSvcTVDListenAddr("localhost"));
  GetLocalServiceAddress(nullptr, host, port);
  EXPECT_EQ("localhost", host);
  // An address without a colon gives an empty port, neither the default 4558 nor the 4600 of the
  // previous call.
  EXPECT_EQ("", port);
}

}  // namespace
