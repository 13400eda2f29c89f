// The relay between a client harness (the second host's side) and the stand-in session library (the
// device's side, whose socket the test holds).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "client/agent/ClientSettings.h"
#include "client/frontends/common/tests/ChannelHarness.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

class RdpGatewayRelayTest : public ::testing::Test {
 protected:
  RdpGatewayRelayTest()
      : m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()), m_temp("TEMP", nullptr), m_tmp("TMP", nullptr) {
    std::filesystem::create_directories(m_root / "run");
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
    // substr(1) drops the leading slash, so that an absolute path such as /usr/lib/x.so lands
    // below the test's root as usr/lib/x.so.
    std::string target = m_root / std::string(TROVANEL_WTS_LIBRARY).substr(1);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::create_symlink(STANDIN_WTS_FULL, target);
  }
  ~RdpGatewayRelayTest() override {
    if (m_device >= 0) close(m_device);
  }

  // It returns void because gtest's ASSERT macros need that. A failed one leaves only this
  // function, not the test that called it.
  void Connect() {
    ASSERT_TRUE(m_server.Load(TROVANEL_RELAY_PATH));
    m_server.Event(CHANNEL_EVENT_CONNECTED);
    // RTLD_NOLOAD finds a library that is already in the process and never loads one, so this
    // works only after the relay has loaded it for the client channel.
    auto take = reinterpret_cast<int (*)()>(dlsym(dlopen(STANDIN_WTS_FULL, RTLD_NOW | RTLD_NOLOAD), "StandInTakePeer"));
    ASSERT_NE(take, nullptr);
    m_device = take();
    ASSERT_GE(m_device, 0);
  }
  // A stream may hand over a message in pieces, so it reads until size bytes are there, or until
  // the end or an error. A read may also bring more than was asked for, and the surplus is kept,
  // so comparing for equality shows extra bytes too.
  std::string DeviceReceives(size_t size) {
    std::string got;
    char buffer[8192];
    while (got.size() < size) {
      ssize_t n = recv(m_device, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  std::string Log() {
    // TERMINATED comes first because the relay joins its reader there. The reader's last lines are
    // then written before the files are read.
    m_server.Event(CHANNEL_EVENT_TERMINATED);
    std::string text;
    for (const auto& file : std::filesystem::directory_iterator(m_root / "run/TrovanelGateway")) {
      text += ReadFileBytes(file.path());
    }
    return text;
  }
  static std::string Frame(size_t payload) {
    // The last two header bytes hold the payload length, high byte first: 2000 is 0x07D0, so 0x07
    // and 0xD0. The fixed seed below gives the same payload in every run.
    std::string frame = {3, 0, 0, 0, 0, 13, static_cast<char>(payload >> 8), static_cast<char>(payload)};
    std::mt19937 random(8);
    for (size_t i = 0; i < payload; ++i) frame += static_cast<char>(random());
    return frame;
  }

  // Members are built in this order, and m_runtime's initialiser already uses m_root, so the root
  // has to stay first.
  TempRoot m_root;
  ScopedEnv m_runtime, m_temp, m_tmp;
  ChannelHarness m_server;
  int m_device = -1;
};

TEST_F(RdpGatewayRelayTest, BytesPassBothWaysUnchanged) {
  Connect();
  EXPECT_STREQ(ChannelHarness::Channel().name, "TROVNL");
  std::string frame = Frame(2000);
  // 8 header bytes and 2000 of payload make 2008, delivered as 1600 and 408. The device must get
  // them joined.
  m_server.Message(frame, {1600, 408});
  EXPECT_EQ(DeviceReceives(frame.size()), frame);
  // The literal's own terminator is not copied into a std::string, so it is added by hand: 15
  // characters and the zero make 16 bytes.
  std::string text = std::string("00?1>0?89>x.pdf") + '\0';
  m_server.Message(text);
  EXPECT_EQ(DeviceReceives(text.size()), text);

  // The device's reply, larger than one read: several writes to the host, in order, each buffer kept
  // until its completion.
  std::string reply = Frame(6000);
  ASSERT_EQ(send(m_device, reply.data(), reply.size(), 0), static_cast<ssize_t>(reply.size()));
  std::string relayed;
  WaitUntil([&] {
    // WritesNow gives the whole list again on each round, so the text is rebuilt from the start;
    // otherwise earlier writes would count twice.
    relayed.clear();
    for (const auto& write : ChannelHarness::WritesNow()) {
      EXPECT_LE(write.bytes.size(), 4096u);
      // No write has been completed yet, so the buffer behind userData must still hold the same
      // bytes. A slot reused too early would differ here.
      EXPECT_EQ(std::string(static_cast<const char*>(write.userData), write.bytes.size()), write.bytes);
      relayed += write.bytes;
    }
    return relayed.size() >= reply.size();
  });
  EXPECT_EQ(relayed, reply);
  for (const auto& write : ChannelHarness::WritesNow()) m_server.Complete(write);
  std::string log = Log();
  EXPECT_NE(log.find("VCChannelName for server: 'TROVNL'"), std::string::npos) << log;
  EXPECT_NE(log.find("VCChannelName for client: 'TROVNL'"), std::string::npos);
  EXPECT_NE(log.find("Virtual channel for remote client is opened"), std::string::npos);
  EXPECT_NE(log.find("Thread ThreadWTSRead ended."), std::string::npos) << "joined at TERMINATED";
}

TEST_F(RdpGatewayRelayTest, AFailingReadDoesNotSpin) {
  Connect();
  close(m_device);  // every read of the relay now fails at once
  // Keeps the destructor from closing the same descriptor number a second time.
  m_device = -1;
  rusage before{}, after{};
  // RUSAGE_SELF covers all threads of the process, so the reader's work is counted. The limit of
  // 300000 microseconds over a sleep of one second is 30 percent of one core.
  getrusage(RUSAGE_SELF, &before);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  getrusage(RUSAGE_SELF, &after);
  auto micros = [](const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
  };
  EXPECT_LT(micros(after) - micros(before), 300000) << "CPU time used while the reads failed";
  Log();
}

TEST_F(RdpGatewayRelayTest, ChannelNamesFromTheMachineSettingsAndAnOversizedFrame) {
  ASSERT_TRUE(RegSetHKLMTrovanelGatewayRDPServerVirtualChannelName("DLVNA"));
  ASSERT_TRUE(RegSetHKLMTrovanelGatewayRDPClientVirtualChannelName("DLVNA"));
  Connect();
  EXPECT_STREQ(ChannelHarness::Channel().name, "DLVNA");
  EXPECT_EQ(ChannelHarness::OpenedName(), "DLVNA");
  // 2001 bytes of payload and the header make 2009 (1600 and 409), one byte more than the frame
  // that passes in the first test.
  m_server.Message(Frame(2001), {1600, 409});
  std::string frame = Frame(10);
  m_server.Message(frame);
  EXPECT_EQ(DeviceReceives(frame.size()), frame) << "nothing of the refused frame reaches the device";
  std::string log = Log();
  EXPECT_NE(log.find("VCChannelName for client: 'DLVNA'"), std::string::npos) << log;
  EXPECT_NE(log.find("Reconstitution frame error"), std::string::npos);
}

}  // namespace
