/*
 * Checks the one-line text form of an archive record in both directions. Records are filled field
 * by field, turned into text with ToText and compared with a literal, or read back through the
 * constructor that takes a text and compared field by field. A bar closes each key=value pair, so
 * values that hold such characters must be escaped on writing and restored on reading.
 * Hand-written texts show what the reader tolerates and when it gives up the SID.
 */
#include <gtest/gtest.h>

#include "productcommon/common/ArchiveFileInfos.h"

TEST(ArchiveFileInfosTest, TextFormOfDefaultAndFilledRecords) {
  CArchiveFileInfos record;
  // A default record writes owner "nobody" and one page, whereas a record read from a text without
  // these keys ends with an empty owner and 0 pages.
  EXPECT_EQ("SID=|Owner=nobody|Server=|Printer=|Document=|OriginalFileName=|ArchiveFileName=|ArchiveFileSize=0|"
            "ArchiveDate=0000/00/00 00:00:00|NotifyUser=0|PageCount=1|",
            record.ToText());
  record.SID = "S-1-22-1-1000";
  record.OwnerName = "ann";
  record.DocumentName = "50% report";
  // The largest 32-bit unsigned value must print in full, not as a negative number.
  record.FileSize = 4294967295u;
  record.Year = 2026;
  record.Month = 3;
  record.Day = 4;
  record.Hour = 5;
  record.Minute = 6;
  record.Second = 7;
  record.NotifyUser = 1;
  record.PageCount = 12;
  EXPECT_EQ("SID=S-1-22-1-1000|Owner=ann|Server=|Printer=|Document=50% report|OriginalFileName=|ArchiveFileName=|"
            "ArchiveFileSize=4294967295|ArchiveDate=2026/03/04 05:06:07|NotifyUser=1|PageCount=12|",
            record.ToText());
}

namespace {

CArchiveFileInfos Filled() {
  CArchiveFileInfos record;
  record.SID = "S-1-22-1-1000";
  record.OwnerName = "HOST\\ann";
  record.ServerName = "PRINTSRV";
  record.PrinterName = "Trovanel PDF";
  record.DocumentName = "Q3 report";
  record.OriginalFileName = "C:\\Users\\ann\\new\\report.pdf";
  record.ArchiveFileName = "C:\\Archive\\AR-20260304050607.zar";
  record.FileSize = 2048;
  record.Year = 2026;
  record.Month = 3;
  record.Day = 4;
  record.Hour = 5;
  record.Minute = 6;
  record.Second = 7;
  record.NotifyUser = 1;
  record.PageCount = 9;
  return record;
}

// A field added to the record must be added here too, or the round trip will not notice its loss.
void ExpectSameFields(const CArchiveFileInfos& a, const CArchiveFileInfos& b) {
  EXPECT_EQ(a.SID, b.SID);
  EXPECT_EQ(a.OwnerName, b.OwnerName);
  EXPECT_EQ(a.ServerName, b.ServerName);
  EXPECT_EQ(a.PrinterName, b.PrinterName);
  EXPECT_EQ(a.DocumentName, b.DocumentName);
  EXPECT_EQ(a.OriginalFileName, b.OriginalFileName);
  EXPECT_EQ(a.ArchiveFileName, b.ArchiveFileName);
  EXPECT_EQ(a.FileSize, b.FileSize);
  EXPECT_EQ(a.Year, b.Year);
  EXPECT_EQ(a.Month, b.Month);
  EXPECT_EQ(a.Day, b.Day);
  EXPECT_EQ(a.Hour, b.Hour);
  EXPECT_EQ(a.Minute, b.Minute);
  EXPECT_EQ(a.Second, b.Second);
  EXPECT_EQ(a.NotifyUser, b.NotifyUser);
  EXPECT_EQ(a.PageCount, b.PageCount);
}

TEST(ArchiveFileInfosTest, ValuesThatCouldForgeTheFormRoundTripEscaped) {
  // "50%7C" already looks like an escaped bar and must come back as those same characters. In the
  // last name the backslashes before t, n and r must stay plain backslashes.
  const char* const names[] = {"x|SID=S-1-5-18",   "a\r\nSID=S-1-5-18|Owner=root", "100%",
                               "50%7C and %25 and %3D literally", "%%0A%", "=|=|", "C:\\t\\n\\r.txt"};
  for (const char* name : names) {
    CArchiveFileInfos record = Filled();
    record.DocumentName = name;
    record.OriginalFileName = name;
    CString text = record.ToText();
    EXPECT_EQ(-1, text.Find('\r')) << name;
    EXPECT_EQ(-1, text.Find('\n')) << name;
    // The search starts at 1 because the text itself begins with "SID=".
    EXPECT_EQ(-1, text.Find("|SID=", 1)) << name;
    int bars = 0;
    for (char ch : text.str()) bars += ch == '|';
    // One bar closes each of the eleven fields, so a twelfth would mean that a value had added a
    // field.
    EXPECT_EQ(11, bars) << name;
    CArchiveFileInfos back(text);
    ExpectSameFields(record, back);
  }
}

TEST(ArchiveFileInfosTest, TextsWithoutEscapesReadAsBefore) {
  // Keys may come in any order and are case-sensitive: "sid" neither replaces SID nor counts as a
  // repeat. "12abc" reads as 12, the date may use dashes and omit its seconds, and the empty item,
  // the unknown key and "Printer" without "=" are passed over.
  CArchiveFileInfos record(
      "PageCount=3|Owner=ann|SID=S-1-22-1-1000|Document=50% done|OriginalFileName=C:\\Users\\ann\\new\\a.txt||"
      "ArchiveFileSize=12abc|sid=S-1-5-18|Unknown=1|ArchiveDate=2026-03-04 05:06|NotifyUser=|Printer|");
  EXPECT_EQ("S-1-22-1-1000", record.SID);
  EXPECT_EQ("ann", record.OwnerName);
  EXPECT_EQ("50% done", record.DocumentName);
  EXPECT_EQ("C:\\Users\\ann\\new\\a.txt", record.OriginalFileName);
  EXPECT_EQ("", record.PrinterName);
  EXPECT_EQ("", record.ServerName);
  EXPECT_EQ(12u, record.FileSize);
  EXPECT_EQ(3u, record.PageCount);
  EXPECT_EQ(0u, record.NotifyUser);
  EXPECT_EQ(2026, record.Year);
  EXPECT_EQ(3, record.Month);
  EXPECT_EQ(4, record.Day);
  EXPECT_EQ(5, record.Hour);
  EXPECT_EQ(6, record.Minute);
  EXPECT_EQ(0, record.Second);

  CArchiveFileInfos bare("SID=S-1-22-1-1000|Document=a=b|");
  EXPECT_EQ("a", bare.DocumentName);  // a raw "=" still ends an unescaped value
  EXPECT_EQ("", bare.OwnerName);
  EXPECT_EQ(0u, bare.PageCount);
  EXPECT_EQ(0, bare.Year);  // no date: the fields keep 0
}

// Any known key given twice empties the SID, even when the repeated key is only PageCount.
// Repeated unknown keys do no harm.
TEST(ArchiveFileInfosTest, ARepeatedKeyLeavesTheRecordWithoutSid) {
  const char* const texts[] = {
      "SID=S-1-22-1-1000|Owner=ann|Document=x|SID=S-1-5-18|Owner=root|PageCount=1|",
      "SID=S-1-22-1-1000|Owner=ann|Document=x|Owner=root|",
      "SID=S-1-22-1-1000|PageCount=1|PageCount=2|",
  };
  for (const char* text : texts) EXPECT_EQ("", CArchiveFileInfos(text).SID) << text;
  EXPECT_EQ("S-1-22-1-1000", CArchiveFileInfos("SID=S-1-22-1-1000|Other=1|Other=2|").SID);
}

}  // namespace
