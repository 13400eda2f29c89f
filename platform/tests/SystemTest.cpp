#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/CriticalSection.h"
#include "platform/DebugOutput.h"
#include "platform/Event.h"
#include "platform/EventLog.h"
#include "platform/Module.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "platform/tests/TempRoot.h"

TEST(LastError, IsPerThread) {
  SetLastError(5);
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
  EXPECT_GE(c2.QuadPart - c1.QuadPart, 20000000LL);
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - t1), 19u);
  EXPECT_NE(GetCurrentThreadId(), 0u);
}

TEST(Module, ProgramPathAndRoot) {
  CString exe = GetModuleFileNameString();
  EXPECT_NE(exe.Find("platform_tests"), -1) << exe.GetString();
  char small[4];
  EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  TempRoot root;
  EXPECT_EQ(TrovanelRoot(), root.Path().c_str());
  EXPECT_EQ(TrovanelRootPath("/var/x"), (root / "var/x").c_str());
  EXPECT_TRUE(CreateFolderTree((root / "a/b/c").c_str()));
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
  EXPECT_NE(log.find("\tERROR\tApp\t100\t7\tline one\\r\\nline two|a\\|b\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tINFORMATION\tApp\t0\t1\tstarted\n"), std::string::npos) << log;
  EXPECT_EQ(RegisterEventSource("otherhost", "App"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NETPATH));
}

TEST(DebugOutput, GoesToTheConfiguredFile) {
  TempRoot root;
  std::string file = root / "debug.txt";
  setenv("TROVANEL_DEBUG_OUTPUT", file.c_str(), 1);
  OutputDebugString("hello\n");
  unsetenv("TROVANEL_DEBUG_OUTPUT");
  OutputDebugString("dropped\n");
  EXPECT_EQ(ReadFileBytes(file), "hello\n");
}
