// Print requests through the engine's message entry: V2 texts (and FilePrint) parsed, their options
// resolved, printed at once through a recorder registered as the reader, or queued; refusals.
#include "client/agent/ClientSettings.h"
#include "client/agent/tests/PrintFixture.h"

namespace {

// The client configuration of these tests: no preview by default, a short preview wait.
int TestProfileInt(LPCTSTR, LPCTSTR key, int defaultValue) {
  std::string name = key;
  // The 300 comes back as "Wait:300" in the Module.ini case below; other keys keep the caller's
  // default.
  return name == "DefaultPreview" ? 0 : name == "DefaultParam1" ? 300 : defaultValue;
}

}  // namespace

// No test here starts the request worker, so whatever is queued stays in the queue and can be
// counted, and a recorded run of the reader comes from a request printed at once.
class PrintRequestsTest : public PrintFixture {
 protected:
  void SetUp() override {
    m_context.getProfileInt = TestProfileInt;
    m_reader = Recorder("reader");
    RegisterReader(m_reader);
  }
  std::string m_reader;
};

TEST_F(PrintRequestsTest, RequestsPrintedAtOnceRunTheRegisteredReaderWithItsSwitches) {
  std::string file = WorkFile("a.pdf");
  EXPECT_EQ(Text("00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf"), TRUE);
  // Action 1 runs the reader with /p /h. The recorder puts its own path first, so the list has
  // four entries.
  EXPECT_EQ(Recorded(m_reader), (std::vector<std::string>{m_reader, "/p", "/h", file}));
  EXPECT_TRUE(Logged("Print:'\"" + m_reader + "\" /p /h \"" + file + "\"' TempoWaitForARWindow="));

  // V1: the user's settings (action 2 through the reader's own dialog), the compatible file name.
  ASSERT_TRUE(RegSetHKCUTrovanelClientPreview(0));
  // The number before the "&" picks the file: "12&" and the folder lead to delvane12.pdf.
  std::string v1 = WorkFile("delvane12.pdf");
  EXPECT_EQ(Text("12&" + m_workDir), TRUE);
  EXPECT_EQ(Recorded(m_reader), (std::vector<std::string>{m_reader, "/p", v1}));

  // A mapped printer forces action 5; the printer name is one argument whatever it holds.
  EXPECT_EQ(Text("00?2>0?89>%TEMP%\\TrovanelClient\\a.pdf?0?0?0?*Office; rm -rf /"), TRUE);
  EXPECT_TRUE(Logged("action forced has printer mapping set"));
  EXPECT_TRUE(Logged("No local printer matched with filter '*Office; rm -rf /'."));
  // With no printer matched, the name goes out as an empty argument, which keeps Driver and LPT1
  // in their places. The request asked for action 2, but /t shows action 5.
  EXPECT_EQ(Recorded(m_reader), (std::vector<std::string>{m_reader, "/t", file, "", "Driver", "LPT1"}));
  EXPECT_TRUE(Logged("Print:'\"" + m_reader + "\" /t \"" + file + "\" \"\" Driver LPT1'"));

  // The filter '*' alone: every name contains "".
  EXPECT_EQ(Text("00?2>0?89>%TEMP%\\TrovanelClient\\a.pdf?0?0?0?*"), TRUE);
  EXPECT_TRUE(Logged("printer name must contains ''..."));
  EXPECT_FALSE(Logged("printer name must end with ''..."));
  // Takes the record away, so that the next check does not read this run's arguments.
  Recorded(m_reader);

  // FilePrint carries the same text.
  EXPECT_EQ(Ack(60, "00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf"), "");
  EXPECT_EQ(Recorded(m_reader).size(), 4u);
}

TEST_F(PrintRequestsTest, AReaderThatCannotStartFailsThePrintWithItsErrorLine) {
  WorkFile("a.pdf");
  // The file exists but has no execute permission, so the start itself fails and the request
  // returns FALSE at once.
  std::string plain = (m_root / "bin") + "/not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";
  chmod(plain.c_str(), 0644);
  RegisterReader(plain);
  EXPECT_EQ(Text("00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf"), FALSE);
  EXPECT_TRUE(Logged("Unable to execute printing command '\"" + plain + "\" /p /h \""));
}

TEST_F(PrintRequestsTest, OptionCharactersAndPrintConfig) {
  WorkFile("a.pdf");
  // The first option character is the printing option and the second the client option, both read
  // as hexadecimal: "30" gives printing 3 and client 0, "0A" gives client 10. A single "0" is
  // accepted and uses the HKLM server's options. In the last case the wait is the profile's 300,
  // not the 500 of the request.
  struct {
    const char* request;
    int result;
    const char* logged;
  } cases[] = {
      {"30?1>0?89>x.pdf", FALSE, "Incorrect client(0) and/or printing(3) options"},
      {"01?1>0?89>x.pdf", FALSE, "Incorrect client(1) and/or printing(0) options"},
      {"0A?1>0?89>x.pdf", FALSE, "Incorrect client(10) and/or printing(0) options"},
      {"14?1>0?89>x.pdf", FALSE, "Incorrect client(4) and/or printing(1) options"},
      {"10?7?89>x.pdf", FALSE, "Bad PrintConfig value:7"},
      {"0?1>0?89>%TEMP%\\TrovanelClient\\a.pdf", TRUE, "HKLM Server's options used Action:Default printing"},
      {"20?1>0?89>%TEMP%\\TrovanelClient\\a.pdf", TRUE, "HKCU Server's options used Action:Default printing"},
      {"10?0?89>%TEMP%\\TrovanelClient\\a.pdf?500", TRUE, "Module.ini station's options used Action:Printing choose "
                                                         "Preview:0 Reader:89 Wait:300"},
  };
  ASSERT_TRUE(RegSetHKCUTrovanelClientPreview(0));
  for (const auto& c : cases) {
    m_capture.Clear();
    EXPECT_EQ(m_requests.ParsePrintCommand(c.request, 0), c.result) << c.request;
    EXPECT_TRUE(Logged(c.logged)) << c.request;
    // An accepted request starts the reader, so its record is awaited and removed before the next
    // case; a refused one needs no wait.
    Recorded(m_reader, c.result ? kHangMilliseconds : 0);
  }
  EXPECT_FALSE(m_requests.ParsePrintCommand("", 0)) << "no option characters through FilePrint";
  EXPECT_TRUE(Logged("no option characters"));

  // PrintConfig 1: the user's settings, the machine's reader first, the given preview delay kept.
  ASSERT_TRUE(RegSetHKLMTrovanelClientReader(99));
  ASSERT_TRUE(RegSetHKCUTrovanelClientReader(89));
  ASSERT_TRUE(RegSetHKCUTrovanelClientPrintingMode(0));
  ASSERT_TRUE(RegSetHKCUTrovanelClientSpecificReader(m_reader));
  m_capture.Clear();
  EXPECT_EQ(Text("10?1?89>%TEMP%\\TrovanelClient\\a.pdf?500"), TRUE);
  // Reader 99 is the machine's value, winning over the user's 89. "No printing" comes from the
  // user's printing mode 0, and 500 from the request.
  EXPECT_TRUE(Logged("HKCU station's options used Action:No printing Preview:0 Reader:99 Wait:500"));
}

TEST_F(PrintRequestsTest, FilesOutsideTheWorkFolderLinksAndQuotesAreRefused) {
  WorkFile("a.pdf");
  std::filesystem::create_symlink("/etc/hostname", m_workDir + "/link.pdf");
  std::filesystem::create_symlink("/etc/hostname", m_workDir + "/delvane5.pdf");
  // Here the last part of the path is an ordinary file and the link is a folder above it, so
  // checking the last part alone would not be enough.
  std::filesystem::create_symlink("/etc", m_workDir + "/etc");
  std::filesystem::create_directory(m_workDir + "/folder.pdf");
  // The link is tried in each mode, at once, by DDE (1) and direct (2), so the check has to come
  // before the request is printed or queued. A quote in a file or printer name would end its
  // quoted argument early in the reader's command line.
  const char* refused[] = {
      "00?1>0?89>%TEMP%\\TrovanelClient\\link.pdf",
      "00?1>0?89>%TEMP%\\TrovanelClient\\link.pdf?0?1",
      "00?1>0?89>%TEMP%\\TrovanelClient\\link.pdf?0?2",
      "00?1>0?89>%TEMP%\\TrovanelClient\\etc\\hostname",
      "00?1>0?89>%TEMP%\\TrovanelClient\\folder.pdf",
      "00?1>0?89>%TEMP%\\TrovanelClient\\missing.pdf",
      "00?1>0?89>/etc/passwd",
      "00?1>0?89>%TEMP%\\TrovanelClient\\..\\a.pdf",
      "00?1>0?89>x.pdf",
      "00?1>0?89>%TEMP%\\TrovanelClient\\a\".pdf",
      "00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf?0?0?0?Printer\" /evil",
      "00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf?0?2?0?Printer\"",
  };
  for (const char* request : refused) {
    // Without this, the line logged for an earlier request would satisfy the check for this one.
    m_capture.Clear();
    EXPECT_EQ(Text(request), FALSE) << request;
    EXPECT_TRUE(Logged("Print request refused")) << request;
  }
  EXPECT_EQ(Text("3&/etc"), FALSE) << "V1 in another folder";
  m_capture.Clear();
  EXPECT_EQ(Text("5&" + m_workDir), FALSE) << "V1 of a link";
  EXPECT_TRUE(Logged("delvane5.pdf' does not open as a file of the client work folder (Access is denied."));
  // Proving that nothing ran uses up the whole wait, so it is 300 ms rather than the hang bound.
  EXPECT_EQ(Recorded(m_reader, 300).size(), 0u);
  EXPECT_EQ(m_requests.GetQueue().GetCount(), 0u);
}

TEST_F(PrintRequestsTest, QueuedRequestsAreBoundedAndNeverCut) {
  WorkFile("a.pdf");
  std::string longName(255, 'n');
  // The file really exists, so its length is the reason for the refusal: 255 characters and a
  // slash leave 4 of the 260 for the folder, and the work folder's path is longer.
  WorkFile(longName);
  std::string request = "00?1>0?89>%TEMP%\\TrovanelClient\\" + longName + "?0?2";
  EXPECT_EQ(Text(request), FALSE) << "a path over 260 characters";
  EXPECT_TRUE(Logged("does not fit the print queue"));
  EXPECT_EQ(m_requests.GetQueue().GetCount(), 0u);
  EXPECT_EQ(Text("00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf?0?2?0?" + std::string(513, 'p')), FALSE);

  // DDE with reader 99 prints at once; DDE with 89 and direct printing are queued, up to the bound.
  ASSERT_TRUE(RegSetHKCUTrovanelClientSpecificReader(m_reader));
  EXPECT_EQ(Text("00?1>0?99>%TEMP%\\TrovanelClient\\a.pdf?0?1"), TRUE);
  // The user's own reader gets just the path, without switches.
  EXPECT_EQ(Recorded(m_reader), (std::vector<std::string>{m_reader, m_workDir + "/a.pdf"}));
  EXPECT_EQ(m_requests.GetQueue().GetCount(), 0u);
  EXPECT_EQ(Text("00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf?0?1"), TRUE);
  // Starts at 1 because the DDE request above already holds a place; 255 more fill the queue to
  // its 256.
  for (size_t i = 1; i < CPrintDatas::kMaxRequests; ++i) {
    EXPECT_EQ(Text("00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf?0?2"), TRUE);
  }
  EXPECT_EQ(m_requests.GetQueue().GetCount(), CPrintDatas::kMaxRequests);
  EXPECT_EQ(Text("00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf?0?2"), FALSE);
  EXPECT_TRUE(Logged("the print queue is full (256 requests)"));
}

TEST(PrintDataTest, SetRefusesWhatDoesNotFit) {
  CPrintDatas::CPrintData data;
  EXPECT_STREQ(data.m_path, "");
  EXPECT_EQ(data.m_action, 1);
  EXPECT_EQ(data.m_reader, 89);
  // Both limits are inclusive: 260 characters of path and 512 of printer name still fit.
  EXPECT_TRUE(data.Set(std::string(260, 'a').c_str(), std::string(512, 'b').c_str(), 1, 5, 99, 1, 300));
  EXPECT_EQ(std::string(data.m_path).size(), 260u);
  EXPECT_EQ(data.m_readerDelay, 300);
  EXPECT_FALSE(data.Set(std::string(261, 'a').c_str(), "", 0, 0, 0, 0, 0));
  // The path "x" would fit, and it is the printer name that is too long. The size checked next is
  // still 260, so Set checks both texts before it writes either; copying the path first would have
  // left a length of 1.
  EXPECT_FALSE(data.Set("x", std::string(513, 'b').c_str(), 0, 0, 0, 0, 0));
  EXPECT_EQ(std::string(data.m_path).size(), 260u) << "unchanged";
}
