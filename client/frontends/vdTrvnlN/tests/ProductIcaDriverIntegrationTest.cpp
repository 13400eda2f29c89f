// The product's ICA driver as an ICA client drives it (the agent's ICA test host plays the client):
// the channel "TROVNL", the product's names, the version request answered through the output-buffer
// procedures, the one-load debug switch, and a host without the channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/agent/ClientSettings.h"
#include "client/ica/tests/IcaClientHost.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

// The explicit length keeps the zero bytes, at which a plain literal would end.
const std::string kGetVersion("\x03\x00\x00\x01\x00\x09\x00\x00", 8);
// The header's last byte is the length of what follows: 8 characters and a zero make 9, so the
// reply has 17 bytes. The version is a separate string because a hex escape takes every hex digit
// after it, and the 4 would become part of \x09.
const std::string kVersionReply = std::string("\x03\x00\x00\x01\x00\x09\x00\x09", 8) + std::string("4.7.0220\0", 9);

class ProductIcaDriverIntegrationTest : public ::testing::Test {
 protected:
  // TROVANELWORKDIR starts out as nullptr, so a value found after the open comes from the driver.
  ProductIcaDriverIntegrationTest()
      : m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()),
        m_profile("USERPROFILE", m_root.Path().c_str()),
        m_temp("TEMP", nullptr),
        m_tmp("TMP", nullptr),
        m_variable("TROVANELWORKDIR", nullptr),
        m_cups("CUPS_SERVER", "127.0.0.1:1") {
    std::filesystem::create_directories(m_root / "run");
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
  }

  std::string RunLog() const {
    std::stringstream text;
    // A directory that was never created leaves the text empty instead of throwing.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "run/TrovanelClient", ignored)) {
      if (entry.path().filename().string().ends_with(".ICA.log")) text << std::ifstream(entry.path()).rdbuf();
    }
    return text.str();
  }

  TempRoot m_root;
  ScopedEnv m_runtime, m_profile, m_temp, m_tmp, m_variable, m_cups;
};

TEST_F(ProductIcaDriverIntegrationTest, OpensTrovnlAndAnswersTheVersionRequest) {
  // Set before the driver is opened, which reads the switch and puts it back to 0, as checked
  // below.
  ASSERT_TRUE(RegSetHKCUTrovanelClientDebugMode(1));
  IcaClientHost host(TROVANEL_ICA_DRIVER);
  ASSERT_EQ(host.Error(), "");
  ASSERT_EQ(host.Load(), 0);
  ASSERT_EQ(host.Open(), 0);
  EXPECT_EQ(RegGetHKCUTrovanelClientDebugMode(), 0);
  EXPECT_EQ(host.ChannelName(), "TROVNL");
  // The host loads the driver into this process, so its change to the environment can be read here
  // directly.
  const char* variable = getenv("TROVANELWORKDIR");
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(std::string(variable), m_root / "run/TrovanelClient");

  host.Deliver(kGetVersion);
  // The answer to the delivered request goes out with this poll as one frame, although the result
  // is still CLIENT_STATUS_NO_DATA.
  EXPECT_EQ(host.Poll(), CLIENT_STATUS_NO_DATA);
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(host.frames[0].bytes, kVersionReply);
  EXPECT_EQ(host.Close(), 0);

  std::string log = RunLog();
  EXPECT_NE(log.find("vdTrvnlN BuildDate"), std::string::npos) << log;
  EXPECT_NE(log.find("virtual driver TROVNL registered [vdTrvnlN]."), std::string::npos);
  EXPECT_EQ(log.find("Delvane client compatibility activated."), std::string::npos);
  EXPECT_NE(log.find("DriverPoll"), std::string::npos) << "the first poll of a debug load";
  EXPECT_NE(log.find("End of ICA session [vdTrvnlN]"), std::string::npos);
}

TEST_F(ProductIcaDriverIntegrationTest, AHostWithoutTheChannelGetsTheErrorBack) {
  IcaClientHost host(TROVANEL_ICA_DRIVER);
  ASSERT_EQ(host.Load(), 0);
  // Set after Load, so that only the channel query in Open meets it. The same number must come
  // back from Open and appear in the log.
  host.queryResult = 1234;
  EXPECT_EQ(host.Open(), 1234);
  host.Close();
  std::string log = RunLog();
  EXPECT_NE(log.find("Could not open virtual channel TROVNL (error 1234)."), std::string::npos) << log;
  // Checks that a line is absent, which an empty log would also satisfy; the check above shows
  // that the log was really written.
  EXPECT_EQ(log.find("-- Compilation:"), std::string::npos) << "no engine started";
}

}  // namespace
