// The PDF queue with a recorder program as the print command, a private cupsd's queue through lp, and
// a process killed with SIGKILL between accepting jobs and printing them.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/settings/Settings.h"
#include "service/jobs/PDFQueue.h"

namespace {

// One appender serves the whole test program: the static's initializer runs once, so repeated
// calls do not attach a second one. Turning additivity off keeps these lines from the parent
// loggers' appenders. SetUp clears what earlier tests logged.
CCaptureAppender* Capture() {
  static CCaptureAppender* capture = [] {
    auto* appender = new CCaptureAppender("PDFQueueCapture", PRIORITY_ALL);
    CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc");
    log->SetLevel(PRIORITY_DEBUG);
    log->SetAdditivity(FALSE);
    log->AddAppender(appender);
    return appender;
  }();
  return capture;
}

bool Logged(const std::string& part) { return Capture()->Contains(part); }

class PDFQueueIntegrationTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    Capture()->Clear();
    std::filesystem::create_directories(m_work);
    std::filesystem::permissions(m_work, std::filesystem::perms(0700));
    // Queue entries may name the folder as %TROVANELSVCWORKDIR%; this is the value they expand to.
    setenv("TROVANELSVCWORKDIR", m_work.c_str(), 1);
    // Each run of the recorder adds one line: its arguments, each followed by '|'.
    WriteText(m_recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\" >> " + m_record + "; done\necho >> " +
                              m_record + "\n");
    std::filesystem::permissions(m_recorder, std::filesystem::perms(0755));
    // A printer whose output is a plain file, so a test can compare the bytes it was sent.
    AddLocalPort(m_root / "q.prn");
    AddTestPrinter("Q", m_root / "q.prn");
  }

  void UseRecorder() {
    // Sets the print command; a test that does not call this runs without one. The three
    // placeholders are quoted separately, so the record shows where one argument ends and the next
    // begins.
    ASSERT_TRUE(RegSetHKLMTrovanelSvcPDFReaderCommandLine((m_recorder + " \"%1\" \"%2\" \"%3\"").c_str()));
  }
  std::string Pdf(const std::string& name) {
    std::string path = m_work + "/" + name;
    // The name is part of the content, so two files made here differ in their bytes too.
    WriteText(path, "%PDF-1.4 " + name);
    return path;
  }
  std::string Record() { return ReadFileBytes(m_record); }

  // These initializers may use m_root because the base class is constructed before them.
  std::string m_work = m_root / "work";
  std::string m_recorder = m_root / "recorder.sh";
  std::string m_record = m_root / "record.txt";
};

TEST_F(PDFQueueIntegrationTest, ConfiguredCommandRunsOncePerCopyWithTheFileAndPrinterInTheirOwnArguments) {
  UseRecorder();
  std::string pdf = Pdf("a.pdf");
  CPDFQueue queue(m_work.c_str(), 9);
  // An entry is file*printer*copies*user, here two copies for bob.
  ASSERT_TRUE(queue.AddJob((pdf + "*Q*2*bob").c_str(), 1));
  ASSERT_TRUE(queue.AddJob("%TROVANELSVCWORKDIR%/a.pdf*Q*1*bob", 1));
  ASSERT_TRUE(queue.PrintNextJob(1));
  // One PrintNextJob call ran the command for both copies. The recorder appends, so the later
  // expectation repeats these lines and adds the third.
  EXPECT_EQ(pdf + "|Q|\n" + pdf + "|Q|\n", Record()) << "two copies, the empty quoted %3 gone";
  ASSERT_TRUE(queue.PrintNextJob(1));
  EXPECT_EQ(pdf + "|Q|\n" + pdf + "|Q|\n" + pdf + "|Q|\n", Record());
  // FALSE means that the queue is empty.
  EXPECT_FALSE(queue.PrintNextJob(1));
  EXPECT_TRUE(Logged("printing terminated for '" + pdf + "' on 'Q'"));
  EXPECT_FALSE(std::filesystem::exists(queue.GetJobListPath().GetString())) << "no job left, no list";
}

TEST_F(PDFQueueIntegrationTest, EmptyQuotedPairsOfTheSettingGoBeforeItIsSplit) {
  std::string pdf = Pdf("a.pdf");
  const struct {
    std::string setting, recorded;
  } cases[] = {
      {m_recorder + " \"%1\" \"\"\"%2\"", pdf + "|Q|\n"},
      {m_recorder + " \"\"\"%1\"\"\" \"%2\"\"\"", pdf + "|Q|\n"},
      {m_recorder + " \"\" \"%1\"\"%2\"", pdf + "Q|\n"},
  };
  // The pairs are removed from the setting before it is cut into arguments. In the first case
  // """%2" becomes "%2", one clean argument. In the third, "%1""%2" becomes "%1%2", so file and
  // printer arrive joined as a single argument.
  for (const auto& c : cases) {
    // The recorder appends to its file, so each case starts without one.
    std::filesystem::remove(m_record);
    ASSERT_TRUE(RegSetHKLMTrovanelSvcPDFReaderCommandLine(c.setting.c_str()));
    CPDFQueue queue(m_work.c_str(), 9);
    ASSERT_TRUE(queue.AddJob((pdf + "*Q*1*bob").c_str(), 1));
    ASSERT_TRUE(queue.PrintNextJob(1));
    EXPECT_EQ(c.recorded, Record()) << c.setting;
  }
}

TEST_F(PDFQueueIntegrationTest, JobsThatMustNotPrintAreDroppedWithAnError) {
  UseRecorder();
  std::string pdf = Pdf("a.pdf");
  WriteText(m_root / "outside.pdf", "%PDF-1.4");
  // The link lies in the work folder but leads out of it, so checking the path's text alone would
  // let it through.
  std::filesystem::create_symlink(m_root / "outside.pdf", m_work + "/link.pdf");
  struct Case {
    std::string entry, logged;
  } cases[] = {
      {pdf + "*Q*1", "UserName is missing in query (maybe your TrovanelUSR is too old < 4.7)"},
      {pdf + "*Q", "UserName is missing"},
      {pdf + "*Q*1*", "UserName is missing"},
      {m_root / "outside.pdf*Q*1*bob", "is not a file of the work folder"},
      {m_work + "/../outside.pdf*Q*1*bob", "is not a file of the work folder"},
      {m_work + "/link.pdf*Q*1*bob", "is not a file of the work folder"},
      {m_work + "/missing.pdf*Q*1*bob", "is not a file of the work folder"},
      {pdf + "*No such printer*1*bob", "Unknown printer 'No such printer'"},
  };
  for (const Case& c : cases) {
    // Otherwise a message logged for an earlier case could satisfy this one.
    Capture()->Clear();
    CPDFQueue queue(m_work.c_str(), 9);
    ASSERT_TRUE(queue.AddJob(c.entry.c_str(), 1));
    // TRUE although nothing is printed: the result says that a job was taken from the queue, and
    // the reason for dropping it is in the log.
    ASSERT_TRUE(queue.PrintNextJob(1));
    EXPECT_TRUE(Logged("Unable to print job [" + c.entry + "]. ")) << c.entry;
    EXPECT_TRUE(Logged(c.logged)) << c.entry;
  }
  EXPECT_EQ("", Record()) << "nothing ran";
}

TEST_F(PDFQueueIntegrationTest, TextsWithLineEndsOrNulAreRefused) {
  CPDFQueue queue(m_work.c_str(), 9);
  std::string pdf = Pdf("a.pdf");
  // The job list keeps one entry per line, so a line end inside a text would come back after a
  // restart as a second job, here nine copies for eve.
  EXPECT_FALSE(queue.AddJob((pdf + "*Q*1*bob\r\n" + pdf + "*Q*9*eve").c_str(), 1));
  EXPECT_FALSE(queue.AddJob((pdf + "*Q*1*bob\n").c_str(), 1));
  std::string withNul = pdf + "*Q*1*b" + std::string(1, '\0') + "ob";
  // The explicit length carries the NUL into the CString; built from a plain C string, the text
  // would end before it.
  EXPECT_FALSE(queue.AddJob(CString(withNul.data(), static_cast<int>(withNul.size())), 1));
  EXPECT_EQ(0, queue.GetCount());
  EXPECT_FALSE(std::filesystem::exists(queue.GetJobListPath().GetString()));
}

TEST_F(PDFQueueIntegrationTest, JobsAcceptedBeforeASigkillPrintOnceEachAfterTheRestart) {
  UseRecorder();
  std::string first = Pdf("first.pdf"), second = Pdf("second.pdf");
  // The child reports through this pipe that both jobs were accepted, so the kill cannot come too
  // early.
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t child = fork();
  if (child == 0) {
    CPDFQueue queue(m_work.c_str(), 9);
    bool added = queue.AddJob((first + "*Q*1*bob").c_str(), 1) && queue.AddJob((second + "*Q*1*bob").c_str(), 1);
    char byte = added ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    // Keeps the queue object alive until SIGKILL, so no destructor runs and the restart depends on
    // what AddJob had already stored.
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  ASSERT_EQ('y', byte);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  CPDFQueue restarted(m_work.c_str(), 9);
  // Added before the restore on purpose: the restored jobs must still go ahead of it.
  ASSERT_TRUE(restarted.AddJob((first + "*Q*1*later").c_str(), 1));
  restarted.RestorePDFJobs();
  // The second call must add nothing: two restored jobs and the later one make 3.
  restarted.RestorePDFJobs();
  EXPECT_EQ(3, restarted.GetCount()) << "restored once";
  while (restarted.PrintNextJob(1)) {
  }
  EXPECT_EQ(first + "|Q|\n" + second + "|Q|\n" + first + "|Q|\n", Record()) << "restored jobs first, in their order";
  // A third queue on the same folder reads the list as printing left it.
  CPDFQueue again(m_work.c_str(), 9);
  again.RestorePDFJobs();
  EXPECT_EQ(0, again.GetCount()) << "printed jobs are not restored";
}

TEST_F(PDFQueueIntegrationTest, AJobListAnotherAccountMadeIsNeverRestoredNorWritten) {
  std::string pdf = Pdf("minutes.pdf");
  CPDFQueue queue(m_work.c_str(), 9);
  std::string list = queue.GetJobListPath().GetString();
  // A well-formed entry for an existing file, so its owner is the one thing that can keep it from
  // being restored.
  WriteText(list, pdf + "*Q*1*eve\r\n");
  WriteText(list + ".new", "");
  // Giving a file to another user needs root rights, so the test stops here without them.
  for (const std::string& planted : {list, list + ".new"}) ASSERT_EQ(0, chown(planted.c_str(), 65534, 65534));
  queue.RestorePDFJobs();
  EXPECT_EQ(0, queue.GetCount());
  // The list it writes is its own, whoever made a ".new" before.
  ASSERT_TRUE(queue.AddJob((pdf + "*Q*1*bob").c_str(), 1));
  struct stat info {};
  ASSERT_EQ(0, stat(list.c_str(), &info));
  EXPECT_EQ(geteuid(), info.st_uid);
  // The planted entry is gone: the list was written anew and not appended to.
  EXPECT_EQ(pdf + "*Q*1*bob\r\n", ReadFileBytes(list));
}

TEST_F(PDFQueueIntegrationTest, PurgeDeletesOldFilesButNeverAQueuedOne) {
  std::string old = Pdf("old.pdf"), recent = Pdf("recent.pdf"), queued = Pdf("queued.pdf");
  auto age = [](const std::string& path, int minutes) {
    timeval times[2]{};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= minutes * 60;
    // Access and modification times are both set, so the file looks old by either.
    times[1] = times[0];
    utimes(path.c_str(), times);
  };
  // 11 and 9 minutes lie on either side of the purge's age limit. The queued file, at 30 minutes,
  // is far past it and survives because it is queued.
  age(old, 11);
  age(recent, 9);
  age(queued, 30);
  CPDFQueue queue(m_work.c_str(), 9);
  // Queued under the variable's name, so the purge has to match the expanded path with the file it
  // finds.
  ASSERT_TRUE(queue.AddJob("%TROVANELSVCWORKDIR%/queued.pdf*Q*1*bob", 1));
  queue.PurgeOldPDFFiles(1);
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_TRUE(std::filesystem::exists(recent));
  EXPECT_TRUE(std::filesystem::exists(queued));
}

TEST_F(PDFQueueIntegrationTest, WithoutCommandAJobReachesACupsQueueThroughLpAndOtherPrintersGetTheFileRaw) {
  CupsServer cups;
  ASSERT_TRUE(cups.Running());
  // A child process such as lp inherits this variable; cupsSetServer covers the test's own query
  // below.
  setenv("CUPS_SERVER", cups.Address().c_str(), 1);
  cupsSetServer(cups.Address().c_str());
  std::string pdf = Pdf("a.pdf");
  CPDFQueue queue(m_work.c_str(), 9);
  ASSERT_TRUE(queue.AddJob((pdf + "*testq*1*bob").c_str(), 1));
  ASSERT_TRUE(queue.AddJob((pdf + "*Q*1*bob").c_str(), 1));
  ASSERT_TRUE(queue.PrintNextJob(1));
  ASSERT_TRUE(queue.PrintNextJob(1));
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "testq", 0, CUPS_WHICHJOBS_ALL);
  ASSERT_EQ(1, count);
  // The job's title is the file name without its folder.
  EXPECT_STREQ("a.pdf", jobs[0].title);
  cupsFreeJobs(count, jobs);
  // "Q" is no CUPS queue, so its port file receives the PDF's bytes unchanged.
  EXPECT_EQ(ReadFileBytes(pdf), ReadFileBytes(m_root / "q.prn"));
  cupsSetServer(nullptr);
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
}

TEST(PDFQueueCommandFile, RunsAShellFileOfAPrivateFolderAndRemovesIt) {
  TempRoot root;
  std::string folder = root / "private";
  std::filesystem::create_directories(folder);
  // Owner-only rights are what let this first run through; the same call is refused further down,
  // once the mode is 0777.
  std::filesystem::permissions(folder, std::filesystem::perms(0700));
  CStringArray lines;
  lines.Add(("echo done > " + root / "out.txt").c_str());
  EXPECT_TRUE(CPDFQueue::RunCommandFile(folder.c_str(), lines, 0));
  EXPECT_EQ("done\n", ReadFileBytes(root / "out.txt"));
  // The command file is removed after the run, so its lines do not stay behind in the folder.
  EXPECT_FALSE(std::filesystem::exists(folder + "/__TrovanelCommandFile.cmd"));
  std::filesystem::permissions(folder, std::filesystem::perms(0777));
  EXPECT_FALSE(CPDFQueue::RunCommandFile(folder.c_str(), lines, 0)) << "a folder others can write is refused";
  EXPECT_EQ("sleep 10", std::string(CPDFQueue::GetWaitCommand(10).GetString()));
}

}  // namespace
