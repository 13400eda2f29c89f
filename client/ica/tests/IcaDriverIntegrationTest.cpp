// The compatible ICA driver library as an ICA client drives it (our host plays the client): the
// channel opened by name and the hook registered, a host message answered through the output-buffer
// procedures at the next poll, a busy output buffer that keeps the reply for the poll after, the
// module information, and the refusals of the winstation driver passed back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/ica/tests/IcaClientHost.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

// Both messages contain zero bytes, so their lengths are given explicitly; a plain C string would
// stop at the second byte. The reply is an 8-byte header plus nine bytes of text with its final
// zero, 17 bytes in all.
const std::string kGetVersion("\x03\x00\x00\x01\x00\x09\x00\x00", 8);
const std::string kVersionReply = std::string("\x03\x00\x00\x01\x00\x09\x00\x09", 8) + std::string("4.7.0220\0", 9);

// Global because the profile callbacks are plain function pointers with no context argument; a
// test clears it before Load to see its own lookups alone.
std::string g_sections;
// Returning the caller's default makes the driver behave as if the client had no such setting,
// while the lookup is still recorded as "section/key;".
int32_t RecordingGetInt(const char* section, const char* key, int32_t defaultValue) {
  g_sections += std::string(section) + "/" + key + ";";
  return defaultValue;
}
// snprintf cuts the default to the buffer, and strlen then gives the length that really fitted,
// not the length wanted.
int32_t RecordingGetString(const char*, const char*, const char* defaultValue, char* buffer, int32_t size) {
  snprintf(buffer, static_cast<size_t>(size), "%s", defaultValue);
  return static_cast<int32_t>(strlen(buffer));
}

}  // namespace

class IcaDriverIntegrationTest : public ::testing::Test {
 protected:
  // The work folder variable starts out unset, so finding it later proves that the driver set it
  // in this test. The print server setting keeps the machine's real printers out of the run.
  IcaDriverIntegrationTest()
      : m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()),
        m_profile("USERPROFILE", m_root.Path().c_str()),
        m_temp("TEMP", nullptr),
        m_tmp("TMP", nullptr),
        m_variable("DELVANEWORKDIR", nullptr),
        m_cups("CUPS_SERVER", "127.0.0.1:1") {
    // The folder comes after the variable that names it, which is early enough because the driver
    // is loaded later, in the test body. Owner-only access is what the XDG rules demand of a
    // runtime directory.
    std::filesystem::create_directories(m_root / "run");
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
  }

  // The run logs the driver wrote in its work folder (one a start).
  std::string RunLog() const {
    // With the error code overload a missing folder gives an empty loop and an empty text, so a
    // log check fails normally instead of throwing. Directory order is unspecified, so tests
    // should search the text and not rely on the order of several logs.
    std::filesystem::path folder = m_root / "run/TrovanelClient";
    std::error_code ignored;
    std::stringstream text;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("TrovanelClient.", 0) == 0 && name.find(".delvane.ICA.log") != std::string::npos) {
        std::ifstream in(entry.path());
        text << in.rdbuf();
      }
    }
    return text.str();
  }

  // Must stay the first member: the variables below are initialised from its path, and they are
  // destroyed before it.
  TempRoot m_root;
  ScopedEnv m_runtime, m_profile, m_temp, m_tmp, m_variable, m_cups;
};

TEST_F(IcaDriverIntegrationTest, OpensDlvnaAndAnswersAtTheNextPoll) {
  IcaClientHost host(TROVANEL_ICA_DRIVER);
  ASSERT_EQ(host.Error(), "");
  g_sections.clear();
  ASSERT_EQ(host.Load(RecordingGetInt, RecordingGetString), 0);
  EXPECT_EQ(host.DriverLink().ProcCount, DLL__COUNT);

  uint16_t size = 0;
  ASSERT_EQ(host.Open(&size), 0);
  EXPECT_EQ(size, sizeof(VDOPEN));
  EXPECT_EQ(host.ChannelName(), "DLVNA");
  // The mask is one bit shifted by the host's channel number: channel 7 gives 128.
  EXPECT_EQ(host.OpenRecord().ChannelMask, 1u << 7);
  EXPECT_EQ(host.Hook().Type, 7);
  EXPECT_EQ(host.Hook().pVdData, &host.Vd());
  EXPECT_EQ(host.Vd().pPrivate, nullptr);
  const char* variable = getenv("DELVANEWORKDIR");
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(std::string(variable), m_root / "run/TrovanelClient");
  EXPECT_NE(g_sections.find("Trovanel/"), std::string::npos) << "the print defaults come from the ICA client";

  EXPECT_EQ(host.Poll(), CLIENT_STATUS_NO_DATA) << "nothing pending";
  EXPECT_TRUE(host.frames.empty());
  host.Deliver(kGetVersion);
  // The poll that sends the reply also reports no data, so the written frame, not the return code,
  // shows that something went out.
  EXPECT_EQ(host.Poll(), CLIENT_STATUS_NO_DATA);
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(host.frames[0].bytes, kVersionReply);
  EXPECT_EQ(host.frames[0].channel, 7);
  EXPECT_EQ(host.frames[0].headerLength, kVersionReply.size());
  EXPECT_EQ(host.Poll(), CLIENT_STATUS_NO_DATA);
  EXPECT_EQ(host.frames.size(), 1u) << "a reply goes out once";

  EXPECT_EQ(host.Close(), 0);
  std::string log = RunLog();
  EXPECT_NE(log.find("vdDlVneN BuildDate"), std::string::npos);
  EXPECT_NE(log.find("Delvane client compatibility activated."), std::string::npos);
  EXPECT_NE(log.find("virtual driver DLVNA registered [vdDlVneN]."), std::string::npos);
  // The size logged is that of the 8-byte request, not of the 17-byte reply.
  EXPECT_NE(log.find("Datas arrival - ICA - (8 bytes)"), std::string::npos);
  EXPECT_NE(log.find("End of ICA session [vdDlVneN]"), std::string::npos);
}

TEST_F(IcaDriverIntegrationTest, ABusyOutputBufferKeepsTheReplyForTheNextPoll) {
  IcaClientHost host(TROVANEL_ICA_DRIVER);
  ASSERT_EQ(host.Load(), 0);
  ASSERT_EQ(host.Open(), 0);
  // One refusal is enough to split the sending over two polls: the first reports the busy buffer
  // and must keep the reply, the second writes it, and the third must not write it again.
  host.refuseReservations = 1;
  host.Deliver(kGetVersion);
  EXPECT_EQ(host.Poll(), CLIENT_ERROR_NO_OUTBUF);
  EXPECT_EQ(host.reservationsRefused, 1);
  EXPECT_TRUE(host.frames.empty());
  EXPECT_EQ(host.Poll(), CLIENT_STATUS_NO_DATA);
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(host.frames[0].bytes, kVersionReply);
  EXPECT_EQ(host.Poll(), CLIENT_STATUS_NO_DATA);
  EXPECT_EQ(host.frames.size(), 1u);
  host.Close();
  // The 1 is the code the host's Reserve returned, not the number of refusals.
  EXPECT_NE(RunLog().find("OutBufReserve returns 1"), std::string::npos);
}

TEST_F(IcaDriverIntegrationTest, ModuleInformationLastErrorAndQueries) {
  IcaClientHost host(TROVANEL_ICA_DRIVER);
  ASSERT_EQ(host.Load(), 0);
  ASSERT_EQ(host.Open(), 0);

  uint8_t buffer[64];
  memset(buffer, 0xAA, sizeof(buffer));
  // 40 bytes are offered where 48 are needed, so the call must fail, put 48 into ByteCount and
  // leave the 0xAA filling alone.
  VDINFO info = {buffer, 40};
  uint16_t size = 0;
  EXPECT_EQ(host.Call(DLL__INFO, &info, &size), CLIENT_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(info.ByteCount, 48);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(buffer[0], 0xAA) << "nothing written into a short buffer";

  info.ByteCount = 64;
  EXPECT_EQ(host.Call(DLL__INFO, &info, &size), 0);
  EXPECT_EQ(info.ByteCount, 48);
  // The whole 64 bytes are compared, so the bytes still 0xAA here must be left untouched by the
  // driver, both the gaps inside the 48-byte record and the 16 bytes behind it. The first two
  // bytes hold the record's length, 0x30 = 48, low byte first.
  std::string expected(64, '\xAA');
  expected.replace(0, 2, std::string("\x30\x00", 2));
  expected[3] = 3;
  expected[4] = 1;
  expected[5] = 1;
  expected[19] = 0;
  expected.replace(36, 4, std::string("\x80\x00\x00\x00", 4));  // channel 7
  expected.replace(40, 2, std::string("\x00\x00", 2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), sizeof(buffer)), expected);

  host.Vd().LastError = 42;
  // Filled with 'x' so that the empty message is known to be written by the driver and not left
  // over.
  VDLASTERROR error;
  memset(&error, 'x', sizeof(error));
  EXPECT_EQ(host.Call(DLL__GETLASTERROR, &error, &size), 0);
  EXPECT_EQ(error.Error, 42);
  EXPECT_EQ(error.Message[0], '\0');

  EXPECT_EQ(host.Call(DLL__QUERYINFORMATION, nullptr, &size), 0);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(host.Call(DLL__SETINFORMATION, nullptr, &size), 0);
  host.Close();
}

TEST_F(IcaDriverIntegrationTest, WinstationDriverRefusalsAreReturned) {
  {
    IcaClientHost host(TROVANEL_ICA_DRIVER);
    ASSERT_EQ(host.Load(), 0);
    // The host notes the channel name and then refuses. Open must hand back this very code, and
    // the unset variable shows that the engine waits for the channel.
    host.queryResult = 1234;
    EXPECT_EQ(host.Open(), 1234);
    EXPECT_EQ(getenv("DELVANEWORKDIR"), nullptr) << "no engine started";
    EXPECT_NE(RunLog().find("Could not open virtual channel DLVNA (error 1234)."), std::string::npos);
    host.Close();
  }
  // A second host, loaded after the first one has closed its library, accepts the channel but
  // refuses the hook. The variable is still unset, so the engine start must come after both steps.
  IcaClientHost host(TROVANEL_ICA_DRIVER);
  ASSERT_EQ(host.Load(), 0);
  host.hookResult = 77;
  EXPECT_EQ(host.Open(), 77);
  EXPECT_EQ(getenv("DELVANEWORKDIR"), nullptr);
  host.Close();
  EXPECT_NE(RunLog().find("Could not register write hook rc=77"), std::string::npos);
}
