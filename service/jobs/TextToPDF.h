// A plain text file as a minimal PDF 1.4 file of Courier text, page after page, written in one pass
// with a cross-reference table of the offsets of its objects. Used by the mobile server for ".txt" and
// ".ini" uploads, which then print through the PDF path.
//
// The text is UTF-8; its strings are written as WinAnsiEncoding bytes (Windows-1252, '?' for a
// character outside it) with "(", ")" and "\" escaped, whatever the ANSI code page is. A line wider than
// the page between the margins is wrapped onto the next line, so no text falls off the page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commonlibcpp/base/FileText.h"
#include "platform/Win32Types.h"

class CTextToPDF {
 public:
  CTextToPDF(double pageWidth, double pageHeight, double margin, double lineDistance);
  CTextToPDF();

  // FALSE when the PDF file cannot be created or the text file cannot be read (no PDF is left then).
  BOOL Convert(const char* textPath, const char* pdfPath);

 private:
  BOOL WritePages(const char* textPath);
  void WriteLine(std::string_view winAnsi);
  void BeginPage();
  void EndPage();
  void BeginObject(UINT number);
  void WriteText(std::string_view text);
  void Printf(const char* format, ...) TROVANEL_PRINTF(2, 3);
  void Flush();
  ULONGLONG CurrentOffset() const { return m_written + m_buffer.size(); }
  UINT CharactersPerLine() const;

  double m_pageWidth;
  double m_pageHeight;
  double m_margin;
  double m_lineDistance;
  double m_fontSize;
  UINT m_pageCount = 0;
  UINT m_offsetTableCapacity = 0;
  UINT m_nextObject = 1;
  UINT m_pagesObject = 1;
  ULONGLONG m_xrefOffset = 0;
  std::vector<ULONGLONG> m_objectOffsets;
  double m_linePosition = 0;
  UINT m_contentObject = 0;
  UINT m_lengthObject = 0;
  ULONGLONG m_streamStart = 0;
  CFileText m_output;
  // Bytes not yet written to the output file, and the count of those written before them.
  std::string m_buffer;
  ULONGLONG m_written = 0;
};
