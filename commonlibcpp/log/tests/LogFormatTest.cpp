/*
 * Checks AppendLogFormat against the C library: Ours and Libc format the same arguments, and
 * EXPECT_AS_LIBC compares the two texts. Both results begin with "kept ", which shows that
 * formatting appends to the text already there.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "commonlibcpp/log/LogFormat.h"

namespace {

std::string Ours(const char* format, ...) {
  va_list args;
  va_start(args, format);
  CString text("kept ");
  AppendLogFormat(text, format, args);
  va_end(args);
  return text.str();
}

std::string Libc(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[1024];
  // Test texts must stay below 1024 characters, because vsnprintf returns the untruncated length
  // and that length is used to read the buffer.
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return "kept " + std::string(buffer, length < 0 ? 0 : static_cast<size_t>(length));
}

#define EXPECT_AS_LIBC(...) EXPECT_EQ(Ours(__VA_ARGS__), Libc(__VA_ARGS__)) << #__VA_ARGS__

}  // namespace

TEST(LogFormat, PlainConversionsGiveTheCLibraryText) {
  EXPECT_AS_LIBC("print job %d sent to printer '%s'", 184467, "Office");
  EXPECT_AS_LIBC("%d %i %d %d", 0, -1, INT_MIN, INT_MAX);
  EXPECT_AS_LIBC("%u %x %X %u", 0u, 0xBEEFu, 0xBEEFu, UINT_MAX);
  EXPECT_AS_LIBC("%ld %lu %lx %lld %llu %llX", LONG_MIN, ULONG_MAX, 255ul, LLONG_MIN, ULLONG_MAX, 0xABCull);
  // The short forms must narrow their argument: 300 prints as 44 (300 - 256) and 70000 as 4464
  // (70000 - 65536).
  EXPECT_AS_LIBC("%hhd %hhu %hd %hu %zu %zd", 300, 300, 70000, 70000, static_cast<size_t>(12), static_cast<ptrdiff_t>(-3));
  EXPECT_AS_LIBC("%c%c%%%s%%", 'a', 'b', "");
  EXPECT_AS_LIBC("no conversion at all");
  EXPECT_AS_LIBC("");
}

TEST(LogFormat, EverythingElseIsTheCLibrarysWholeText) {
  EXPECT_AS_LIBC("%5d|%-5d|%05d|%+d", 42, 42, 42, 42);
  EXPECT_AS_LIBC("%d then %.2f then %s", 7, 3.14159, "x");
  EXPECT_AS_LIBC("%s and %8s and %.2s", "abc", "abc", "abc");
  EXPECT_AS_LIBC("%d %s", 1, static_cast<const char*>(nullptr));
  EXPECT_AS_LIBC("%p %e %g %o %#x", static_cast<void*>(nullptr), 1.5, 2.5, 8u, 255u);
  EXPECT_AS_LIBC("%lc %ls", static_cast<wint_t>('w'), L"wide");
}
