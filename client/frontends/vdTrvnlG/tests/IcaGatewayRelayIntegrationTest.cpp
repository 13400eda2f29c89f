// The ICA gateway relay between the ICA client host (the second host's side) and the stand-in Citrix
// server library (the device's side, whose socket the test holds).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/agent/ClientSettings.h"
#include "client/ica/tests/IcaClientHost.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

// The device's end is a socket owned by the test, and the host's end is an IcaClientHost that each
// test creates and passes to Open. The driver therefore runs between two sides that the test
// controls.
class IcaGatewayRelayIntegrationTest : public ::testing::Test {
 protected:
  IcaGatewayRelayIntegrationTest()
      : m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()),
        m_temp("TEMP", nullptr),
        m_tmp("TMP", nullptr),
        m_cups("CUPS_SERVER", "127.0.0.1:1") {
    std::filesystem::create_directories(m_root / "run");
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
    std::string target = m_root / std::string(TROVANEL_CTX_LIBRARY).substr(1);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    // The library is put where the relay looks for the Citrix one, below the test's root, so this
    // must be done before a host opens the driver.
    std::filesystem::create_symlink(STANDIN_WF_FULL, target);
  }
  ~IcaGatewayRelayIntegrationTest() override {
    if (m_device >= 0) close(m_device);
  }

  // The steps depend on each other: the relay opens the device's channel inside the driver's open
  // call, so the peer socket can be taken only after that. A failed check leaves this helper, not
  // the calling test.
  void Open(IcaClientHost& host) {
    ASSERT_EQ(host.Error(), "");
    ASSERT_EQ(host.Load(), 0);
    ASSERT_EQ(host.Open(), 0);
    // Looks up the library already loaded by the relay; RTLD_NOLOAD would not bring in a new one.
    auto take = reinterpret_cast<int (*)()>(dlsym(dlopen(STANDIN_WF_FULL, RTLD_NOW | RTLD_NOLOAD), "StandInTakePeer"));
    ASSERT_NE(take, nullptr);
    m_device = take();
    ASSERT_GE(m_device, 0);
  }
  std::string DeviceReceives(size_t size) const {
    std::string got;
    char buffer[8192];
    while (got.size() < size) {
      ssize_t n = recv(m_device, buffer, sizeof(buffer), 0);
      // Zero means that the other end has closed and a negative value is an error. Either way the
      // short text is returned, and the caller's comparison fails.
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // Polls until the host's frames hold the bytes (or give up); the frames' bytes joined.
  static std::string PollFor(IcaClientHost& host, size_t size, std::vector<int>* results = nullptr) {
    std::string joined;
    WaitUntil([&] {
      int rc = host.Poll();
      if (results) results->push_back(rc);
      // The host keeps all frames so far, so they are joined afresh after each poll instead of
      // being added to the last result.
      joined.clear();
      for (const auto& frame : host.frames) joined += frame.bytes;
      return joined.size() >= size;
    });
    return joined;
  }
  std::string RunLog() const {
    std::stringstream text;
    std::error_code ignored;
    // With the error code, a missing directory gives an empty text instead of an exception, and
    // the caller's search for a line then fails with a readable message.
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "run/TrovanelGateway", ignored)) {
      if (entry.path().filename().string().ends_with(".ICA.log")) text << std::ifstream(entry.path()).rdbuf();
    }
    return text.str();
  }

  // Stays the first member: m_runtime is initialised from its path.
  TempRoot m_root;
  ScopedEnv m_runtime, m_temp, m_tmp, m_cups;
  int m_device = -1;
};

TEST_F(IcaGatewayRelayIntegrationTest, ForwardsBothWaysAndKeepsDeviceDataWhileTheBufferIsRefused) {
  IcaClientHost host(TROVANEL_ICA_DRIVER);
  Open(host);
  EXPECT_EQ(host.ChannelName(), "TROVNL");
  EXPECT_EQ(host.Poll(), CLIENT_STATUS_NO_DATA) << "nothing from the device yet";
  EXPECT_TRUE(host.frames.empty());

  // The length is given because the text contains zero bytes; without it the string would end
  // after the first byte.
  std::string request("\x03\x00\x00\x01\x00\x09\x00\x00", 8);
  host.Deliver(request);
  EXPECT_EQ(DeviceReceives(request.size()), request);

  std::string reply(6000, '\0');
  // The value wraps at 256, so index 37 gives 259, stored as 3. Neighbouring bytes differ, which
  // makes a lost or swapped byte visible.
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<char>(i * 7);
  ASSERT_EQ(send(m_device, reply.data(), reply.size(), 0), static_cast<ssize_t>(reply.size()));
  // The reply is already sent, so the first poll reads a block and is refused, and the second
  // offers the same block and is refused too. Later polls deliver it and the rest, in blocks of at
  // most 4096 bytes.
  host.refuseReservations = 2;
  std::vector<int> results;
  EXPECT_EQ(PollFor(host, reply.size(), &results), reply) << "nothing lost, in order";
  // Must be an ASSERT: the two lines below index into the list.
  ASSERT_GE(results.size(), 3u);
  EXPECT_EQ(results[0], CLIENT_ERROR_NO_OUTBUF);
  EXPECT_EQ(results[1], CLIENT_ERROR_NO_OUTBUF);
  for (const auto& frame : host.frames) EXPECT_LE(frame.bytes.size(), 4096u);
  // Closing comes before the log is read, since the line on the end of the session is written
  // there.
  EXPECT_EQ(host.Close(), 0);

  std::string log = RunLog();
  EXPECT_NE(log.find("VCChannelName for client: 'TROVNL'"), std::string::npos) << log;
  EXPECT_NE(log.find("Virtual channel for remote client is opened [vdTrvnlG]"), std::string::npos);
  // The log has the host's own code, while the poll returned CLIENT_ERROR_NO_OUTBUF in its place.
  EXPECT_NE(log.find("OutBufReserve returns 1"), std::string::npos);
  EXPECT_NE(log.find("End of ICA session [vdTrvnlG]"), std::string::npos);
}

TEST_F(IcaGatewayRelayIntegrationTest, TheInstallersChannelNamesAndTheAgentsModuleInformation) {
  // Both names are set before Open because the relay reads them in its open procedure.
  ASSERT_TRUE(RegSetHKLMTrovanelGatewayICAServerVirtualChannelName("DLVNA"));
  ASSERT_TRUE(RegSetHKLMTrovanelGatewayICAClientVirtualChannelName("DLVNA"));
  IcaClientHost host(TROVANEL_ICA_DRIVER);
  Open(host);
  EXPECT_EQ(host.ChannelName(), "DLVNA");
  uint8_t buffer[64] = {};
  VDINFO info = {buffer, 64};
  uint16_t size = 0;
  // DLL__INFO is not among the entries the relay replaces, so this call reaches the agent's
  // procedure through the copied table.
  EXPECT_EQ(host.Call(DLL__INFO, &info, &size), 0);
  EXPECT_EQ(info.ByteCount, 48);
  host.Close();
  EXPECT_NE(RunLog().find("VCChannelName for client: 'DLVNA'"), std::string::npos);
}

}  // namespace
