/*
 * Tests the priority tables and the path of a log call: the logger compares the event with its own
 * level, then the attached appender applies its threshold and active flag, and a layout shapes the
 * text. The fixture couples one logger at INFO with one capturing appender at ERROR, and the tests
 * read the captured texts back. Tests that need INFO output open the appender to ALL first.
 */
#include <gtest/gtest.h>

#include "commonlibcpp/log/Logger.h"
#include "commonlibcpp/log/PatternLayout.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/SystemTime.h"

TEST(Priority, NamesAndParsing) {
  // Case is ignored but the whole name must match: "inf", "Information", digits and the empty text
  // give -3, as null does.
  struct {
    const char* text;
    int priority;
  } parsed[] = {{"critic", 200},  {"CRITICAL", 200}, {"info", 600},        {"OFF", -2}, {"force", 9998},
                {"Fatal", 0},     {"alert", 100},    {"eRRor", 300},       {"warn", 400}, {"Notice", 500},
                {"debug", 700},   {"TRACE", 800},    {"notset", 900},      {"all", 1000},
                {"600", -3},      {"Information", -3}, {"", -3},           {"inf", -3}};
  for (const auto& c : parsed) EXPECT_EQ(ParsePriority(c.text), c.priority) << c.text;
  EXPECT_EQ(ParsePriority(nullptr), -3);

  // Numbers and names do not map one to one: 50 and 9997 share a name, and 9998, which "force"
  // parses to, yields an empty string.
  struct {
    int priority;
    const char* name;
  } names[] = {{9998, ""},       {50, "Unconditional"}, {9997, "Unconditional"}, {-3, "UNDEFINED"},
               {-2, "OFF"},      {0, "FATAL"},          {200, "CRITICAL"},       {400, "WARN"},
               {900, "NOTSET"}, {1000, "ALL"}};
  for (const auto& c : names) EXPECT_STREQ(GetPriorityName(c.priority), c.name) << c.priority;
}

class LoggerDispatch : public ::testing::Test {
 protected:
  LoggerDispatch() { logger.AddAppender(&capture); }
  CLogger logger{"net.brevok.test", PRIORITY_INFO, TRUE};
  CCaptureAppender capture{"Capture", PRIORITY_ERROR};
};

TEST_F(LoggerDispatch, LevelAndThresholdBothFilter) {
  logger.Error("e");
  // WARN is 400: it passes the logger at 600 but not the appender at 300, so raising the logger to
  // DEBUG lets nothing more through.
  logger.Warn("w");
  logger.Info("i");
  logger.SetLevel(PRIORITY_DEBUG);
  logger.Info("i2");
  EXPECT_EQ(capture.Texts(), std::vector<CString>{"e\n"});
}

TEST_F(LoggerDispatch, ForcePassesLevelOffButNotAnInactiveAppender) {
  logger.SetLevel(PRIORITY_OFF);
  capture.SetThreshold(PRIORITY_OFF);
  // FATAL is 0, still above OFF at -2, so it is held back; FORCE gets through although its number,
  // 9998, is far larger.
  logger.Fatal("fatal is filtered");
  logger.Force("forced %d", 1);
  EXPECT_EQ(capture.Texts(), std::vector<CString>{"forced 1\n"});
  capture.SetParam("Active", "false");
  logger.Force("dropped");
  EXPECT_EQ(capture.Texts().size(), 1u);
}

TEST_F(LoggerDispatch, AnAppenderListedTwiceWritesTwice) {
  logger.AddAppender(&capture);
  logger.Error(CString("100% unformatted"));
  EXPECT_EQ(capture.Texts(), (std::vector<CString>{"100% unformatted\n", "100% unformatted\n"}));
}

TEST_F(LoggerDispatch, EventCarriesCategoryThreadAndAppender) {
  CPatternLayout layout("%c|%a|%b|%t|%p|%m");
  capture.SetLayout(&layout);
  logger.Error("long message %s", CString('x', 3000).GetString());
  CString expected = FormatString("net.brevok.test|Capture|SkeletonAppender|%lu|ERROR|long message ",
                                  static_cast<unsigned long>(GetCurrentThreadId()));
  EXPECT_EQ(capture.Texts(), std::vector<CString>{expected + CString('x', 3000)});
}

TEST_F(LoggerDispatch, DumpLinesAreSeventyFourCharacters) {
  capture.SetThreshold(PRIORITY_ALL);
  logger.Dump(PRIORITY_INFO, "block", reinterpret_cast<const BYTE*>("ABCDEFGHIJKLMNOPQR"), 18);
  std::vector<CString> texts = capture.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "---------  block's dump (18/00000012h bytes) --------\n");
  EXPECT_EQ(texts[1], "0000 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  'ABCDEFGH IJKLMNOP'\n");
  // The 14 missing bytes take three columns each, plus the middle gap; 15 blanks stand for 6 + 8
  // characters and their gap, so the closing quote stays in column 74.
  EXPECT_EQ(texts[2], "0010 51 52" + CString(' ', 3 * 14 + 1 + 1) + " 'QR" + CString(' ', 15) + "'\n");
  EXPECT_EQ(texts[1].GetLength(), 75);
  EXPECT_EQ(texts[2].GetLength(), 75);
}

TEST_F(LoggerDispatch, DumpOfNothingAndOffsetWrap) {
  capture.SetThreshold(PRIORITY_ALL);
  logger.Dump(PRIORITY_INFO, "empty", nullptr, 0);
  ASSERT_EQ(capture.Texts().size(), 1u);
  std::vector<BYTE> data(65536 + 16, 0x7F);
  logger.Dump(PRIORITY_INFO, "big", data.data(), static_cast<UINT>(data.size()));
  std::vector<CString> texts = capture.Texts();
  ASSERT_EQ(texts.size(), 2u + 4097u);
  // The last line starts at offset 65536, hex 10000, of which four digits are kept. The count
  // above is two headers plus 65552 / 16 = 4097 lines.
  EXPECT_EQ(texts.back().Left(5), "0000 ");
  EXPECT_EQ(texts.back().Right(20), "'........ ........'\n");
}

TEST_F(LoggerDispatch, DumpAsArray) {
  capture.SetThreshold(PRIORITY_ALL);
  BYTE data[] = {1, 2, 0xAB};
  logger.DumpAsArray(PRIORITY_INFO, "arr", data, 3);
  std::vector<CString> texts = capture.Texts();
  ASSERT_EQ(texts.size(), 2u);
  // A missing byte is padded with three blanks: five in the first half, one for the gap, eight in
  // the second, 40 in all.
  EXPECT_EQ(texts[1], "0x01, 0x02, 0xAB, " + CString(' ', 5 * 3 + 1 + 8 * 3) + "\n");
}
