/*
 * Exercises the platform layer against the running system: real threads, child processes, sockets,
 * files and signals. Tests that touch files or settings make a TempRoot first, which points the
 * root folder and HOME at a new folder, so the code under test writes there. Children made with
 * fork leave through _exit and report by exit status, which the parent collects with waitpid
 * before it judges the result. Timing checks set lower bounds, so a slow machine does not fail
 * them.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/DebugOutput.h"
#include "platform/Deadline.h"
#include "platform/Environment.h"
#include "platform/Event.h"
#include "platform/EventLog.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/SystemTime.h"
#include "platform/Systemctl.h"
#include "platform/WinError.h"
#include "platform/WinSock.h"
#include "platform/tests/TempRoot.h"

// Two processes that write one file at once (a service and its starter both write its pid file) both
// succeed, and a reader finds one whole text or the other, never a part; no file of theirs stays beside it.
TEST(TextFiles, TwoWritersAtOnceBothSucceedAndLeaveOneWholeText) {
  TempRoot root;
  std::string folder = root / "run";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  CString path = (folder + "/run.pid").c_str();
  const std::vector<std::string> texts = {"111111\n", "2222222222\n"};
  std::vector<pid_t> writers;
  for (const std::string& text : texts) {
    // The child leaves with _exit, so it runs neither the rest of the tests nor the destructor of
    // root, which would remove the folder under the other writer.
    pid_t writer = fork();
    if (writer == 0) {
      int failed = 0;
      for (int w = 0; w < 2000; ++w) failed += WriteTextFile(path, text.c_str()) ? 0 : 1;
      _exit(failed ? 1 : 0);
    }
    writers.push_back(writer);
  }
  int torn = 0, ended = 0;
  // -1 marks a writer not yet collected; a normal exit stores 0 or more, so no writer is waited
  // for twice.
  std::vector<int> statuses(writers.size(), -1);
  while (ended < static_cast<int>(writers.size())) {
    std::string text = ReadTextFile(path).GetString();
    // An empty text is not counted as torn, since the reader may look before either writer has
    // made the file.
    torn += text.empty() || std::find(texts.begin(), texts.end(), text) != texts.end() ? 0 : 1;
    for (size_t w = 0; w < writers.size(); ++w) {
      // WNOHANG returns at once while the writer still runs, so the loop goes on reading during
      // the writes.
      if (statuses[w] == -1 && waitpid(writers[w], &statuses[w], WNOHANG) == writers[w]) ++ended;
    }
  }
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
  EXPECT_EQ(torn, 0);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"run.pid"});
}

TEST(LastError, IsPerThread) {
  SetLastError(5);
  // A new thread starts with 0, and the 2 it sets must not replace the 5 of this thread.
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(2);
  }).join();
  EXPECT_EQ(GetLastError(), 5u);
  errno = ENOENT;
  EXPECT_EQ(SetLastErrorFromErrno(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_STREQ(FindSystemMessage(2), "The system cannot find the file specified.");
  EXPECT_EQ(FindSystemMessage(0x20000001), nullptr);
}

TEST(Events, ManualAndAutoReset) {
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  // SetEvent may run before or after the wait below begins. A manual-reset event stays signalled,
  // so both orders pass.
  std::thread setter([&] { SetEvent(manual); });
  EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays signalled
  setter.join();
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);  // consumed by the first wait
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST(CriticalSection, IsReentrantAndExcludes) {
  CCriticalSection cs;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      // The same thread takes the lock twice, which would hang if it were not reentrant. The
      // counter is a plain long, so two threads inside at once could lose an increment and miss 2
      // x 10000.
      CSingleLock outer(&cs, TRUE);
      CSingleLock inner(&cs, TRUE);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
}

TEST(Clock, TickAndPerformanceCounterAdvance) {
  LARGE_INTEGER f, c1, c2;
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(f.QuadPart, 1000000000LL);
  QueryPerformanceCounter(&c1);
  DWORD t1 = GetTickCount();
  Sleep(20);
  QueryPerformanceCounter(&c2);
  // At 1000000000 counts a second one count is a nanosecond, so a sleep of 20 ms is at least
  // 20000000 counts.
  EXPECT_GE(c2.QuadPart - c1.QuadPart, 20000000LL);
  // The difference is taken as a DWORD, so it stays right when the tick count wraps to 0 in
  // between.
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - t1), 19u);
  EXPECT_NE(GetCurrentThreadId(), 0u);
}

TEST(Clock, DeadlineRoundsWhatIsLeftUp) {
  CDeadline none(0);
  EXPECT_TRUE(none.HasPassed());
  EXPECT_EQ(none.RemainingMilliseconds(), 0u);
  // Taken before the deadline is made, so the time measured from here covers at least what the
  // deadline has lost. With 3.4 ms gone, 59996.6 ms are left, which rounds up to 59997, and since
  // is cut to 3: 60000 - 3 = 59997 still passes. Rounding down would give 59996 and fail.
  auto made = std::chrono::steady_clock::now();
  CDeadline later(60000);
  EXPECT_FALSE(later.HasPassed());
  DWORD left = later.RemainingMilliseconds();
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - made);
  // Only what has passed since is gone, however long the machine took.
  EXPECT_GE(left, 60000u - static_cast<DWORD>(since.count()));
  EXPECT_LE(left, 60000u);
}

// Each wait of a bounded loop on an object that is never signalled lasts at least its time-out.
void ExpectWaitsLastTheirTimeOut(HANDLE object, const char* what) {
  const DWORD kTimeOut = 7;
  for (int i = 0; i < 20; ++i) {
    auto start = std::chrono::steady_clock::now();
    // A failed ASSERT leaves this helper only; the calling test goes on with its next object.
    ASSERT_EQ(WaitForSingleObject(object, kTimeOut), static_cast<DWORD>(WAIT_TIMEOUT)) << what;
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeOut))
        << what << " wait " << i << " ended after " << std::chrono::duration<double, std::milli>(waited).count()
        << " ms";
  }
}

TEST(Waits, TimeOutsNeverEndEarly) {
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ExpectWaitsLastTheirTimeOut(event, "event");
  CloseHandle(event);

  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
  WSAEVENT readable = WSACreateEvent();
  // Nothing is written to pair[1], and it stays open during the waits, so FD_READ does not come.
  ASSERT_EQ(0, WSAEventSelect(pair[0], readable, FD_READ));
  ExpectWaitsLastTheirTimeOut(readable, "socket event");
  WSACloseEvent(readable);
  close(pair[0]);
  close(pair[1]);

  DWORD pid = 0;
  // The child must outlive the waits: 20 of 7 ms take at least 140 ms, far below its 30 seconds.
  HANDLE process = StartProcess({"sleep", "30"}, nullptr, &pid);
  ASSERT_NE(process, nullptr);
  ExpectWaitsLastTheirTimeOut(process, "process");
  // Ends the child early, so the unbounded wait below returns without sitting out the 30 seconds.
  kill(static_cast<pid_t>(pid), SIGKILL);
  EXPECT_EQ(WaitForSingleObject(process, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(process);
}

TEST(Process, AChildEndsOnSigtermThatItsParentBlocksOrIgnores) {
  sigset_t term, previous;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // A blocked signal and an ignored one both pass through fork and exec. Unless StartProcess
  // resets them, the child would never act on SIGTERM.
  pthread_sigmask(SIG_BLOCK, &term, &previous);
  struct sigaction ignore{}, former{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &former);
  DWORD pid = 0;
  HANDLE process = StartProcess({"sleep", "30"}, nullptr, &pid);
  // The test process gets its own signal handling back before the ASSERT, which may leave the test
  // early.
  sigaction(SIGTERM, &former, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_NE(process, nullptr);
  kill(static_cast<pid_t>(pid), SIGTERM);
  // The limit of 10 seconds is below the child's 30, so a child that missed the signal shows as a
  // time-out and not as a normal end.
  EXPECT_EQ(WaitForSingleObject(process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  // An end by signal is reported as 128 plus its number: 128 + 15 = 143 for SIGTERM.
  EXPECT_EQ(code, 128u + SIGTERM);
  CloseHandle(process);
}

TEST(Module, ProgramPathAndRoot) {
  CString exe = GetModuleFileNameString();
  EXPECT_NE(exe.Find("platform_tests"), -1) << exe.GetString();
  char small[4];
  // A path that does not fit returns the buffer's size, here 4, and the last error tells this from
  // a path that fits.
  EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  TempRoot root;
  EXPECT_EQ(TrovanelRoot(), root.Path().c_str());
  EXPECT_EQ(TrovanelRootPath("/var/x"), (root / "var/x").c_str());
  EXPECT_TRUE(CreateFolderTree((root / "a/b/c").c_str()));
}

TEST(Environment, PrivateTempFolderIsTheUsersOwn) {
  TempRoot root;
  // With the cache variable unset, the fallback is .cache below HOME, which TempRoot has set to
  // its own home folder.
  ScopedEnv runtime("XDG_RUNTIME_DIR", root.Path().c_str()), cache("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(GetPrivateTempFolder(), root.Path().c_str());
  // Without a runtime folder (root in a plain console, a relative or missing name): a 0700 folder of
  // the cache, its levels made 0700.
  for (const char* value : {static_cast<const char*>(nullptr), "run", "/nonexistent/run"}) {
    ScopedEnv other("XDG_RUNTIME_DIR", value);
    EXPECT_EQ(GetPrivateTempFolder(), (root / "home/.cache/trovanel/temp").c_str());
  }
  // A runtime folder that others may reach, or another account's, is not trusted either.
  struct {
    const char* name;
    mode_t mode;
    uid_t owner;
  } untrusted[] = {{"open", 0777, geteuid()}, {"shared", 0755, geteuid()}, {"listed", 0701, geteuid()},
                   {"foreign", 0700, 65534}};
  for (const auto& c : untrusted) {
    std::string folder = root / c.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << c.name;
    // The umask can take bits away from the mode given to mkdir, so chmod sets the exact one.
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0) << c.name;
    // The group -1 leaves the group unchanged. An account that may not give folders away skips
    // this case.
    if (c.owner != geteuid() && chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) continue;  // not root
    ScopedEnv other("XDG_RUNTIME_DIR", folder.c_str());
    EXPECT_EQ(GetPrivateTempFolder(), (root / "home/.cache/trovanel/temp").c_str()) << c.name;
  }
  ScopedEnv none("XDG_RUNTIME_DIR", nullptr), own("XDG_CACHE_HOME", (root / "cache").c_str());
  EXPECT_EQ(GetPrivateTempFolder(), (root / "cache/trovanel/temp").c_str());
  for (const char* level : {"cache", "cache/trovanel", "cache/trovanel/temp", "home/.cache/trovanel/temp"}) {
    struct stat st{};
    ASSERT_EQ(stat((root / level).c_str(), &st), 0) << level;
    // The mask drops the file type but keeps the set-id and sticky bits, so none of these may be
    // set either.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << level;
  }
}

TEST(EventLog, OneEscapedLinePerEntry) {
  TempRoot root;
  HANDLE source = RegisterEventSource(nullptr, "App");
  ASSERT_NE(source, nullptr);
  const char* strings[] = {"line one\r\nline two", "a|b"};
  EXPECT_TRUE(ReportEvent(source, EVENTLOG_ERROR_TYPE, 100, 7, nullptr, 2, 0, strings, nullptr));
  const char* info[] = {"started"};
  EXPECT_TRUE(ReportEvent(source, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, info, nullptr));
  EXPECT_TRUE(DeregisterEventSource(source));
  std::string log = ReadFileBytes(root / "var/log/trovanel/events.log");
  size_t firstTab = log.find('\t');
  ASSERT_NE(firstTab, std::string::npos);
  EXPECT_EQ(firstTab, 19u);  // "YYYY/MM/DD HH:MM:SS"
  // Line breaks inside a string become the characters \r\n, and a '|' inside one becomes \|, so
  // the bare '|' marks the border between the two strings.
  EXPECT_NE(log.find("\tERROR\tApp\t100\t7\tline one\\r\\nline two|a\\|b\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tINFORMATION\tApp\t0\t1\tstarted\n"), std::string::npos) << log;
  EXPECT_EQ(RegisterEventSource("otherhost", "App"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NETPATH));
}

// What syslog(3) sends, read from a socket the test binds at the log's path: a child reports the event
// in a mount namespace of its own whose /dev is the test's folder, so the machine's log sees nothing.
TEST(EventLog, SyslogIdentifierIsTheProgramsNameAndTheSourceOpensEachMessage) {
  TempRoot root;
  std::string dev = root / "dev";
  std::filesystem::create_directory(dev);
  // Bound before the fork, so what the child sends waits in the socket's queue until the parent
  // reads it after the child's end.
  int log = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/log", dev.c_str());
  ASSERT_EQ(bind(log, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << strerror(errno);
  pid_t child = fork();
  if (child == 0) {
    // Making the mounts private first keeps the bind over /dev from spreading to the machine's own
    // namespace. Exit status 77 tells a refused mount from a failed report, which gives 1.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(dev.c_str(), "/dev", nullptr, MS_BIND, nullptr) != 0) {
      _exit(77);
    }
    HANDLE source = RegisterEventSource(nullptr, "Trovanel Administrator");
    const char* strings[] = {"line one\r\nline two"};
    _exit(source && ReportEvent(source, EVENTLOG_ERROR_TYPE, 0, 2, nullptr, 1, 0, strings, nullptr) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace for this account";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  char program[PATH_MAX] = {};
  // readlink writes no terminating null; the zeroed array and the byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
  std::string name = std::filesystem::path(program).filename();
  // RFC 3164: <priority>Mmm dd hh:mm:ss tag[pid]: message; journald reads the tag up to the first space.
  std::regex line(R"(<(\d+)>[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d (\S+)\[(\d+)\]: (.*))");
  std::vector<std::string> messages;
  char datagram[2048];
  // The child has ended, so its messages are already queued; once the queue is empty recv returns
  // -1 at once and the loop ends.
  for (ssize_t n; (n = recv(log, datagram, sizeof datagram, MSG_DONTWAIT)) > 0;) {
    std::string text(datagram, static_cast<size_t>(n));
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(text, parts, line)) << text;
    // The priority is the facility times 8 plus the severity: 1 x 8 + 3 = 11.
    EXPECT_EQ(parts[1], "11") << text;  // user, error
    EXPECT_EQ(parts[2], name) << text;
    EXPECT_EQ(parts[3], std::to_string(child)) << text;
    messages.push_back(parts[4]);
  }
  close(log);
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Trovanel Administrator: line one", "Trovanel Administrator: line two"}));
  // events.log keeps the source in its own field.
  std::string entry = "\tERROR\tTrovanel Administrator\t0\t2\tline one\\r\\nline two\n";
  EXPECT_NE(ReadFileBytes(root / "var/log/trovanel/events.log").find(entry), std::string::npos);
}

TEST(DebugOutput, GoesToTheConfiguredFile) {
  TempRoot root;
  std::string file = root / "debug.txt";
  setenv("TROVANEL_DEBUG_OUTPUT", file.c_str(), 1);
  OutputDebugString("hello\n");
  unsetenv("TROVANEL_DEBUG_OUTPUT");
  // The variable is looked up again at this call, so after unsetenv the text must not reach the
  // file.
  OutputDebugString("dropped\n");
  EXPECT_EQ(ReadFileBytes(file), "hello\n");
}
