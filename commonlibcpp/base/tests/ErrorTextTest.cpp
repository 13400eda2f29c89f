/*
 * Checks the texts given for system, service, common dialog and shell error codes. A known system
 * code gives its message followed by the number in decimal and hex, and an unknown one gives the
 * numbers alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/WinError.h"

TEST(ErrorText, SystemTextAndBareCodeForms) {
  EXPECT_STREQ(GetErrorText(2), "The system cannot find the file specified. (2/00000002h)");
  EXPECT_STREQ(GetErrorText(0x20000001), "Error 536870913/20000001h");
  SetLastError(5);
  EXPECT_STREQ(GetLastErrorText(), "Access is denied. (5/00000005h)");
}

TEST(ErrorText, FixedTablesAndTheirFallbacks) {
  // Fallbacks differ by table: an unlisted service code gets the system text, while the dialog and
  // shell functions give a short label with the decimal number, as 0x5000 is 20480.
  struct Case {
    const char* (*function)(DWORD);
    DWORD code;
    const char* text;
  } cases[] = {
      {GetServiceErrorText, 1060, "The specified service does not exist."},
      {GetServiceErrorText, 2, "The system cannot find the file specified. (2/00000002h)"},
      {GetCommDlgErrorText, 0, "General error codes for common dialog boxes. These errors are in the range "
                               "0x0000 through 0x0FFF."},
      {GetCommDlgErrorText, 0x5000, "CommDlgError 20480"},
      {GetShellExecuteErrorText, 42, "ShellExecute error 42"},
      {GetShellExecuteErrorText, 31, "There is no application associated with the given filename extension."},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.function(c.code), c.text) << c.code;
}

TEST(ErrorText, BuffersArePerThread) {
  const char* mine = GetErrorText(2);
  // The thread has finished before the pointer is read again, so a buffer shared between threads
  // would now hold the text for 5.
  std::thread([] { GetErrorText(5); }).join();
  EXPECT_STREQ(mine, "The system cannot find the file specified. (2/00000002h)");
}
