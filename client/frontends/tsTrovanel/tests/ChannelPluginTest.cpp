#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/agent/ClientSettings.h"
#include "client/frontends/common/tests/ChannelHarness.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/TempRoot.h"

namespace {

std::string Frame(WORD wantAck, WORD command, const std::string& payload) {
  std::string frame = {3, 0, 0, static_cast<char>(wantAck), static_cast<char>(command >> 8),
                       static_cast<char>(command), static_cast<char>(payload.size() >> 8),
                       static_cast<char>(payload.size())};
  return frame + payload;
}

const std::string kVersionRequest = Frame(1, 9, "");
const std::string kAckHeader("\x03\x00\x00\x01\x00\x09", 6);

class ChannelPluginTest : public ::testing::Test {
 protected:
  ChannelPluginTest() : m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()) {
    std::filesystem::create_directories(m_root / "run");
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
  }

  void Connect(const char* path = TROVANEL_PLUGIN_PATH) {
    ASSERT_TRUE(m_client.Load(path));
    m_client.Event(CHANNEL_EVENT_INITIALIZED);
    m_client.Event(CHANNEL_EVENT_CONNECTED);
  }
  // The run's log, once the plug-in's logging has stopped.
  std::string Log(const char* kind = "RDP") {
    m_client.Event(CHANNEL_EVENT_TERMINATED);
    std::string text;
    for (const auto& file : std::filesystem::directory_iterator(m_root / "run/TrovanelClient")) {
      if (file.path().string().ends_with(std::string(".") + kind + ".log")) text += ReadFileBytes(file.path());
    }
    return text;
  }
  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  static std::vector<ChannelHarness::TWrite>& Writes() { return ChannelHarness::Writes(); }

  TempRoot m_root;
  ScopedEnv m_runtime;
  ChannelHarness m_client;
};

TEST_F(ChannelPluginTest, RegistersTheChannelAndAnswersAMessageOfAnyChunking) {
  Connect();
  EXPECT_STREQ(ChannelHarness::Channel().name, "TROVNL");
  EXPECT_EQ(ChannelHarness::Channel().options, CHANNEL_OPTION_INITIALIZED | CHANNEL_OPTION_ENCRYPT_RDP);
  EXPECT_EQ(ChannelHarness::OpenedName(), "TROVNL");
  struct TCase {
    const char* name;
    std::vector<size_t> chunks;
  } cases[] = {{"only", {8}}, {"first-middle-last", {3, 3, 2}}, {"first-last", {7, 1}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Writes().clear();
    m_client.Message(kVersionRequest, c.chunks);
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0].bytes.substr(0, 6), kAckHeader);
    EXPECT_EQ(Writes()[0].bytes.back(), '\0');
    m_client.Complete(Writes()[0]);
  }
  // The host's channel is a byte stream: one channel message may carry several frames, and a frame may
  // go on in the next message.
  Writes().clear();
  std::string three = kVersionRequest + kVersionRequest + kVersionRequest;
  m_client.Message(three.substr(0, 12), {5, 7});
  m_client.Message(three.substr(12), {12});
  ASSERT_EQ(Writes().size(), 3u);
  for (const auto& write : Writes()) EXPECT_EQ(write.bytes.substr(0, 6), kAckHeader);
  std::string log = Log();
  EXPECT_EQ(Count(log, "Datas arrival - RDP - (8 bytes)"), 6) << log;
  EXPECT_EQ(Count(log, "Writing "), 6);
}

TEST_F(ChannelPluginTest, TheExtendedEntryThatFreeRdpLooksForFirstServesAsTheClassicOne) {
  for (const char* path : {TROVANEL_PLUGIN_PATH, TROVANEL_VMWARE_PLUGIN_PATH}) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(dlsym(library, "VirtualChannelEntryEx"), nullptr) << path;
    EXPECT_NE(dlsym(library, "VirtualChannelEntry"), nullptr) << path;
    dlclose(library);
  }
  ASSERT_TRUE(m_client.LoadEx(TROVANEL_PLUGIN_PATH));
  m_client.Event(CHANNEL_EVENT_INITIALIZED);
  m_client.Event(CHANNEL_EVENT_CONNECTED);
  EXPECT_STREQ(ChannelHarness::Channel().name, "TROVNL");
  EXPECT_EQ(ChannelHarness::OpenedName(), "TROVNL");
  m_client.Message(kVersionRequest, {3, 5});
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_EQ(Writes()[0].bytes.substr(0, 6), kAckHeader);
  m_client.Complete(Writes()[0]);
  m_client.Message(kVersionRequest);
  ASSERT_EQ(Writes().size(), 2u);
  EXPECT_EQ(Writes()[1].userData, Writes()[0].userData) << "the completed write's buffer serves again";
  std::string log = Log();
  EXPECT_EQ(Count(log, "Datas arrival - RDP - (8 bytes)"), 2) << log;
  EXPECT_EQ(Count(log, "tsTrovanel BuildDate "), 1);
}

TEST_F(ChannelPluginTest, MessageLimitBrokenMessagesAndReconnections) {
  ASSERT_TRUE(RegSetHKCUTrovanelClientDebugMode(1));  // the reasons come at Debug, each on a line of its own
  Connect();
  // 8 + 2000 bytes: the largest frame passes; one byte more is refused whole, and no reply goes out.
  std::string name(1999, 'n');
  m_client.Message(Frame(1, 20, name + '\0'), {1600, 408});
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_EQ(Writes()[0].bytes.substr(4, 2), std::string("\x00\x14", 2));  // the name's answer
  m_client.Message(Frame(1, 20, name + "n" + '\0'), {1600, 409});
  EXPECT_EQ(Writes().size(), 1u);
  // Chunks short of the announced total are dropped, never parsed with stale bytes.
  m_client.Chunk(kVersionRequest.substr(0, 3), 8, CHANNEL_FLAG_FIRST);
  m_client.Chunk(kVersionRequest.substr(5, 3), 8, CHANNEL_FLAG_LAST);
  EXPECT_EQ(Writes().size(), 1u);
  // A message cut off by a new FIRST chunk, or by a disconnection, leaves nothing behind.
  m_client.Chunk(Frame(1, 19, "").substr(0, 4), 8, CHANNEL_FLAG_FIRST);
  m_client.Message(kVersionRequest, {4, 4});
  ASSERT_EQ(Writes().size(), 2u);
  EXPECT_EQ(Writes()[1].bytes.substr(0, 6), kAckHeader);
  m_client.Chunk(Frame(1, 19, "").substr(0, 4), 8, CHANNEL_FLAG_FIRST);
  m_client.Event(CHANNEL_EVENT_DISCONNECTED);
  m_client.Event(CHANNEL_EVENT_CONNECTED);
  m_client.Chunk(kVersionRequest.substr(4), 8, CHANNEL_FLAG_LAST);
  EXPECT_EQ(Writes().size(), 2u);
  m_client.Message(kVersionRequest);
  ASSERT_EQ(Writes().size(), 3u);
  EXPECT_EQ(Writes()[2].bytes.substr(0, 6), kAckHeader);

  std::string log = Log();
  // The frame past 2008 bytes, the short message, the message cut off by the next FIRST chunk and the
  // rest of a message after the reconnection.
  EXPECT_EQ(Count(log, "Reconstitution frame error"), 4) << log;
  EXPECT_EQ(Count(log, "Reconstitution frame error ("), 0) << "the line is the text alone";
  EXPECT_EQ(Count(log, "] 6 of 8 bytes received, message dropped"), 1);
  EXPECT_EQ(Count(log, "Datas arrival"), 3);
}

TEST_F(ChannelPluginTest, AMessageOverTheBoundOrWhoseChunksDoNotAddUpIsParsedInNoPart) {
  Connect();
  struct TChunk {
    std::string data;
    UINT32 total, flags;
  };
  std::string text(2999, 'v');  // a V1 text, one channel message: past the 2008-byte bound
  struct TCase {
    const char* name;
    std::vector<TChunk> chunks;
  } cases[] = {
      {"one chunk announcing 3000 bytes", {{kVersionRequest, 3000, CHANNEL_FLAG_ONLY}}},
      {"a whole frame first of 3000 bytes",
       {{kVersionRequest, 3000, CHANNEL_FLAG_FIRST}, {kVersionRequest, 3000, CHANNEL_FLAG_LAST}}},
      {"8 and 8 bytes of 8", {{kVersionRequest, 8, CHANNEL_FLAG_FIRST}, {kVersionRequest, 8, CHANNEL_FLAG_LAST}}},
      {"a whole frame and more than the total",
       {{kVersionRequest, 12, CHANNEL_FLAG_FIRST}, {kVersionRequest, 12, CHANNEL_FLAG_LAST}}},
      {"a text of 3000 bytes", {{text.substr(0, 1600), 3000, CHANNEL_FLAG_FIRST},
                                {text.substr(1600) + '\0', 3000, CHANNEL_FLAG_LAST}}},
      {"a whole frame first of more than 32 KiB", {{kVersionRequest, 32769, CHANNEL_FLAG_FIRST}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const TChunk& chunk : c.chunks) m_client.Chunk(chunk.data, chunk.total, chunk.flags);
    EXPECT_TRUE(Writes().empty());
  }
  // xrdp's channel server sends several of the host's frames as one message, up to 32 KiB: 16 of the
  // largest frames (32128 bytes) in chunks of 1600 bytes are all parsed.
  std::string frames;
  for (int i = 0; i < 16; ++i) frames += Frame(1, 20, std::string(1999, 'n') + '\0');
  std::vector<size_t> chunks(frames.size() / 1600, 1600);
  chunks.push_back(frames.size() % 1600);
  m_client.Message(frames, chunks);
  EXPECT_FALSE(Writes().empty());
  std::string log = Log();
  EXPECT_EQ(Count(log, "Reconstitution frame error"), 6) << log;
  EXPECT_EQ(Count(log, "Datas arrival - RDP - (2008 bytes)"), 16);
  EXPECT_EQ(Count(log, "Datas arrival"), 16);
}

TEST_F(ChannelPluginTest, EachReplyStaysUntouchedUntilItsWriteCompletes) {
  Connect();
  m_client.Message(kVersionRequest);
  m_client.Message(Frame(1, 19, ""));  // no open file: a NACK
  ASSERT_EQ(Writes().size(), 2u);
  EXPECT_NE(Writes()[0].userData, Writes()[1].userData);
  std::string first(static_cast<const char*>(Writes()[0].userData), Writes()[0].bytes.size());
  EXPECT_EQ(first, Writes()[0].bytes);
  EXPECT_EQ(std::string(static_cast<const char*>(Writes()[1].userData), 4), std::string("\x03\x00\x00\x00", 4));
  m_client.Complete(Writes()[0]);
  m_client.Complete(Writes()[1]);
  // Without acknowledgement asked, nothing is written.
  m_client.Message(Frame(0, 9, ""));
  EXPECT_EQ(Writes().size(), 2u);
}

TEST_F(ChannelPluginTest, OptionsWithoutTheInitializedBitUnloadThePlugin) {
  ChannelHarness::ForceOptions(0);
  EXPECT_FALSE(m_client.Load(TROVANEL_PLUGIN_PATH));
  std::string log = Log();
  EXPECT_EQ(Count(log, "VirtualChannelInit cd.options: 0"), 1) << log;
  EXPECT_EQ(Count(log, "Trovanel Driver closed."), 1);
}

// A client that keeps the library loaded calls the entry again for the next session: the first
// session's copy of the entry points is freed (the sanitizer's leak check at the end shows it), and
// the second session is served.
TEST_F(ChannelPluginTest, ASecondEntryOfALoadedLibraryFreesTheFirstCopyAndServes) {
  Connect();
  Log();
  Connect();
  m_client.Message(kVersionRequest);
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_EQ(Writes()[0].bytes.substr(0, 6), kAckHeader);
}

TEST_F(ChannelPluginTest, DebugModeHoldsForOneLoad) {
  ASSERT_TRUE(RegSetHKCUTrovanelClientDebugMode(1));
  Connect();
  EXPECT_EQ(RegGetHKCUTrovanelClientDebugMode(), 0);
  m_client.Message(kVersionRequest, {5, 3});
  std::string log = Log();
  EXPECT_EQ(Count(log, "Debug mode activated"), 1) << log;
  EXPECT_EQ(Count(log, "CHANNEL_EVENT_DATA_RECEIVED"), 2);
  EXPECT_EQ(Count(log, "First=1 Mid=0 Last=0 Only=0"), 1);
  EXPECT_EQ(Count(log, "tsTrovanel BuildDate "), 1);
}

TEST_F(ChannelPluginTest, WithoutDebugModeNoDebugLinesAndTheVmwareBuildLogsItsKind) {
  Connect(TROVANEL_VMWARE_PLUGIN_PATH);
  m_client.Message(kVersionRequest);
  ASSERT_EQ(Writes().size(), 1u);
  std::string log = Log("VDP");
  EXPECT_EQ(Count(log, "vwTrovanel BuildDate "), 1) << log;
  EXPECT_EQ(Count(log, "Datas arrival - VDP - (8 bytes)"), 1);
  EXPECT_EQ(Count(log, "Debug mode activated"), 0);
}

// A print request the host sent just before the session ends: the client's end of the channel waits for
// it to print before the library may go.
class ChannelPluginPrintTest : public SpoolerFixture {
 protected:
  ChannelPluginPrintTest() : m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()) {
    std::filesystem::create_directories(m_root / "run");
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
  }

  ScopedEnv m_runtime;
  ChannelHarness m_client;
};

TEST_F(ChannelPluginPrintTest, ARequestQueuedWhenTheSessionEndsIsStillPrinted) {
  std::string printed = m_root / "printed.out";
  AddLocalPort(printed);
  AddTestPrinter("Office", printed);
  ASSERT_TRUE(m_client.Load(TROVANEL_PLUGIN_PATH));
  m_client.Event(CHANNEL_EVENT_INITIALIZED);
  m_client.Event(CHANNEL_EVENT_CONNECTED);
  std::string document = "%PDF-1.4\nthe last page\n%%EOF\n";
  std::ofstream(m_root / "run/TrovanelClient/last.pdf", std::ios::binary) << document;
  // Direct printing on the mapped printer, queued for the print worker; the session ends at once.
  m_client.Message("00?1>0?89>%TEMP%\\TrovanelClient\\last.pdf?0?2?0?Office");
  m_client.Event(CHANNEL_EVENT_TERMINATED);
  EXPECT_EQ(ReadFileBytes(printed), document);
}

}  // namespace
