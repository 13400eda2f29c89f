/*
 * Checks how file appenders name, open, fill, roll and close their files, together with the path
 * helpers they use. A test builds a Fixture, which ties one appender to its own logger, sets
 * parameters, starts it, logs, stops it and compares the bytes on disk. Ordinary lines are
 * gathered in memory and reach the file through an error line, a background flusher or the stop,
 * so a test either stops first or waits for the content. Dated names are moved on by changing a
 * quoted date pattern instead of waiting for the clock.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "commonlibcpp/log/DailyFileAppender.h"
#include "commonlibcpp/log/DailyRollingFileAppender.h"
#include "commonlibcpp/log/DateFormat.h"
#include "commonlibcpp/log/FileAppender.h"
#include "commonlibcpp/log/FilePath.h"
#include "commonlibcpp/log/HTMLLayout.h"
#include "commonlibcpp/log/Logger.h"
#include "commonlibcpp/log/NullLayout.h"
#include "commonlibcpp/log/PatternLayout.h"
#include "commonlibcpp/log/RollingFileAppender.h"
#include "platform/Module.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// Replaces what the file held and writes the bytes unchanged; the temporary stream closes at the
// end of the statement, so the content is there for the next call.
void WriteFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::string EventLogText(const TempRoot& root) { return ReadFileBytes(root / "var/log/trovanel/events.log"); }

// A file appender of class T on `file`, with the layout, written to through its own logger.
template <class T>
struct Fixture {
  // Leaves the appender closed, so a test can set more parameters before Start. The layout stays
  // the caller's: the tests declare it before the fixture, so it outlives the appender that points
  // to it. A null layout gives the bare message and a line feed.
  Fixture(const std::string& file, CLayoutSkeleton* layout = nullptr) : appender("Svc", PRIORITY_ALL) {
    appender.SetParam("File", file.c_str());
    appender.SetLayout(layout);
    logger.AddAppender(&appender);
  }
  BOOL Start() { return appender.Start(error); }
  BOOL Stop() { return appender.Stop(error); }
  T appender;
  CLogger logger{"net.brevok.test", PRIORITY_ALL, TRUE};
  CString error;
};

// Linux lists one entry per thread of the process in this folder, so a flusher that is still
// running shows as one more.
size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Polls (up to the hang bound) for the file to hold `expected`; what it holds then.
std::string WaitForContent(const std::string& file, const std::string& expected) {
  // Keeps the last content read, so after a timeout the caller's comparison shows what was really
  // in the file.
  std::string content;
  WaitUntil([&] { return (content = ReadFileBytes(file)) == expected; });
  return content;
}

// Logs "period a" under the date pattern '.a' and "period b" under '.b', with the event log on.
void LogTwoPeriods(const std::string& file) {
  // An ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
  // stop as well.
  Fixture<CDailyRollingFileAppender> f(file);
  f.appender.SetParam("DatePattern", "'.a'");
  f.appender.SetParam("EvengLogMessageActivated", "true");
  ASSERT_TRUE(f.Start());
  f.logger.Info("period a");
  // Quoted text in a pattern is literal, so the dated name changes at once from svc.a.log to
  // svc.b.log, and the next line finds that its period is over.
  f.appender.SetParam("DatePattern", "'.b'");
  f.logger.Info("period b");
  f.Stop();
}

}  // namespace

TEST(FilePath, ExpandFileName) {
  setenv("TEMP", "/var/tmp", 1);
  unsetenv("TROVANEL_UNSET");
  CString folder = GetModuleFolder();
  ASSERT_FALSE(folder.IsEmpty());
  // Ties the folder to the running program, which must be built under the name log_tests.
  EXPECT_EQ(folder + "/log_tests", GetModuleFileNameString());
  // A variable may be written as %NAME%, ${NAME} or $NAME, and an unset one gives nothing. A
  // doubled percent sign gives one. The last cases fix the result for malformed input: a name
  // still open at the end of the text is replaced all the same, so "/log/%TEMP" keeps its slash
  // and gives "/log//var/tmp".
  struct {
    const char* text;
    CString expected;
  } cases[] = {
      {"%TEMP%/svc.log", "/var/tmp/svc.log"},
      {"${TEMP}/svc.log", "/var/tmp/svc.log"},
      {"$TEMP/svc.log", "/var/tmp/svc.log"},
      {"$EXEPATH/Logs/svc.log", folder + "/Logs/svc.log"},
      {"$EXEPATH", folder},
      {"100%%.log", "100%.log"},
      {"%TROVANEL_UNSET%a.log", "a.log"},
      {"$TEMP%x", "/var/tmp%x"},
      {"%TE$TEMP/a", "/var/tmp/a"},
      {"${TE}MP}/a", "/var/tmp/a"},
      {"/log/%TEMP", "/log//var/tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandFileName(c.text), c.expected) << c.text;
  // Without TEMP the name falls back to TMPDIR, where another unset variable would give an empty
  // text.
  unsetenv("TEMP");
  setenv("TMPDIR", "/scratch", 1);
  EXPECT_EQ(ExpandFileName("%TEMP%/svc.log"), "/scratch/svc.log");
}

TEST(FilePath, SplitAndMake) {
  // The folder keeps its closing slash and the extension loses its dot. Only a dot after the last
  // slash counts, so "/a.b/svc" has no extension, and of several dots the last one splits:
  // "svc.1.log" gives "svc.1" and "log". MakePath must undo the split exactly, adding no dot for
  // an empty extension.
  struct {
    const char* path;
    const char* folder;
    const char* base;
    const char* extension;
  } cases[] = {{"/var/log/svc.log", "/var/log/", "svc", "log"},
               {"svc", "", "svc", ""},
               {"/a.b/svc", "/a.b/", "svc", ""},
               {"logs/svc.1.log", "logs/", "svc.1", "log"}};
  for (const auto& c : cases) {
    CString folder, base, extension;
    SplitPath(c.path, folder, base, extension);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
    EXPECT_EQ(MakePath(folder, base, extension), c.path);
  }
}

TEST(FilePath, CreateFolderPathReportsTheFailingPrefix) {
  TempRoot root;
  // Creates all three missing levels, accepts the closing slash, and takes a null pointer when no
  // error text is wanted.
  EXPECT_TRUE(CreateFolderPath((root / "a/b/c/").c_str(), nullptr));
  EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
  WriteFile(root / "file", "x");
  CString error;
  // A plain file stands where the first folder should be, so the error names that prefix and not
  // the full path asked for.
  EXPECT_FALSE(CreateFolderPath((root / "file/sub/deeper").c_str(), &error));
  EXPECT_EQ(error, CString("!Error: Unable to create directory '") + (root / "file").c_str() +
                       "' (Cannot create a file when that file already exists. [183])");
}

TEST(FileAppender, OpensIntoAMissingFolderAndRefusesASecondOpen) {
  TempRoot root;
  setenv("TEMP", root.Path().c_str(), 1);
  Fixture<CFileAppender> f("%TEMP%/x/svc.log");
  ASSERT_TRUE(f.Start()) << f.error.GetString();
  // Reports the path after the variable was replaced; the folder x did not exist before the start.
  EXPECT_EQ(f.appender.GetParam("FileCurrent"), CString((root / "x/svc.log").c_str()));
  // The refusal must leave the first file open, since the lines logged next still have to reach
  // it.
  EXPECT_FALSE(f.appender.Open(f.error));
  EXPECT_EQ(f.error, "unable to open file, a file already opened (Appender:Svc)");
  f.logger.Info("no layout");
  // Raw priority writes the text without a line end, so the file ends right after "raw".
  f.logger.Log(PRIORITY_RAW, "raw");
  ASSERT_TRUE(f.Stop());
  EXPECT_FALSE(f.appender.IsOpen());
  EXPECT_EQ(ReadFileBytes(root / "x/svc.log"), "no layout\nraw");
  EXPECT_FALSE(f.appender.DoAppend(CLoggingEvent()));
  CString error;
  // Closing a closed file appender fails silently: FALSE with the error text left empty.
  EXPECT_FALSE(f.appender.Close(error));
  EXPECT_EQ(error, "");
}

TEST(FileAppender, AppendAndHeaderOnlyOnCreation) {
  TempRoot root;
  std::string file = root / "svc.html";
  CHTMLLayout layout;
  Fixture<CFileAppender> f(file, &layout);
  f.appender.SetParam("HeaderOnlyOnCreation", "TRUE");
  ASSERT_TRUE(f.Start());
  f.logger.Info("first");
  f.Stop();
  // The file exists and is appended to, so this start must not write a second header; the search
  // from position 1 below would find it.
  ASSERT_TRUE(f.Start());
  f.logger.Info("second");
  f.Stop();
  std::string text = ReadFileBytes(file);
  EXPECT_EQ(text.find("<html>"), 0u);
  EXPECT_EQ(text.find("<html>", 1), std::string::npos);
  EXPECT_NE(text.find("first"), std::string::npos);
  EXPECT_NE(text.find("second"), std::string::npos);

  // Without append the start empties the file, which then counts as newly created and gets its
  // header again.
  f.appender.SetParam("Append", "false");
  ASSERT_TRUE(f.Start());
  f.Stop();
  text = ReadFileBytes(file);
  EXPECT_EQ(text.find("first"), std::string::npos);
  EXPECT_EQ(text.find("<html>"), 0u);
  // Flags are listed in lower case, however they were spelled when set.
  EXPECT_EQ(f.appender.GetAppenderParams(), CString("File:") + file.c_str() + ", Append:false, HeaderOnlyOnCreation:true");
}

TEST(FileAppender, NullLayoutWritesNothing) {
  TempRoot root;
  CNullLayout layout;
  Fixture<CFileAppender> f(root / "svc.log", &layout);
  ASSERT_TRUE(f.Start());
  // The null layout yields an empty text, and not even a line end may follow it: the file is
  // created but stays at 0 bytes.
  f.logger.Error("gone");
  f.Stop();
  EXPECT_TRUE(fs::exists(root / "svc.log"));
  EXPECT_EQ(ReadFileBytes(root / "svc.log"), "");
}

TEST(FileAppender, OpenFailureGoesToTheEventLogWhenAsked) {
  TempRoot root;
  WriteFile(root / "blocker", "x");
  // The parent of the log file is itself a plain file, so the folder cannot be created and the
  // start fails.
  Fixture<CFileAppender> f(root / "blocker/svc.log");
  f.appender.SetParam("EvengLogMessageActivated", "1");
  EXPECT_FALSE(f.Start());
  CString expected = CString("!Error: Unable to create directory '") + (root / "blocker").c_str() +
                     "' (Cannot create a file when that file already exists. [183])";
  EXPECT_EQ(f.error, expected);
  // The event log gets the same text as the caller, after a leading line break that is stored as a
  // backslash and an n.
  std::string log = EventLogText(root);
  EXPECT_NE(log.find("\tERROR\tSvc\t0\t0\t\\n" + expected.str() + "\n"), std::string::npos) << log;
}

TEST(RollingFileAppender, KeepsTheNewestBackups) {
  TempRoot root;
  CPatternLayout layout("%m%n");
  Fixture<CRollingFileAppender> f(root / "svc.log", &layout);
  // A line is 1 letter, 57 dashes and a two-byte line end, 60 bytes. One line stays below 100 and
  // the second makes 120, so the seven lines split into ab, cd, ef and g.
  f.appender.SetParam("MaxFileSize", "100");
  f.appender.SetParam("MaxBackupIndex", "2");
  EXPECT_EQ(f.appender.GetAppenderParams(), "MaxFileSize:100, MaxBackupIndex:2");
  ASSERT_TRUE(f.Start());
  // 60 bytes a line: every second line rolls.
  for (int i = 0; i < 7; ++i) f.logger.Info("%c%s", 'a' + i, CString('-', 57).GetString());
  f.Stop();
  auto line = [](int i) { return std::string(1, static_cast<char>('a' + i)) + std::string(57, '-') + "\r\n"; };
  // The third roll pushes ab out: with two backups, cd is in number 2, ef in number 1 and g in the
  // current file. The lowest number is the newest.
  EXPECT_EQ(ReadFileBytes(root / "svc.2.log"), line(2) + line(3));
  EXPECT_EQ(ReadFileBytes(root / "svc.1.log"), line(4) + line(5));
  EXPECT_EQ(ReadFileBytes(root / "svc.log"), line(6));
  EXPECT_FALSE(fs::exists(root / "svc.3.log"));
}

TEST(RollingFileAppender, NoBackupsAndNamesWithoutExtension) {
  TempRoot root;
  Fixture<CRollingFileAppender> zero(root / "zero.log");
  zero.appender.SetParam("MaxFileSize", "10");
  // With no backups a full file is emptied instead of moved. The first line takes 11 bytes and
  // goes over the limit of 10, the second takes 4 and stays.
  zero.appender.SetParam("MaxBackupIndex", "0");
  ASSERT_TRUE(zero.Start());
  zero.logger.Info("0123456789");
  zero.logger.Info("abc");
  zero.Stop();
  EXPECT_EQ(ReadFileBytes(root / "zero.log"), "abc\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(root.Path()), fs::directory_iterator()), 2);  // home + zero.log

  Fixture<CRollingFileAppender> bare(root / "svc");
  bare.appender.SetParam("MaxFileSize", "4");
  ASSERT_TRUE(bare.Start());
  // Five bytes exceed the limit of 4, and the roll comes right after the write, not before the
  // next line: the backup exists and the current file is empty. Without an extension the number
  // simply ends the name.
  bare.logger.Info("abcd");
  bare.Stop();
  EXPECT_EQ(ReadFileBytes(root / "svc.1"), "abcd\n");
  EXPECT_EQ(ReadFileBytes(root / "svc"), "");
}

TEST(RollingFileAppender, FailedMoveKeepsTheLines) {
  TempRoot root;
  // A folder in the place of the first backup: neither delete nor move can clear it.
  fs::create_directories(root / "svc.1.log/busy");
  Fixture<CRollingFileAppender> f(root / "svc.log");
  f.appender.SetParam("MaxFileSize", "4");
  f.appender.SetParam("MaxBackupIndex", "1");
  ASSERT_TRUE(f.Start());
  f.logger.Info("first");
  f.logger.Info("second");
  f.Stop();
  // Both lines exceed the limit and both rolls fail, so the file has to be continued and not
  // emptied, or "first" would be lost.
  EXPECT_EQ(ReadFileBytes(root / "svc.log"), "first\nsecond\n");
}

TEST(DailyFileAppender, DatedNamesAndChangeOfDate) {
  TempRoot root;
  CHTMLLayout layout;
  Fixture<CDailyFileAppender> f(root / "svc.log", &layout);
  // The formatted date goes between the base name and the extension.
  EXPECT_EQ(f.appender.GetFileName(), CString((root / "svc").c_str()) + FormatDate("'.'yyyy-MM-dd") + ".log");
  f.appender.SetParam("DatePattern", "'.a'");
  ASSERT_TRUE(f.Start());
  f.logger.Info("day one");
  // The date moves on, and the new day's file exists already.
  WriteFile(root / "svc.b.log", "kept\n");
  f.appender.SetParam("DatePattern", "'.b'");
  f.logger.Info("day two");
  f.Stop();
  std::string one = ReadFileBytes(root / "svc.a.log");
  EXPECT_NE(one.find("day one"), std::string::npos);
  EXPECT_NE(one.find("</html>"), std::string::npos);
  std::string two = ReadFileBytes(root / "svc.b.log");
  // The new day's file is appended to, so its old content comes first and the header follows; the
  // old day's file was closed with its footer.
  EXPECT_EQ(two.find("kept\n<html>"), 0u);
  EXPECT_NE(two.find("day two"), std::string::npos);

  CDailyFileAppender empty("Empty", PRIORITY_ALL);
  // Without a file name there is nothing to date, so the result is empty and not a bare date.
  EXPECT_EQ(empty.GetFileName(), "");
}

TEST(DailyFileAppender, DontChangeFileNameInSession) {
  TempRoot root;
  Fixture<CDailyFileAppender> f(root / "svc.log");
  f.appender.SetParam("DatePattern", "'.a'");
  f.appender.SetParam("DontChangeFileNameInSession", "true");
  ASSERT_TRUE(f.Start());
  // The name was settled at the start, so the new pattern must not open svc.b.log.
  f.appender.SetParam("DatePattern", "'.b'");
  f.logger.Info("same file");
  f.Stop();
  EXPECT_EQ(ReadFileBytes(root / "svc.a.log"), "same file\n");
  EXPECT_FALSE(fs::exists(root / "svc.b.log"));
}

TEST(DailyRollingFileAppender, MovesThePeriodToItsDatedName) {
  TempRoot root;
  ASSERT_NO_FATAL_FAILURE(LogTwoPeriods(root / "svc.log"));
  // The live file always has the plain name; the finished period is moved away when the first line
  // of the next one arrives.
  EXPECT_EQ(ReadFileBytes(root / "svc.a.log"), "period a\n");
  EXPECT_EQ(ReadFileBytes(root / "svc.log"), "period b\n");
  std::string log = EventLogText(root);
  EXPECT_NE(log.find("\tINFORMATION\tSvc\t0\t0\t\\nInfo: CDailyRollingFileAppender::RollOverFile MoveFile '" +
                     (root / "svc.log") + "'-->'" + (root / "svc.a.log") + "'\n"),
            std::string::npos)
      << log;
}

TEST(DailyRollingFileAppender, FailedMoveKeepsTheLines) {
  TempRoot root;
  // The target of the move exists already and must not be overwritten, so both periods stay in the
  // live file and the event log tells why.
  WriteFile(root / "svc.a.log", "older\n");
  ASSERT_NO_FATAL_FAILURE(LogTwoPeriods(root / "svc.log"));
  EXPECT_EQ(ReadFileBytes(root / "svc.a.log"), "older\n");
  EXPECT_EQ(ReadFileBytes(root / "svc.log"), "period a\nperiod b\n");
  EXPECT_NE(EventLogText(root).find("\tERROR\tSvc\t0\t0\t\\nError: CDailyRollingFileAppender::RollOverFile MoveFile '" +
                                    (root / "svc.log") + "'-->'" + (root / "svc.a.log") +
                                    "' (Cannot create a file when that file already exists. [183])\n"),
            std::string::npos);
}

TEST(RollingFileAppender, EightThreadsLoseAndInterleaveNoLine) {
  TempRoot root;
  const int threads = 8, perThread = 2000;
  CPatternLayout layout("%d [%-5p] [%t]-[%c{1}] %m%n");
  Fixture<CRollingFileAppender> f(root / "svc.log", &layout);
  f.appender.SetParam("MaxFileSize", "65536");
  // High enough to drop nothing: 100 files of 65536 bytes leave about 409 bytes for each of the
  // 16000 lines, far more than a line needs.
  f.appender.SetParam("MaxBackupIndex", "100");
  ASSERT_TRUE(f.Start());
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&f, t] {
      for (int i = 0; i < perThread; ++i) f.logger.Info("writer %d line %d %s", t, i, CString('x', i % 50).GetString());
    });
  }
  for (std::thread& worker : workers) worker.join();
  f.Stop();

  // The whole line has to match, so a line torn or mixed with another fails. The carriage return
  // is part of the shape because getline removes only the line feed.
  std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[INFO \] \[\d+\]-\[test\] writer (\d) line (\d+) (x*)\r)");
  std::set<std::pair<int, int>> seen;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(root.Path())) {
    if (entry.is_directory()) continue;
    ++files;
    std::istringstream in(ReadFileBytes(entry.path()));
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
      int t = std::stoi(match[1]), i = std::stoi(match[2]);
      // The number of x follows from the line number, so a shortened message shows even when the
      // rest matches.
      EXPECT_EQ(match[3].length(), i % 50) << line;
      // Insertion fails for a pair seen before, which makes a line written twice an error; the
      // size check at the end then proves that none is missing.
      EXPECT_TRUE(seen.insert({t, i}).second) << line;
    }
  }
  EXPECT_GT(files, 10);
  EXPECT_EQ(seen.size(), static_cast<size_t>(threads * perThread));
}

TEST(RollingFileAppender, AHundredThousandLinesFromEightThreadsAcrossRollOvers) {
  TempRoot root;
  const int threads = 8, perThread = 12500;
  CPatternLayout layout("%d [%-5p] [%t]-[%c{1}] %m%n");
  Fixture<CRollingFileAppender> f(root / "svc.log", &layout);
  f.appender.SetParam("MaxFileSize", "200000");
  f.appender.SetParam("MaxBackupIndex", "1000");
  ASSERT_TRUE(f.Start());
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&f, t] {
      for (int i = 0; i < perThread; ++i) f.logger.Info("writer %d line %d", t, i);
    });
  }
  for (std::thread& worker : workers) worker.join();
  f.Stop();

  std::vector<int> seen(threads * perThread, 0);
  int files = 0;
  size_t lines = 0;
  for (const auto& entry : fs::directory_iterator(root.Path())) {
    if (entry.is_directory()) continue;
    ++files;
    std::istringstream in(ReadFileBytes(entry.path()));
    for (std::string line; std::getline(in, line); ++lines) {
      size_t at = line.find("]-[test] writer ");
      ASSERT_NE(at, std::string::npos) << line;
      ASSERT_EQ(line.back(), '\r') << line;
      int t = -1, i = -1;
      ASSERT_EQ(std::sscanf(line.c_str() + at, "]-[test] writer %d line %d", &t, &i), 2) << line;
      // Guards the index below, since numbers from a damaged line could point outside the vector.
      ASSERT_TRUE(t >= 0 && t < threads && i >= 0 && i < perThread) << line;
      ++seen[t * perThread + i];
    }
  }
  EXPECT_GT(files, 20);
  EXPECT_EQ(lines, seen.size());
  // Each counter must be exactly 1: a 0 is a lost line, a 2 a repeated one.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()));
}

TEST(FileAppender, ErrorLinesReachTheFileAtOnce) {
  TempRoot root;
  Fixture<CFileAppender> f(root / "svc.log");
  ASSERT_TRUE(f.Start());
  f.logger.Info("gathered");
  EXPECT_EQ(ReadFileBytes(root / "svc.log"), "");
  // An error line writes out what was gathered before it, so the order in the file stays that of
  // the calls.
  f.logger.Error("failed");
  EXPECT_EQ(ReadFileBytes(root / "svc.log"), "gathered\nfailed\n");
  f.logger.Info("at close");
  f.Stop();
  EXPECT_EQ(ReadFileBytes(root / "svc.log"), "gathered\nfailed\nat close\n");
}

TEST(FileAppender, AQuietLineReachesTheFileWithoutANextLine) {
  TempRoot root;
  // Taken before any appender starts, as the count to return to once the flusher is gone.
  size_t threads = ThreadCount();
  {
    Fixture<CRollingFileAppender> f(root / "svc.log");
    ASSERT_TRUE(f.Start());
    f.logger.Info("quiet");
    // Nothing is logged or stopped while waiting, so only the background flusher can bring the
    // line to the file.
    EXPECT_EQ(WaitForContent(root / "svc.log", "quiet\n"), "quiet\n");
    f.logger.Info("later");
    EXPECT_EQ(WaitForContent(root / "svc.log", "quiet\nlater\n"), "quiet\nlater\n");
    f.logger.Info("at stop");
    EXPECT_TRUE(f.Stop());
    EXPECT_EQ(ReadFileBytes(root / "svc.log"), "quiet\nlater\nat stop\n");
    // The flusher is joined by the stop, and a new one runs after the next start.
    EXPECT_EQ(ThreadCount(), threads);
    ASSERT_TRUE(f.Start());
    f.logger.Info("again");
    EXPECT_EQ(WaitForContent(root / "svc.log", "quiet\nlater\nat stop\nagain\n"), "quiet\nlater\nat stop\nagain\n");
  }
  // The second session ends without a Stop, so the destructor has to join its flusher.
  EXPECT_EQ(ThreadCount(), threads);
}

TEST(FileAppender, UnloadingAFrontEndStopsItsFlusherAndKeepsItsLine) {
  TempRoot root;
  size_t threads = ThreadCount();
  void* module = dlopen(LOG_FRONTEND_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto logQuietLine = reinterpret_cast<int (*)(const char*)>(dlsym(module, "FrontEndLogQuietLine"));
  ASSERT_NE(logQuietLine, nullptr);
  ASSERT_EQ(logQuietLine((root / "frontend.log").c_str()), 1);
  // The module's appender is still open with its line pending, so exactly one thread more is
  // running.
  EXPECT_EQ(ThreadCount(), threads + 1);
  // Unloading has to join the flusher and write its line first; a thread still running in unmapped
  // code would crash the process.
  EXPECT_EQ(dlclose(module), 0);
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(ReadFileBytes(root / "frontend.log"), "quiet line of the front end\n");
}

TEST(FileAppender, AnsiCodePageAndLongTexts) {
  TempRoot root;
  {
    // Holds until the end of the block, so that other tests see the former setting.
    ScopedEnv codePage("TROVANEL_ANSI_CODEPAGE", "WINDOWS-1252");
    Fixture<CFileAppender> f(root / "svc.log");
    ASSERT_TRUE(f.Start());
    f.logger.Info("caf\xC3\xA9 \xE2\x82\xAC");
    f.logger.Info(CString('y', 6000));
    f.Stop();
  }
  // In this code page é is the byte E9 and the euro sign 80. The long text is cut to 4999
  // characters, and its line end falls to the cut too.
  EXPECT_EQ(ReadFileBytes(root / "svc.log"), "caf\xE9 \x80\n" + std::string(4999, 'y'));
}
