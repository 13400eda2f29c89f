/*
 * Runs CAcrobatDde against a Python process that plays the reader, and checks the commands it
 * receives and the error texts left behind. The fixture sets up a temporary root, a reader path
 * and a log file; StartReader chooses the peer's behaviour by mode, and Received returns the
 * logged commands and empties the log. The service name and error text tests need no process. The
 * last test starts no peer, so that connecting has to fail.
 */
#include "commonlibcpp/base/AcrobatDde.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Ddeml.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Process.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

// A stand-in reader (tests/peer/dde_reader.py) serving the service of a Reader 11 path.
class AcrobatDdeTest : public ::testing::Test {
 protected:
  // The reader path is a link to /bin/true: launching it succeeds, but the program ends at once
  // and offers no DDE service. The conversations in these tests are therefore served by the
  // process from StartReader.
  AcrobatDdeTest() {
    std::filesystem::create_directories(m_root / "opt/Reader 11.0");
    std::filesystem::create_symlink("/bin/true", m_reader);
  }
  // Tests that never started a peer have a null handle and nothing to stop. Otherwise the peer is
  // ended and awaited, for at most 5 seconds, before the members, m_root among them, are
  // destroyed.
  ~AcrobatDdeTest() override {
    if (!m_process) return;
    kill(static_cast<pid_t>(m_pid), SIGTERM);
    WaitForSingleObject(m_process, 5000);
    CloseHandle(m_process);
  }

  // Returns void because ASSERT_* leaves its function with a plain return; a failure here ends
  // this helper, not the calling test.
  void StartReader(const char* mode) {
    // AcroViewR11 has to match what GetServiceName makes of m_reader: AcroRd32.exe gives the R and
    // "Reader 11.0" the 11.
    std::string socket = DdeSocketPath("AcroViewR11").GetString();
    m_process = StartProcess({"python3", TROVANEL_SOURCE_DIR "/commonlibcpp/base/tests/peer/dde_reader.py",
                              socket.c_str(), mode, m_log.c_str()},
                             nullptr, &m_pid);
    ASSERT_NE(m_process, nullptr);
    // The socket appears some time after the process starts. Without this wait a test could try to
    // connect before the service exists.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(socket); }));
  }

  // What the reader received since the last call.
  std::vector<std::string> Received() {
    // A missing log gives an empty list, which is also the answer when nothing was sent. Since the
    // file is removed after reading, the peer must open it by name again for later commands to be
    // seen.
    std::vector<std::string> lines;
    std::ifstream in(m_log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(m_log);
    return lines;
  }

  // Must stay the first member: the runtime directory, reader path and log path below are built
  // from it, and members are initialized in the order of declaration.
  TempRoot m_root;
  ScopedEnv m_runtime{"XDG_RUNTIME_DIR", (m_root / "run").c_str()};
  std::string m_reader = m_root / "opt/Reader 11.0/AcroRd32.exe";
  std::string m_log = m_root / "reader.log";
  HANDLE m_process = nullptr;
  DWORD m_pid = 0;
};

TEST(AcrobatDdeNames, ServiceFollowsTheReaderAndTheFirstVersionFound) {
  // The executable decides between R and A whatever its letter case, and the folder gives the
  // version. The path holding both 11.0 and 10.0 expects R10 although 11.0 stands first, so the
  // position in the path does not decide. "Reader 12" has no dot after the number and falls back
  // to the plain name, as does an empty path.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Program Files\\Adobe\\Reader 11.0\\Reader\\AcroRd32.exe", "AcroViewR11"},
      {"C:\\Program Files\\Adobe\\Acrobat 10.0\\Acrobat\\Acrobat.exe", "AcroViewA10"},
      {"/opt/reader/acrord32.EXE", "acroview"},
      {"/opt/Reader 11.0/old 10.0/ACRORD32.exe", "AcroViewR10"},
      {"/opt/Acrobat 14.1/Acrobat.exe", "AcroViewA14"},
      {"/opt/Reader 12/AcroRd32.exe", "acroview"},
      {"", "acroview"},
  };
  for (const auto& [path, service] : cases) EXPECT_EQ(CAcrobatDde::GetServiceName(path), service) << path;
}

TEST(AcrobatDdeNames, ErrorTexts) {
  EXPECT_EQ(GetDdeErrorText(0), "No DDE Error.");
  EXPECT_EQ(GetDdeErrorText(0x400A), "A client's attempt to establish a conversation has failed.");
  // A code without a text of its own is shown in decimal: 0x4012 is 16384 + 18 = 16402.
  EXPECT_EQ(GetDdeErrorText(0x4012), "DDE Error 16402");
  CString invalid = GetDdeErrorText(0x4006);
  EXPECT_EQ(invalid.Left(61), "A parameter failed to be validated by the DDEML. Some of the ");
  // Five line breaks make six lines; the start and the end are compared separately, so the lines
  // between are checked by their count alone.
  EXPECT_EQ(std::count(invalid.GetString(), invalid.GetString() + invalid.GetLength(), '\n'), 5);
  const std::string last = "\nMore than one instance of the application used the same object.";
  EXPECT_EQ(invalid.Right(static_cast<int>(last.size())), last.c_str());
}

TEST_F(AcrobatDdeTest, EachSequenceSendsItsCommandTexts) {
  StartReader("ack");
  const char* reader = m_reader.c_str();
  const std::string open = R"(1 [DocOpen("f")])", close = R"(1 [DocClose("f")])";
  struct Case {
    std::function<BOOL(CAcrobatDde&)> run;
    std::vector<std::string> expected;
  };
  // The flag after the file name keeps the document open, so TRUE drops the DocClose.
  // AcrobatOpenPrintDocument takes two more, print and silent: FALSE, TRUE, TRUE gives open,
  // FilePrintSilent and close, while three times FALSE gives just open and close.
  // AcrobatPrintDocumentTo is given a printer only, and "Driver" and "LPT1" are filled in for it.
  const Case cases[] = {
      {[&](CAcrobatDde& d) { return d.AcrobatOpenDocument(reader, "f"); }, {open}},
      {[&](CAcrobatDde& d) { return d.AcrobatPrintDocument(reader, "f", FALSE); },
       {open, R"(1 [FilePrint("f")])", close}},
      {[&](CAcrobatDde& d) { return d.AcrobatPrintDocumentSilent(reader, "f", TRUE); },
       {open, R"(1 [FilePrintSilent("f")])"}},
      {[&](CAcrobatDde& d) { return d.AcrobatPrintDocumentTo(reader, "f", FALSE, "printer"); },
       {open, R"(1 [FilePrintTo("f","printer","Driver","LPT1")])", close}},
      {[&](CAcrobatDde& d) { return d.AcrobatOpenPrintDocument(reader, "f", FALSE, TRUE, TRUE); },
       {open, R"(1 [FilePrintSilent("f")])", close}},
      {[&](CAcrobatDde& d) { return d.AcrobatOpenPrintDocument(reader, "f", TRUE, TRUE, FALSE); },
       {open, R"(1 [FilePrint("f")])"}},
      {[&](CAcrobatDde& d) { return d.AcrobatOpenPrintDocument(reader, "f", FALSE, FALSE, FALSE); }, {open, close}},
      {[&](CAcrobatDde& d) { return d.AcrobatHideReader(reader); }, {"1 [AppHide()]"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    CAcrobatDde dde;
    EXPECT_TRUE(cases[i].run(dde)) << i << ": " << dde.GetLastErrorString().GetString();
    // A sequence that succeeds also ends its conversation and uninitializes DDE, so nothing is
    // left for the destructor.
    EXPECT_FALSE(dde.IsInitialized()) << i;
    EXPECT_EQ(dde.GetLastErrorString(), "No error") << i;
    EXPECT_EQ(Received(), cases[i].expected) << i;
  }
}

TEST_F(AcrobatDdeTest, BasicCommandsAndPrintToSteps) {
  StartReader("ack");
  CAcrobatDde dde;
  ASSERT_TRUE(dde.Initialize());
  ASSERT_TRUE(dde.Connect(m_reader.c_str()));
  EXPECT_TRUE(dde.AppShow());
  EXPECT_TRUE(dde.AppExit());
  // Unlike the Acrobat... sequences, the single steps work on the conversation opened above and
  // leave it open, so Disconnect still succeeds afterwards.
  EXPECT_TRUE(dde.OpenPrintToAndClose("a b.pdf", "HP", "drv", "IP_1"));
  EXPECT_FALSE(dde.IsBusy());
  EXPECT_EQ(Received(), (std::vector<std::string>{"1 [AppShow()]", "1 [AppExit()]", R"(1 [DocOpen("a b.pdf")])",
                                                   R"(1 [FilePrintTo("a b.pdf","HP","drv","IP_1")])",
                                                   R"(1 [DocClose("a b.pdf")])"}));
  EXPECT_TRUE(dde.Disconnect());
  EXPECT_FALSE(dde.IsConnected());
  // Each step of the teardown works once and then reports what is missing. Disconnect and Execute
  // word the lost connection differently, and both texts are fixed here.
  EXPECT_FALSE(dde.Disconnect());
  EXPECT_EQ(dde.GetLastErrorString(), "Not yet connected to DDE server");
  EXPECT_FALSE(dde.Execute("[AppShow()]"));
  EXPECT_EQ(dde.GetLastErrorString(), "DDE server not yet connected");
  EXPECT_TRUE(dde.Uninitialize());
  EXPECT_FALSE(dde.Uninitialize());
  EXPECT_EQ(dde.GetLastErrorString(), "DDE not yet initialized");
  // Without Initialize the call is refused with the DDE text, not with one about starting or
  // reaching the reader.
  EXPECT_FALSE(dde.Connect(m_reader.c_str()));
  EXPECT_EQ(dde.GetLastErrorString(), "DDE not yet initialized");
}

TEST_F(AcrobatDdeTest, ArgumentWithADoubleQuoteIsRefusedBeforeSending) {
  StartReader("ack");
  CAcrobatDde dde;
  ASSERT_TRUE(dde.Initialize());
  ASSERT_TRUE(dde.Connect(m_reader.c_str()));
  EXPECT_FALSE(dde.DocOpen("a\"b.pdf"));
  EXPECT_EQ(dde.GetLastErrorString(),
            "The argument 'a\"b.pdf' holds a double quote, which a DDE command cannot carry");
  // Arguments are checked command by command, not for the whole sequence up front: DocOpen("f")
  // has already gone out when the printer name is refused. That is why the log below holds a
  // DocOpen but no FilePrintTo, and nothing of the first refused call.
  EXPECT_FALSE(dde.OpenAndPrintTo("f", "Print\"er", "d", "p"));
  EXPECT_TRUE(dde.DocClose("f"));  // the conversation still works
  EXPECT_EQ(Received(), (std::vector<std::string>{R"(1 [DocOpen("f")])", R"(1 [DocClose("f")])"}));
}

TEST_F(AcrobatDdeTest, BusyReaderFailsAfterElevenAttempts) {
  StartReader("busy");
  CAcrobatDde dde;
  EXPECT_FALSE(dde.AcrobatPrintDocument(m_reader.c_str(), "f", FALSE));
  EXPECT_EQ(dde.GetLastErrorString(),
            "Unable to execute DDE transaction '[DocOpen(\"f\")]' (The response to the transaction caused the "
            "DDE_FBUSY flag to be set.)");
  EXPECT_TRUE(dde.IsConnected());  // left to the destructor
  // Eleven equal lines are the first attempt and ten repeats. No FilePrint follows, as the
  // sequence stops at the command that failed.
  EXPECT_EQ(Received(), std::vector<std::string>(11, R"(1 [DocOpen("f")])"));
}

TEST_F(AcrobatDdeTest, ReaderThatGoesAwayFailsWithinTheRetryBound) {
  StartReader("close");
  CAcrobatDde dde;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(dde.AcrobatOpenDocument(m_reader.c_str(), "f"));
  // The time is bounded because a reader that vanishes in mid-conversation must lead to an error,
  // not to an endless wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHangBound);
  EXPECT_EQ(dde.GetLastErrorString(),
            "Unable to execute DDE transaction '[DocOpen(\"f\")]' (A client's attempt to establish a conversation "
            "has failed.)");
  // The command arrived once. The error above speaks of establishing a conversation, so what
  // failed in the end was reaching the reader again, not a second DocOpen.
  EXPECT_EQ(Received(), std::vector<std::string>{R"(1 [DocOpen("f")])"});
}

TEST_F(AcrobatDdeTest, FailingDocCloseFailsTheSequenceUnlessKeptOpen) {
  StartReader("noclose");
  {
    CAcrobatDde closing;  // the reader serves one conversation at a time: this one ends first
    EXPECT_FALSE(closing.AcrobatPrintDocumentSilent(m_reader.c_str(), "f", FALSE));
    EXPECT_EQ(closing.GetLastErrorString(),
              "Unable to execute DDE transaction '[DocClose(\"f\")]' (A transaction has failed.)");
  }
  // Drops the commands of the first sequence, so that the comparison below sees only those of the
  // second.
  Received();
  CAcrobatDde keeping;
  // With the document kept open no DocClose is sent, so the command this peer refuses does not
  // come up and the sequence succeeds.
  EXPECT_TRUE(keeping.AcrobatPrintDocumentSilent(m_reader.c_str(), "f", TRUE));
  EXPECT_EQ(Received(), (std::vector<std::string>{R"(1 [DocOpen("f")])", R"(1 [FilePrintSilent("f")])"}));
}

TEST_F(AcrobatDdeTest, ReaderThatCannotStartOrNeverOffersTheService) {
  CAcrobatDde dde;
  ASSERT_TRUE(dde.Initialize());
  // Nothing exists at this path, so the launch itself fails and Connect reports the system's error
  // at once.
  std::string missing = m_root / "opt/none/AcroRd32.exe";
  EXPECT_FALSE(dde.Connect(missing.c_str()));
  EXPECT_EQ(dde.GetLastErrorString(), CString("Unable to execute DDE server ") + missing.c_str() +
                                          " (The system cannot find the file specified. (2/00000002h))");
  auto start = std::chrono::steady_clock::now();
  // Here the launch works but the service never appears, so Connect keeps trying for about 30
  // seconds. The lower limit allows 100 ms of timer tolerance; the test really takes this half
  // minute.
  EXPECT_FALSE(dde.Connect(m_reader.c_str()));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(29900));
  EXPECT_LT(waited, std::chrono::seconds(30) + kHangBound);
  EXPECT_EQ(dde.GetLastErrorString(),
            "Unable to connect to DDE server (A client's attempt to establish a conversation has failed.)");
}

}  // namespace
