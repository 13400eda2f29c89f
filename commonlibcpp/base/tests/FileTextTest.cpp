/*
 * Checks the text file class, the binary and stream classes beside it, and the trace writer that
 * prints through a text file. Most tests write to a temporary directory, close the file and
 * compare the raw bytes, so that code page, line ends and cut lengths are all visible. Reading
 * goes through a helper that collects lines until the reader reports the end. Output with time
 * stamps is matched by pattern, as its digits change from run to run.
 */
#include "commonlibcpp/base/FileText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "commonlibcpp/base/FileStream.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/TraceFile.h"
#include "platform/SystemTime.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every line Gets returns for the file, with its length, until FALSE.
std::vector<std::pair<std::string, UINT>> ReadAllLines(const std::string& path, UINT bufferSize) {
  CFileText file(0);
  EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead));
  std::vector<std::pair<std::string, UINT>> lines;
  CString line;
  // Starts at a value no test line has, so the check after the loop proves that the failing last
  // call sets the length to 0.
  UINT length = 99;
  while (file.Gets(line, bufferSize, length)) lines.emplace_back(line.str(), length);
  // An empty line has length 0 as well, so only the return value tells the end of the file.
  EXPECT_EQ(length, 0u);
  return lines;
}

}  // namespace

TEST(FileText, WritesAnsiLinesWithCrLf) {
  TempRoot root;
  // Text is UTF-8 in memory and is converted to this code page in the file, where the euro sign is
  // the single byte 80h. It is set before the file object exists.
  ScopedEnv codePage("TROVANEL_ANSI_CODEPAGE", "WINDOWS-1252");
  std::string path = root / "out.txt";
  {
    CFileText file(0);
    ASSERT_TRUE(file.OpenEx(path.c_str(), CFile::modeReadWrite));
    file.WriteLine("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    // Write and Printf add no line end, so the three calls from here build the one line "a1-b c",
    // which PrintfLine ends.
    file.Write("a");
    file.Printf("%d-%s", 1, "b");
    file.PrintfLine(" %s", "c");
    // Affects only the lines written from here on; the earlier ones keep CR LF.
    file.SetLineEndLF();
    file.WriteLine("lf");
    file.SetLineEndCRLF();
    file.WriteLine("");
    file.Close();
  }
  EXPECT_EQ(ReadFileBytes(path), "Gr\xFC\xDF \x80\r\na1-b c\r\nlf\n\r\n");
  auto lines = ReadAllLines(path, 600);
  // Lengths count the UTF-8 bytes handed back, not the bytes in the file: the first line has 6
  // bytes on disk and 10 in memory, as two letters take 2 bytes each and the euro sign 3.
  std::vector<std::pair<std::string, UINT>> expected = {
      {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", 10}, {"a1-b c", 6}, {"lf", 2}, {"", 0}};
  EXPECT_EQ(lines, expected);

  CFileText file;
  ASSERT_TRUE(file.OpenAppend(path.c_str(), CFile::modeWrite));
  // Moves away from the end on purpose: the appended lines must still land after the old content.
  file.SeekToBegin();
  file.AppendLine("end");
  file.WriteLineTimeStamped("stamped");
  file.PrintfTimeStamped("%s", "p");
  file.Close();
  std::string bytes = ReadFileBytes(path);
  EXPECT_TRUE(std::regex_match(bytes, std::regex("Gr\xFC\xDF \x80\r\na1-b c\r\nlf\n\r\nend\r\n"
                                                 R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d stamped\r\n)"
                                                 R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d p)")))
      << bytes;
}

TEST(FileText, LongTextsAreCutAndFailedWritesRaise) {
  TempRoot root;
  std::string path = root / "long.txt";
  CFileText file;
  ASSERT_TRUE(file.OpenEx(path.c_str(), CFile::modeWrite));
  // One call writes at most 7999 characters of text. The line end is added after the cut, so it
  // survives.
  file.WriteLine(std::string(9000, 'x').c_str());
  file.Printf("%s", std::string(9000, 'y').c_str());
  file.Close();
  EXPECT_EQ(ReadFileBytes(path), std::string(7999, 'x') + "\r\n" + std::string(7999, 'y'));

  CFileText full;
  // This Linux device can be opened, but a write to it fails as if the disk were full.
  ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
  try {
    full.WriteLine("no room");
    // Reached only when the write returns normally, which would otherwise let the test pass
    // unnoticed.
    ADD_FAILURE() << "a failed write did not raise";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
  }
}

TEST(FileText, GetsLinesAndPieces) {
  TempRoot root;
  // A buffer size of 600 gives pieces of at most 299 characters here, so 1000 characters arrive as
  // three pieces of 299 and one of 103. An empty file gives no line at all, while a lone CR LF
  // gives one empty line.
  struct Case {
    std::string content;
    UINT bufferSize;
    std::vector<std::pair<std::string, UINT>> lines;
  } cases[] = {
      {"A\r\nB", 600, {{"A", 1}, {"B", 1}}},
      {"\r\n", 600, {{"", 0}}},
      {"one\ntwo\n", 600, {{"one", 3}, {"two", 3}}},
      {std::string(1000, 'a') + "\r\nz",
       600,
       {{std::string(299, 'a'), 299}, {std::string(299, 'a'), 299}, {std::string(299, 'a'), 299},
        {std::string(103, 'a'), 103}, {"z", 1}}},
      // A piece that ends just before its line end is the whole line: no empty line follows.
      {std::string(299, 'b') + "\r\nz", 600, {{std::string(299, 'b'), 299}, {"z", 1}}},
      {std::string(298, 'c') + "\r\nz", 600, {{std::string(298, 'c'), 298}, {"z", 1}}},
      {std::string(299, 'd') + "\nz", 600, {{std::string(299, 'd'), 299}, {"z", 1}}},
      {"", 600, {}},
  };
  for (const Case& c : cases) {
    WriteBytes(root / "in.txt", c.content);
    EXPECT_EQ(ReadAllLines(root / "in.txt", c.bufferSize), c.lines) << c.content.substr(0, 20);
  }

  // Pieces never split a UTF-8 character.
  std::string accents;
  // Each of these characters takes 2 bytes, so a cut after 299 bytes would fall inside one.
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  WriteBytes(root / "in.txt", accents + "\r\n");
  std::string joined;
  for (const auto& [piece, length] : ReadAllLines(root / "in.txt", 600)) {
    // An even byte count means that the piece holds whole characters only.
    EXPECT_EQ(piece.size() % 2, 0u);
    EXPECT_EQ(length, piece.size());
    joined += piece;
  }
  EXPECT_EQ(joined, accents);
}

TEST(FileText, DumpHex) {
  TempRoot root;
  std::string path = root / "dump.txt";
  // 13 characters of text and 7 further bytes make the 20 that are dumped; the terminating zero is
  // left out.
  const BYTE bytes[] = "Hello, World!\x00\x01\x02\xFF\x7F\x20\x41";
  {
    // The inner block ends the life of the file object before its output is read back.
    CFileText file;
    ASSERT_TRUE(file.OpenEx(path.c_str(), CFile::modeWrite));
    file.DumpHex("frame", bytes, 20);
    file.DumpHexTimeStamped("t", bytes, 1);
  }
  std::string rule(75, '=');
  // A row shows 16 bytes, so 20 bytes need the rows 0000 and 0010. The second is padded with three
  // blanks for each missing byte, which keeps the text column in place. Bytes that cannot be
  // printed appear as dots.
  std::string expected = rule + "\r\n" + "frame - dumping 20 (0014h) bytes\r\n" + std::string(75, '-') + "\r\n" +
                         "0000  48 65 6C 6C 6F 2C 20 57  6F 72 6C 64 21 00 01 02  'Hello, W orld!...'\r\n" +
                         "0010  FF 7F 20 41 " + std::string(12, ' ') + " " + std::string(24, ' ') + " '.. A" +
                         std::string(4, ' ') + " " + std::string(8, ' ') + "'\r\n" + rule + "\r\n";
  std::string written = ReadFileBytes(path);
  // Stops the test when the output is too short, because substr throws for a start beyond the end
  // of the string.
  ASSERT_GE(written.size(), expected.size());
  EXPECT_EQ(written.substr(0, expected.size()), expected);
  std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";
  EXPECT_TRUE(std::regex_match(written.substr(expected.size()),
                               std::regex(stamp + rule + "\r\n" + stamp + "t - dumping 1 \\(0001h\\) bytes\r\n" +
                                          stamp + std::string(75, '-') + "\r\n" + stamp + "0000  48 .*'H.*'\r\n" +
                                          stamp + rule + "\r\n")))
      << written.substr(expected.size());
}

TEST(FileEx, OpenCreateHandlesSizesAndTimes) {
  TempRoot root;
  std::string path = root / "new.bin";
  CFileEx file;
  ASSERT_TRUE(file.OpenEx(path.c_str(), CFile::modeReadWrite));
  EXPECT_TRUE(FileExists(path.c_str()));
  EXPECT_TRUE(file.IsEndOfFile());
  file.Write("12345", 5);
  file.SeekToBegin();
  EXPECT_FALSE(file.IsEndOfFile());
  // The high half starts at 9 to show that the call really writes the 0.
  DWORD high = 9, low = 0;
  EXPECT_TRUE(file.GetFileSize(high, low));
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(low, 5u);

  CFileStream other;
  EXPECT_FALSE(other.DetachHandle());
  // Kept before detaching, since the object gives up the handle without closing it and the other
  // stream needs it.
  HANDLE handle = file.m_hFile;
  EXPECT_TRUE(file.DetachHandle());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(other.AttachHandle(handle));
  // Refused because the stream already holds an open handle.
  EXPECT_FALSE(other.AttachHandle(handle));
  other.SeekToEnd();
  other.WriteLine("x");
  other.Close();
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(ReadFileBytes(path), "12345x\r\n");

  ASSERT_TRUE(GetFileSizeOfPath(path.c_str(), high, low));
  // The 5 bytes from the first object, then "x" and CR LF from the second.
  EXPECT_EQ(low, 8u);
  EXPECT_FALSE(GetFileSizeOfPath((root / "missing").c_str(), high, low));

  // The fields are year, month, weekday, day and then the time: 29 February 2020, 23:59:58.500.
  // The weekday may stay 0, as the conversion to a file time ignores it.
  SYSTEMTIME when{2020, 2, 0, 29, 23, 59, 58, 500};
  FILETIME lastWrite{};
  ASSERT_TRUE(SystemTimeToFileTime(&when, &lastWrite));
  // Only the last write time is given; null stands for the two times not to be set.
  ASSERT_TRUE(SetFileTimeOfPath(path.c_str(), nullptr, nullptr, &lastWrite));
  FILETIME creation{}, lastAccess{}, readBack{};
  ASSERT_TRUE(GetFileTimeOfPath(path.c_str(), &creation, &lastAccess, &readBack));
  EXPECT_EQ(readBack.dwLowDateTime, lastWrite.dwLowDateTime);
  EXPECT_EQ(readBack.dwHighDateTime, lastWrite.dwHighDateTime);
  EXPECT_FALSE(GetFileTimeOfPath((root / "missing").c_str(), &creation, &lastAccess, &readBack));
  EXPECT_FALSE(SetFileTimeOfPath((root / "missing").c_str(), nullptr, nullptr, &lastWrite));
}

TEST(TraceFile, WritesOnlyWhenEnabledAndOpen) {
  TempRoot root;
  std::string path = root / "trace.txt";
  CFileText file;
  // The trace keeps using this file object, which is not open yet. A line sent now is dropped
  // without an error and does not turn up later.
  CTraceFile trace(&file, "sock");
  trace.WriteLine("before open");
  ASSERT_TRUE(file.OpenEx(path.c_str(), CFile::modeWrite));
  trace.WriteLine("line");
  // FALSE leaves out the time stamp. No line end is added, so the next line written follows
  // directly after the bar.
  trace.Printf(FALSE, "%d|", 7);
  trace.Enable(FALSE);
  trace.WriteLine("disabled");
  trace.Enable(TRUE);
  // An empty name also removes the colon in front of the text.
  trace.SetName("");
  trace.SetMilliseconds(TRUE);
  trace.WriteLine("stamped", TRUE);
  // From here a dump is written as the source text of a C array instead of rows of hex.
  trace.SetCArrayStyle(TRUE);
  const BYTE bytes[] = {1, 0xAB};
  trace.Dump("two", bytes, 2);
  trace.Dump("again", bytes, 1);
  file.Close();
  std::string written = ReadFileBytes(path);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(written, match,
                               std::regex("sock: line\r\nsock: 7\\|"
                                          R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} stamped\r\n)"
                                          "// two\r\nBYTE Buf(\\d+)\\[\\] = \\{\r\n0x01,0xAB,\r\n\\};\r\n"
                                          "// again\r\nBYTE Buf(\\d+)\\[\\] = \\{\r\n0x01,\r\n\\};\r\n")))
      << written;
  // Only the step is checked: the number in the array name goes up by one per dump, and its start
  // value is left open.
  EXPECT_EQ(std::stoi(match[2]), std::stoi(match[1]) + 1);
}
