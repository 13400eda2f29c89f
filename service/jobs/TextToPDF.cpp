/*
 * Turns a text file into a PDF in one forward pass, without seeking back. Convert reserves the
 * number of the page tree, lets WritePages emit the pages, then writes the font, the page tree,
 * the catalog and the cross-reference table. Output passes through WriteText into m_buffer, and
 * CurrentOffset adds buffered and written bytes, so BeginObject can note where an object starts
 * before it reaches the disk. The counters and offsets get their start values at construction and
 * are not reset, so one instance serves one conversion.
 */
#include "service/jobs/TextToPDF.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

constexpr size_t kFlushSize = 1 << 16;
// Courier's glyphs are 600 units of 1000 wide.
constexpr double kCourierAdvance = 0.6;

// An unescaped parenthesis or backslash would change where the PDF string ends: "a(b" becomes
// "a\(b".
std::string EscapeString(std::string_view winAnsi) {
  std::string escaped;
  escaped.reserve(winAnsi.size() + 8);
  for (char c : winAnsi) {
    if (c == '(' || c == ')' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

CTextToPDF::CTextToPDF(double pageWidth, double pageHeight, double margin, double lineDistance)
    : m_pageWidth(pageWidth), m_pageHeight(pageHeight), m_margin(margin), m_lineDistance(lineDistance),
      m_fontSize(12) {}

CTextToPDF::CTextToPDF() : m_pageWidth(842), m_pageHeight(1190), m_margin(30), m_lineDistance(10), m_fontSize(10) {}

BOOL CTextToPDF::Convert(const char* textPath, const char* pdfPath) {
  if (!m_output.Open(pdfPath, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  BOOL written = FALSE;
  try {
    WriteText("%PDF-1.4\r\n");
    // Taken before any page, as object 1, because each page names its parent; the object itself
    // follows the pages, once their count is known.
    m_pagesObject = m_nextObject++;
    written = WritePages(textPath);
    if (written) {
      UINT font = m_nextObject++;
      BeginObject(font);
      WriteText("\r\n<</Type/Font/Subtype/Type1/BaseFont/Courier/Encoding/WinAnsiEncoding>>\r\nendobj\r\n");
      BeginObject(m_pagesObject);
      Printf("<</Type /Pages /Count %u\r\n", m_pageCount);
      WriteText("/Kids[\r\n");
      // A page takes three numbers in a row (content, length, page), so after object 1 the page
      // objects are 4, 7, 10. Numbering another object between pages would break these references.
      for (UINT i = 1; i <= m_pageCount; ++i) Printf("%u 0 R ", 3 * i + 1);
      WriteText("\r\n]\r\n");
      Printf("/Resources<</ProcSet[/PDF/Text]/Font<</F0 %u 0 R>> >>", font);
      Printf("\r\n/MediaBox [ 0 0 %u %u ]\r\n", static_cast<UINT>(m_pageWidth), static_cast<UINT>(m_pageHeight));
      WriteText(">>\r\n endobj\r\n");
      UINT catalog = m_nextObject++;
      BeginObject(catalog);
      Printf("<</Type/Catalog/Pages %u 0 R>>\r\nendobj", m_pagesObject);
      WriteText("\n");
      m_xrefOffset = CurrentOffset();
      WriteText("xref\n");
      Printf("0 %u\n", m_nextObject);
      WriteText("0000000000 65535 f \n");
      // Readers find an entry by its index, so each must be exactly 20 bytes, the space and line
      // feed at its end included.
      for (UINT object = 1; object < m_nextObject; ++object) Printf("%010llu 00000 n \n", static_cast<unsigned long long>(m_objectOffsets[object]));
      Printf("trailer\r\n<<\r\n/Size %u\r\n/Root %u 0 R\r\n>>", m_nextObject, catalog);
      WriteText("\r\n");
      Printf("startxref\r\n%llu\r\n%%%%EOF", static_cast<unsigned long long>(m_xrefOffset));
      Flush();
    }
  } catch (const CFileException&) {
    written = FALSE;
  }
  m_output.Close();
  if (!written) DeleteFile(pdfPath);
  return written;
}

BOOL CTextToPDF::WritePages(const char* textPath) {
  CFileText text;
  if (!text.Open(textPath, CFile::modeRead | CFile::shareDenyNone)) return FALSE;
  BeginPage();
  const UINT width = CharactersPerLine();
  CString line;
  UINT length = 0;
  while (text.Gets(line, 8192, length)) {
    std::string winAnsi = TextToCodePage(std::string_view(line.GetString(), length), "WINDOWS-1252");
    std::string_view rest(winAnsi);
    // The body runs once even for an empty line, which keeps its blank row. At a width of 130, 300
    // characters give rows of 130, 130 and 40.
    do {
      WriteLine(rest.substr(0, width));
      rest.remove_prefix(std::min<size_t>(width, rest.size()));
    } while (!rest.empty());
  }
  EndPage();
  return TRUE;
}

// One line of the page: its string ends with the carriage return of the line end, and the "'" operator
// moves to the next line before showing it.
void CTextToPDF::WriteLine(std::string_view winAnsi) {
  // With the default sizes the position goes from 1160 down to 30 in steps of 10, so a page holds
  // 113 lines.
  if (m_linePosition <= m_margin) {
    EndPage();
    BeginPage();
  }
  WriteText("(");
  WriteText(EscapeString(winAnsi));
  WriteText("\r)'");
  m_linePosition -= m_lineDistance;
}

void CTextToPDF::BeginPage() {
  m_contentObject = m_nextObject;
  m_lengthObject = m_nextObject + 1;
  m_nextObject += 2;
  BeginObject(m_contentObject);
  Printf("<< /Length %u 0 R >>\r\n", m_lengthObject);
  WriteText("stream\r\n");
  m_streamStart = CurrentOffset();
  Printf("BT\r\n/F0 %u Tf\r\n", static_cast<UINT>(m_fontSize));
  m_linePosition = m_pageHeight - m_margin;
  Printf("%u %u Td\r\n", static_cast<UINT>(m_margin), static_cast<UINT>(m_linePosition));
  Printf("%u TL\r\n", static_cast<UINT>(m_lineDistance));
}

void CTextToPDF::EndPage() {
  UINT page = m_nextObject++;
  ++m_pageCount;
  WriteText("\r\nET\r\n");
  // Measured before "endstream" is added. The length has its own object because the stream's
  // header is already out by now.
  ULONGLONG streamLength = CurrentOffset() - m_streamStart;
  WriteText("endstream\nendobj\r\n");
  BeginObject(m_lengthObject);
  Printf("%llu\r\nendobj\r\n", static_cast<unsigned long long>(streamLength));
  BeginObject(page);
  Printf("<</Type/Page/Parent %u 0 R/Contents %u 0 R>>\r\nendobj\r\n", m_pagesObject, m_contentObject);
}

void CTextToPDF::BeginObject(UINT number) {
  // Grows by a fifth, plus 1000 while below 5000: 0, 1000, 2200, 3640, 5368.
  while (number >= m_offsetTableCapacity) {
    m_offsetTableCapacity += m_offsetTableCapacity / 5;
    if (m_offsetTableCapacity < 5000) m_offsetTableCapacity += 1000;
  }
  m_objectOffsets.resize(m_offsetTableCapacity);
  m_objectOffsets[number] = CurrentOffset();
  Printf("%u 0 obj\r\n", number);
}

void CTextToPDF::WriteText(std::string_view text) {
  m_buffer.append(text);
  if (m_buffer.size() >= kFlushSize) Flush();
}

void CTextToPDF::Printf(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  // The result is the untruncated length, so a formatted text must stay within 63 characters; an
  // encoding error adds nothing.
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteText(std::string_view(text, static_cast<size_t>(std::max(length, 0))));
}

void CTextToPDF::Flush() {
  m_output.Write(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
  m_written += m_buffer.size();
  m_buffer.clear();
}

// The columns between the left margin and a right margin of the same width.
UINT CTextToPDF::CharactersPerLine() const {
  // By default (842 - 60) / (10 * 0.6) = 130.3, hence 130 columns. The minimum of 1 keeps the
  // wrapping loop in WritePages moving forward.
  double columns = (m_pageWidth - 2 * m_margin) / (m_fontSize * kCourierAdvance);
  return columns < 1 ? 1 : static_cast<UINT>(columns);
}
