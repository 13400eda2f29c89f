// Save-as and mail of reader printing: the copy to the name the save dialog gives (never onto the
// document itself), the document name before a mail, and xdg-email (a recorder in its place) with the
// file attached; the MAPI results of its exit statuses.
#include "client/agent/FileActions.h"
#include "client/agent/MapiMail.h"
#include "client/agent/tests/PrintFixture.h"
#include "commonlibcpp/base/ErrorText.h"

namespace {

// Stands in for the user at the save dialog: an empty string means the dialog was cancelled. It is
// a global because the callback takes no context, and it keeps its value from one test to the
// next, so a test sets it before use.
std::string g_chosen;
std::string g_typed;

BOOL ChooseFile(CString& path, LPCTSTR, LPCTSTR, LPCTSTR) {
  if (g_chosen.empty()) return FALSE;
  path = g_chosen.c_str();
  return TRUE;
}

BOOL AskText(CString& text, LPCTSTR, LPCTSTR) {
  if (g_typed.empty()) return FALSE;
  text = g_typed.c_str();
  return TRUE;
}

}  // namespace

class FileActionsTest : public PrintFixture {
 protected:
  void SetUp() override {
    m_context.chooseFile = ChooseFile;
    m_context.askText = AskText;
    RegisterReader(Recorder("reader"));
  }
  // This initialiser runs after the base constructors, so m_workDir already names the created work
  // folder.
  CString m_file = WorkFile("doc.pdf", "%PDF-1.4 the document\n").c_str();
};

TEST_F(FileActionsTest, SaveAsCopiesToTheChosenNameAndNeverOntoTheDocument) {
  g_chosen = m_workDir + "/copy.pdf";
  // PrintWithReader overwrites the path it is given with that of the saved copy, so the test hands
  // it a copy and keeps m_file for the checks below.
  CString file = m_file;
  EXPECT_TRUE(m_printer.PrintWithReader(FALSE, 0, 3, 89, 0, 0, file, ""));
  EXPECT_EQ(file, g_chosen.c_str()) << "the path names the saved copy";
  EXPECT_EQ(ReadFileBytes(g_chosen), "%PDF-1.4 the document\n");

  // Two spellings of one file. The second differs as a string, so comparing the path texts would
  // miss it and the copy would go onto its own source.
  for (std::string same : {m_workDir + "/doc.pdf", m_workDir + "/./sub/../doc.pdf"}) {
    // The folder has to exist, as the system resolves "sub/.." through the real directory and
    // would otherwise not find the file.
    std::filesystem::create_directories(m_workDir + "/sub");
    m_capture.Clear();
    g_chosen = same;
    CString chosen;
    EXPECT_FALSE(CFileActions(m_context).SaveFileAs(m_workDir.c_str(), m_file, chosen)) << same;
    EXPECT_TRUE(Logged("the destination is the document itself")) << same;
    EXPECT_EQ(ReadFileBytes(m_workDir + "/doc.pdf"), "%PDF-1.4 the document\n");
  }
  g_chosen.clear();
  CString chosen;
  EXPECT_FALSE(CFileActions(m_context).SaveFileAs(m_workDir.c_str(), m_file, chosen)) << "cancelled";
}

TEST_F(FileActionsTest, MailRunsXdgEmailWithTheNamedCopyAttached) {
  std::string email = Recorder("xdg-email");
  g_typed = "report";
  CString file = m_file;
  EXPECT_TRUE(m_printer.PrintWithReader(FALSE, 0, 4, 89, 0, 0, file, ""));
  std::string copy = m_workDir + "/report.pdf";
  EXPECT_EQ(ReadFileBytes(copy), "%PDF-1.4 the document\n");
  // The recorder writes one argument a line, its own path first, so a value with spaces on a
  // single line shows that it arrived as one argument. The typed "report" has become "report.pdf".
  EXPECT_EQ(Recorded(email), (std::vector<std::string>{email, "--subject", "Subject", "--body", "Document's description",
                                                       "--attach", copy}));
  EXPECT_TRUE(Logged("MAPI message sending ok!"));

  g_typed = "doc.pdf";
  // Back to doc.pdf, so that the typed name leads to the source itself.
  file = m_file;
  EXPECT_TRUE(CFileActions(m_context).AskDocumentNameAndCopy(file, file));
  EXPECT_TRUE(Logged("Source file and destination file are identical, no copy is needed."));
  g_typed = "a.pdf.txt";
  EXPECT_TRUE(CFileActions(m_context).AskDocumentNameAndCopy(file, file));
  // A name that already holds ".pdf" gets no second one, even when it ends otherwise.
  EXPECT_EQ(file, (m_workDir + "/a.pdf.txt").c_str());
}

TEST_F(FileActionsTest, MailResultsOfTheExitStatuses) {
  // PATH holds just the test's bin folder, so an xdg-email installed on the machine is not found.
  CMapiMail missing;
  CString error;
  EXPECT_FALSE(missing.Load(&error));
  EXPECT_EQ(error, "!MapiError: Unable to initialise MAPI send.");
  EXPECT_FALSE(missing.SendMail("s", "n", &error));
  EXPECT_EQ(missing.GetLastError(), 21u);
  EXPECT_EQ(missing.GetLastErrorText(), "MAPI Ambiguous recipient");
  EXPECT_FALSE(CFileActions(m_context).SendFileByMail(m_file));
  EXPECT_TRUE(Logged("Unable to initialize MAPI interface (!MapiError: Unable to initialise MAPI send.)"));
  EXPECT_TRUE(Logged("Unable to send MAPI message (!MapiError: Unable to initialise MAPI send.)"));

  struct {
    int status;
    ULONG result;
    const char* text;
  } cases[] = {{1, 2, "!MapiError: MAPI General Failure"},
               {2, 11, "!MapiError: MAPI Attachment not found"},
               {3, 21, "!MapiError: Unable to initialise MAPI send."},
               {4, 2, "!MapiError: MAPI General Failure"}};
  for (const auto& c : cases) {
    // Rewrites the program with the next exit status. It records its arguments before it exits, so
    // failing runs can be checked too.
    Recorder("xdg-email", c.status);
    CMapiMail mail;
    mail.AddAttachment(m_file);
    mail.AddRecipient("--dangerous");
    EXPECT_FALSE(mail.SendMail("s", "n", &error)) << c.status;
    EXPECT_EQ(mail.GetLastError(), c.result) << c.status;
    EXPECT_EQ(error, c.text) << c.status;
    // The "mailto:" prefix keeps a recipient that starts with dashes from being read as an option.
    EXPECT_EQ(Recorded(m_root / "bin/xdg-email").back(), "mailto:--dangerous");
  }
  // A code without a MAPI text shows its number in decimal and hexadecimal, followed by the
  // general error text.
  EXPECT_EQ(CMapiMail::GetErrorText(7), "MAPI 7 (00000007h) (" + std::string(GetErrorText(7)) + ")");
  EXPECT_EQ(CMapiMail::GetErrorText(26), "MAPI not supported");
}
