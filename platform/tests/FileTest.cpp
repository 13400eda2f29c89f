/*
 * Checks time conversion, CFile with its error reporting, and command-line splitting. The CFile
 * test is one sequence on a single object, where later steps read the file that earlier ones
 * wrote.
 */
#include "platform/File.h"

#include <gtest/gtest.h>

#include "platform/Process.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "platform/tests/TempRoot.h"

TEST(FileTimes, ConvertBothWays) {
  // This is 7 May 2024, 08:09:10.042, with the weekday left at 0. The 2 expected after the round
  // trip shows that the weekday, Tuesday, is computed from the date.
  SYSTEMTIME in{2024, 5, 0, 7, 8, 9, 10, 42};
  FILETIME fileTime{};
  ASSERT_TRUE(SystemTimeToFileTime(&in, &fileTime));
  EXPECT_EQ(TimespecFromFileTime(fileTime).tv_sec, 1715069350);
  EXPECT_EQ(TimespecFromFileTime(fileTime).tv_nsec, 42000000);
  SYSTEMTIME out{};
  ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &out));
  EXPECT_EQ(out.wYear, 2024);
  EXPECT_EQ(out.wDayOfWeek, 2);
  EXPECT_EQ(out.wMilliseconds, 42);
  // April has 30 days, so day 31 must be refused and not carried over into May.
  SYSTEMTIME bad{2024, 4, 0, 31, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &fileTime));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(File, ReadWriteSeekAndFailures) {
  TempRoot root;
  CFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(root.Path().c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  EXPECT_FALSE(file.Open((root / "missing").c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(file.Open((root / "f.bin").c_str(), CFile::modeCreate | CFile::modeReadWrite));
  file.Write("hello world", 11);
  EXPECT_EQ(file.GetLength(), 11u);
  // The write left the position at 11. From 6 only five bytes remain, so asking for 16 returns 5.
  file.Seek(6, CFile::begin);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(file.GetFileName(), "f.bin");
  EXPECT_EQ(file.GetFileTitle(), "f");
  // Starting from 7 proves that the call writes the high half.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file.m_hFile, &high), 11u);
  EXPECT_EQ(high, 0u);
  file.Close();
  EXPECT_EQ(file.m_hFile, INVALID_HANDLE_VALUE);
  EXPECT_THROW(file.Write("x", 1), CFileException);

  ASSERT_TRUE(file.Open((root / "f.bin").c_str(), CFile::modeRead));
  try {
    file.Write("x", 1);
    ADD_FAILURE() << "write to a read-only file did not raise";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_lOsError, ERROR_INVALID_HANDLE);  // EBADF: the descriptor is not open for writing
  }
}

TEST(Process, CommandLineSplitting) {
  struct Case {
    const char* line;
    std::vector<CString> args;
  } cases[] = {
      {"  prog a\tb  ", {"prog", "a", "b"}},
      {"\"/opt/my prog\" \"two words\" x", {"/opt/my prog", "two words", "x"}},
      {"p a\\\\b \\\"q\\\" \"c\\\\\" d", {"p", "a\\\\b", "\"q\"", "c\\", "d"}},
      {"p \"say \"\"hi\"\"\" e", {"p", "say \"hi\"", "e"}},
      {"p \"\"", {"p", ""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineToArgv(c.line), c.args) << c.line;
}
