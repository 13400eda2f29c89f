// The writer's PDF read back by qpdf and pdftotext (poppler), and its cross-reference checked by offset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/TempRoot.h"
#include "service/jobs/TextToPDF.h"

namespace {

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next step reads them; binary mode leaves "\r\n" and high bytes as given.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs a shell command of the test's own, its standard output and error into a file; the exit status.
int RunShell(const std::string& command, const std::string& outputPath) {
  // system() gives the raw wait status, so callers compare it with 0 only.
  return std::system((command + " > " + outputPath + " 2>&1").c_str());
}

// A failed conversion is recorded but the path still comes back, because a function that returns a
// value can't use ASSERT.
std::string MobileServerPdf(const TempRoot& root, const std::string& text) {
  WriteFile(root / "in.txt", text);
  CTextToPDF writer(842, 1190, 10, 10);
  EXPECT_TRUE(writer.Convert((root / "in.txt").c_str(), (root / "out.pdf").c_str()));
  return root / "out.pdf";
}

std::string PdfText(const TempRoot& root, const std::string& pdf) {
  // The "-" sends the text to standard output, which RunShell redirects into the file together
  // with standard error; a message from pdftotext would therefore show up as extra text in the
  // comparison.
  EXPECT_EQ(0, RunShell("pdftotext -enc UTF-8 -nopgbrk " + pdf + " -", root / "text.out"));
  return ReadFileBytes(root / "text.out");
}

int PageCount(const TempRoot& root, const std::string& pdf) {
  EXPECT_EQ(0, RunShell("qpdf --show-npages " + pdf, root / "pages.out"));
  // atoi gives 0 for output that does not start with a number, so an error message never passes
  // for a page count.
  return std::atoi(ReadFileBytes(root / "pages.out").c_str());
}

// Every entry of the table names the first byte of its "n 0 obj" line, and startxref the "xref".
void ExpectCrossReferenceRight(const std::string& pdf) {
  size_t start = pdf.rfind("startxref\r\n");
  ASSERT_NE(std::string::npos, start);
  // 11 is the length of "startxref" (9) plus "\r\n"; stoul stops at the first character after the
  // digits.
  size_t xref = std::stoul(pdf.substr(start + 11));
  ASSERT_EQ("xref\n0 ", pdf.substr(xref, 7));
  // Skips "xref\n" (5 bytes), then the rest of the "0 <size>" line, to land on the first entry.
  size_t entries = xref + 5 + pdf.substr(xref + 5).find('\n') + 1;
  unsigned size = std::stoul(pdf.substr(xref + 7));
  ASSERT_EQ("0000000000 65535 f \n", pdf.substr(entries, 20));
  for (unsigned object = 1; object < size; ++object) {
    // An entry is exactly 20 bytes, so object 3 starts 60 bytes after the free entry of object 0.
    std::string entry = pdf.substr(entries + 20 * object, 20);
    ASSERT_EQ(" 00000 n \n", entry.substr(10)) << entry;
    std::string header = std::to_string(object) + " 0 obj\r\n";
    // The ten-digit offset is read as decimal despite its leading zeros, so "0000000015" means
    // byte 15.
    EXPECT_EQ(header, pdf.substr(std::stoul(entry.substr(0, 10)), header.size())) << "object " << object;
  }
}

TEST(TextToPDF, HundredEighteenLinesMakeTwoPagesThatQpdfAcceptsAndPopplerReadsLineForLine) {
  TempRoot root;
  std::string text;
  // Parentheses and the backslash have a meaning inside a PDF string, while the accented letter
  // and the euro sign take two and three bytes in UTF-8.
  for (int i = 1; i <= 118; ++i) text += "line " + std::to_string(i) + " (paren) back\\slash caf\xC3\xA9 \xE2\x82\xAC 5\r\n";
  std::string pdf = MobileServerPdf(root, text);

  EXPECT_EQ(0, RunShell("qpdf --check " + pdf, root / "check.out")) << ReadFileBytes(root / "check.out");
  std::string check = ReadFileBytes(root / "check.out");
  EXPECT_EQ(std::string::npos, check.find("WARNING")) << check;
  EXPECT_NE(std::string::npos, check.find("No syntax or stream encoding errors")) << check;
  EXPECT_EQ(2, PageCount(root, pdf));

  std::string expected;
  for (int i = 1; i <= 118; ++i) expected += "line " + std::to_string(i) + " (paren) back\\slash caf\xC3\xA9 \xE2\x82\xAC 5\n";
  std::string read = PdfText(root, pdf);
  // pdftotext ends the text of each page with a blank line.
  std::string lines;
  for (size_t at = 0, next; at < read.size(); at = next + 1) {
    next = read.find('\n', at);
    // Text without a final newline still yields its last line; at then becomes size + 1 and the
    // loop ends.
    if (next == std::string::npos) next = read.size();
    if (next > at) lines += read.substr(at, next - at) + "\n";
  }
  EXPECT_EQ(expected, lines);

  std::string bytes = ReadFileBytes(pdf);
  // The two non-ASCII characters shrink to one byte each, E9 and 80, and the carriage return of
  // the input stays inside the string.
  EXPECT_NE(std::string::npos, bytes.find("(line 1 \\(paren\\) back\\\\slash caf\xE9 \x80 5\r)'")) << "WinAnsi bytes, escaped";
  ExpectCrossReferenceRight(bytes);
}

TEST(TextToPDF, EmptyTextGivesOnePageOfSixObjects) {
  TempRoot root;
  std::string pdf = MobileServerPdf(root, "");
  EXPECT_EQ(1, PageCount(root, pdf));
  std::string bytes = ReadFileBytes(pdf);
  // Size counts the free entry 0 as well: objects 1 to 6 make 7.
  EXPECT_NE(std::string::npos, bytes.find("/Size 7\r\n"));
  EXPECT_TRUE(bytes.ends_with("%%EOF"));
  ExpectCrossReferenceRight(bytes);
}

TEST(TextToPDF, LinesWiderThanThePageWrapOntoTheNextLines) {
  TempRoot root;
  // 842 - 2 x 10 points at 7.2 points a Courier character of size 12: 114 columns.
  std::string wide(300, 'w'), huge(5000, 'h');
  // The 300 characters fill rows of 114, 114 and 72; the 5000 fill 43 full rows and one of 98.
  std::string pdf = MobileServerPdf(root, wide + "\n" + huge + "\nend\n");
  std::vector<std::string> lines;
  std::string read = PdfText(root, pdf);
  for (size_t at = 0, next; at < read.size(); at = next + 1) {
    next = read.find('\n', at);
    if (next == std::string::npos) next = read.size();
    if (next > at) lines.push_back(read.substr(at, next - at));
  }
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 114u);
    // Joining without a separator shows that wrapping neither drops nor adds a character.
    joined += line;
  }
  EXPECT_EQ(wide + huge + "end", joined) << "nothing falls off the page";
  EXPECT_EQ(std::string(114, 'w'), lines.at(0));
  EXPECT_EQ(std::string(72, 'w'), lines.at(2));
}

TEST(TextToPDF, UnreadableTextIsAFailureAndLeavesNoPdf) {
  TempRoot root;
  CTextToPDF writer;
  EXPECT_FALSE(writer.Convert((root / "missing.txt").c_str(), (root / "out.pdf").c_str()));
  EXPECT_FALSE(std::filesystem::exists(root / "out.pdf"));
  WriteFile(root / "in.txt", "text\n");
  CTextToPDF again;
  // Here the input is readable, so the failure comes from the output side: the target's folder
  // does not exist.
  EXPECT_FALSE(again.Convert((root / "in.txt").c_str(), (root / "no-folder/out.pdf").c_str()));
}

}  // namespace
