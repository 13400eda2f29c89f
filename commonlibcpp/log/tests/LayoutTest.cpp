/*
 * Checks the texts that the layouts and the date formatter produce, without any appender or file.
 * Events come from MakeEvent with fixed values and go straight to a layout's Format, while the
 * date patterns are run on given times, so most results are compared in full. Where a layout puts
 * in the current time, only its length, year or separators are checked. The tables also fix what
 * malformed patterns give.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "commonlibcpp/log/BasicLayout.h"
#include "commonlibcpp/log/CSVLayout.h"
#include "commonlibcpp/log/DateFormat.h"
#include "commonlibcpp/log/HTMLLayout.h"
#include "commonlibcpp/log/NullLayout.h"
#include "commonlibcpp/log/PatternLayout.h"
#include "commonlibcpp/log/SimpleLayout.h"

namespace {

// Sets no time, so tests that print the date check just its position and parts of it.
CLoggingEvent MakeEvent(int priority, const char* message, const char* category = "net.brevok.Trovanel.SockZ") {
  CLoggingEvent event;
  event.m_priority = priority;
  event.m_message = message;
  event.m_category = category;
  event.m_thread = "4711";
  event.m_elapsed = 42;
  event.m_appenderName = "DefaultAppender";
  event.m_appenderClass = "FileAppender";
  return event;
}

// The layout's text for the event, or "<FALSE>" when it refuses the event.
CString Formatted(CLayoutSkeleton& layout, const CLoggingEvent& event) {
  CString text;
  return layout.Format(event, text) ? text : CString("<FALSE>");
}

// The day of the week is not derived and stays 0.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wMilliseconds = ms;
  return t;
}

}  // namespace

TEST(PatternLayout, Conversions) {
  // %u and %O take their values from these two variables.
  setenv("USERNAME", "alice", 1);
  setenv("COMPUTERNAME", "SESSIONHOST", 1);
  CLoggingEvent event = MakeEvent(PRIORITY_INFO, "hello");
  // A width pads but never cuts, and a minus sign puts the padding on the right. %c{n} keeps the
  // last n parts of the category: all of them for empty braces or too large an n, none for 0 or a
  // non-number. %n is a carriage return and line feed, %N a line feed alone. An unknown letter, an
  // open brace or a pattern ending inside a conversion makes Format fail.
  struct {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"%-5p - %m%n", "INFO  - hello\r\n"},
      {"%5p|%N", " INFO|\n"},
      {"100%%", "100%"},
      {"%-8c{1}|", "SockZ   |"},
      {"%c{2}", "Trovanel.SockZ"},
      {"%c{0}|%c{x}|", "||"},
      {"%c{9}", "net.brevok.Trovanel.SockZ"},
      {"%c{}", "net.brevok.Trovanel.SockZ"},
      {"[%t]-[%r]", "[4711]-[42]"},
      {"%a/%b", "DefaultAppender/FileAppender"},
      {"%u|%O|", "alice|SESSIONHOST|"},
      {"%10R|", "|"},
      {"%.30m", "hello"},
      {"%3m", "hello"},
      {"\\n\\N\\t\\\\", "\r\n\n\\"},
      {"end\\", "end"},
      {"%x", "<FALSE>"},
      {"%d{yyyy", "<FALSE>"},
      {"%-5", "<FALSE>"},
  };
  for (const auto& c : cases) {
    CPatternLayout layout;
    ASSERT_TRUE(layout.SetParam("conversionpattern", c.pattern));
    EXPECT_EQ(Formatted(layout, event), c.expected) << c.pattern;
  }
  // This priority has an empty name, yet the field is still filled to its 5 blanks.
  CPatternLayout force("[%-5p]");
  EXPECT_EQ(Formatted(force, MakeEvent(PRIORITY_FORCE, "x")), "[     ]");
  CPatternLayout module("%M");
  EXPECT_EQ(Formatted(module, event), "log_tests");
}

TEST(PatternLayout, HugeFieldWidthIsCappedAtTheLineLimit) {
  // The width is too large for a 32-bit integer; it has to end at the cap of 4999 and not wrap
  // round, and the bar after it makes 5000.
  CPatternLayout layout("%-210111111111111111m|");
  CString line = Formatted(layout, MakeEvent(PRIORITY_INFO, "hello"));
  EXPECT_EQ(line.GetLength(), 4999 + 1);
  EXPECT_EQ(line.Left(6), "hello ");
}

TEST(PatternLayout, ProductLinePattern) {
  CPatternLayout layout("%d [%-5p] [%t]-[%c{1}] %m%n");
  CString line = Formatted(layout, MakeEvent(PRIORITY_WARN, "hello", "net.brevok.common.registry"));
  ASSERT_EQ(line.GetLength(), 23 + 34);
  EXPECT_EQ(line.Mid(23), " [WARN ] [4711]-[registry] hello\r\n");
  CString year = FormatDate("yyyy");
  EXPECT_EQ(line.Left(4), year);
  EXPECT_EQ(line[19], ',');
}

TEST(DateFormat, Patterns) {
  SYSTEMTIME t = Time(2024, 3, 5, 9, 5, 7, 38);
  SYSTEMTIME pm = Time(2024, 8, 15, 12, 0, 0, 0);
  SYSTEMTIME midnight = Time(1999, 5, 1, 0, 0, 0, 0);
  // The first four patterns are names or empty and are not read letter by letter. Otherwise the
  // length of a run counts: yy gives 24, yyy gives 2024, and longer runs are filled with zeros,
  // even before a month name. On the 12-hour clock midnight and noon are both 12. Inside quotes a
  // doubled quote gives one, and a repeated sign such as "--" is written once.
  struct {
    const SYSTEMTIME* time;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {&t, "", "2024-03-05 09:05:07,038"},
      {&t, "iso8601", "2024-03-05 09:05:07,038"},
      {&t, "absolute", "09:05:07,038"},
      {&t, "yy_mm_dd_hh_mm_ss", "24-03-05 09:05:07"},
      {&t, "'.'yyyy-MM-dd", ".2024-03-05"},
      {&t, "HH'h'mm", "09h05"},
      {&t, "yy|y|yyy", "24|24|2024"},
      {&t, "MMM|MMMM|MMMMMM", "Mar.|March|0March"},
      {&pm, "MMMM", "August"},
      {&pm, "MMM", "Aug."},
      {&t, "a h", "AM 9"},
      {&pm, "a hh", "PM 12"},
      {&midnight, "h|a", "12|AM"},
      {&t, "s.SSS ss", "7.038 07"},
      {&t, "'it''s' x--", "it's x-"},
      {&t, "''d", "5"},
      {&t, "dddddddddddddddddddd", "00000000000000000005"},
  };
  for (const auto& c : cases) {
    CString out;
    AppendDate(out, c.pattern, *c.time);
    EXPECT_EQ(out, c.expected) << c.pattern;
  }
  // Month 13 must give a marker text and not index past the month names.
  SYSTEMTIME bad = Time(2024, 13, 1, 0, 0, 0, 0);
  CString out;
  AppendDate(out, "MMM", bad);
  EXPECT_EQ(out, "[UnknownMonth]");
}

TEST(Layouts, BasicSimpleNullAndCsv) {
  CLoggingEvent event = MakeEvent(PRIORITY_ERROR, "boom");
  CBasicLayout basic;
  CSimpleLayout simple;
  CNullLayout null;
  EXPECT_EQ(Formatted(basic, event), "boom\r\n");
  EXPECT_EQ(Formatted(simple, event), "ERROR - boom\r\n");
  // Format succeeds with an empty text here; a refusal would show as the marker.
  EXPECT_EQ(Formatted(null, event), "");
  CString header;
  EXPECT_FALSE(null.Header(header, "FileAppender", "A"));
  EXPECT_FALSE(null.Footer(header, "FileAppender", "A"));

  CCSVLayout csv;
  // Without the header parameter there is no header; once set, it is written with a line end of
  // its own.
  EXPECT_FALSE(csv.Header(header, "FileAppender", "A"));
  EXPECT_TRUE(csv.SetParam("header", "Date;Level;Message"));
  EXPECT_TRUE(csv.SetParam("ConversionPattern", "%p;%m%n"));
  EXPECT_FALSE(csv.SetParam("Title", "x"));
  EXPECT_TRUE(csv.Header(header, "FileAppender", "A"));
  EXPECT_EQ(header, "Date;Level;Message\r\n");
  EXPECT_EQ(Formatted(csv, event), "ERROR;boom\r\n");
  EXPECT_EQ(csv.GetParam("Header"), "Date;Level;Message");
}

TEST(HTMLLayout, PageTitleRowsAndEscaping) {
  CHTMLLayout layout;
  CString header, footer;
  ASSERT_TRUE(layout.Header(header, "FileAppender", "Report"));
  EXPECT_EQ(header.Find("<html><head><title>HTML layout FileAppender:Report log messages report</title>"
                        "<style type=\"text/css\">body,table"),
            0);
  EXPECT_NE(header.Find("body,table,td,div {font-family:Verdana, Arial, sans-serif; font-size:10pt; "
                        "background-color:#ece9d8;  }\n"),
            -1);
  EXPECT_NE(header.Find("</style></head><body topmargin=6 leftmargin=6 ><hr size=2 noshade>Appender "
                        "FileAppender:Report - Log session start time "),
            -1);
  CString head = "<table cellspacing=0 cellpadding=4 border=1 bordercolor=#224466 width=\"100%\"><tr><th>E</th>"
                 "<th>Date</th><th>Logger</th><th>Level</th><th>Message</th></tr>\n";
  EXPECT_EQ(header.Right(head.GetLength()), head);
  EXPECT_NE(header.Find(" - Log session start time " + FormatDate("yyyy") + "-"), -1);
  ASSERT_TRUE(layout.Footer(footer, "FileAppender", "Report"));
  EXPECT_EQ(footer.Left(60), "</table><br>Appender FileAppender:Report - Log session end t");
  EXPECT_EQ(footer.Right(34), "<hr size=2 noshade></body></html>\n");

  // Replaces the built-in title and is escaped like any message, since it goes into the markup.
  layout.SetParam("title", "Jobs & <errors>");
  layout.Header(header, "FileAppender", "Report");
  EXPECT_EQ(header.Left(52), "<html><head><title>Jobs &amp; &lt;errors&gt;</title>");

  CString row = Formatted(layout, MakeEvent(PRIORITY_WARN, "a<b & \"c\">", "x<y>"));
  EXPECT_EQ(row.Left(19), "<tr><td>42</td><td>");
  // Skips the 19 characters checked above and the 23 of the date, which changes from run to run.
  EXPECT_EQ(row.Mid(19 + 23), "</td><td>x&lt;y&gt;</td><td><font color=\"Yellow\">WARN</font></td>"
                         "<td>a&lt;b &amp; &quot;c&quot;&gt;</td>\n");
  struct {
    int priority;
    const char* colour;
  } colours[] = {{0, "Magenta"}, {300, "Red"}, {400, "Yellow"}, {500, "Black"}, {600, "Black"}, {700, "Green"}};
  for (const auto& c : colours) {
    CString text = Formatted(layout, MakeEvent(c.priority, "m"));
    EXPECT_NE(text.Find(CString("<font color=\"") + c.colour + "\">"), -1) << c.priority;
  }
}
