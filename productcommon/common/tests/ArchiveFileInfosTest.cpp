#include <gtest/gtest.h>

#include "productcommon/common/ArchiveFileInfos.h"

TEST(ArchiveFileInfosTest, TextFormOfDefaultAndFilledRecords) {
  CArchiveFileInfos record;
  EXPECT_EQ("SID=|Owner=nobody|Server=|Printer=|Document=|OriginalFileName=|ArchiveFileName=|ArchiveFileSize=0|"
            "ArchiveDate=0000/00/00 00:00:00|NotifyUser=0|PageCount=1|",
            record.ToText());
  record.SID = "S-1-22-1-1000";
  record.OwnerName = "ann";
  record.DocumentName = "50% report";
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
