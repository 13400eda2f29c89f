// CFileText: the system's text file. Lines are written in the ANSI code page (TextToAnsi) and read
// back from it (AnsiToText), without byte-order mark, ending with CR LF unless LF alone is chosen.
// A written text is cut at 7999 bytes. Writers raise CFileException when the write fails.
#pragma once

#include "commonlibcpp/base/FileEx.h"
#include <string>

#include "platform/String.h"

class CFileText : public CFileEx {
 public:
  // The number is accepted for the callers that pass one (always 0); nothing reads it.
  explicit CFileText(int = 0) {}
  ~CFileText() override = default;

  using CFile::Write;

  // OpenEx, then to the end of the file; TRUE when open.
  BOOL OpenAppend(const char* path, UINT openFlags);
  void Write(const char* text);
  void WriteLine(const char* text);
  // Moves to the end of the file first.
  void AppendLine(const char* text);
  // "%04d/%02d/%02d %02d:%02d:%02d " of the local time, the text, the line end.
  void WriteLineTimeStamped(const char* text);
  void Printf(const char* format, ...) TROVANEL_PRINTF(2, 3);
  void PrintfLine(const char* format, ...) TROVANEL_PRINTF(2, 3);
  void PrintfTimeStamped(const char* format, ...) TROVANEL_PRINTF(2, 3);
  void PrintfLineTimeStamped(const char* format, ...) TROVANEL_PRINTF(2, 3);
  void SetLineEndLF() { m_lineEndLF = TRUE; }
  void SetLineEndCRLF() { m_lineEndLF = FALSE; }

  // Reads the next line, without its CR LF or LF, reading at most bufferSize / 2 - 1 bytes: a longer
  // line arrives in pieces on successive calls. length is the byte length of the line. FALSE only at
  // the end of the file.
  BOOL Gets(CString& line, UINT bufferSize, UINT& length);

  // A framed hex and character dump of the bytes, 16 a line.
  void DumpHex(const char* title, const BYTE* bytes, int count);
  void DumpHexTimeStamped(const char* title, const BYTE* bytes, int count);

 private:
  void WriteText(CString text, BOOL lineEnd, BOOL timeStamped);
  void WriteFormatted(BOOL lineEnd, BOOL timeStamped, const char* format, va_list args);
  void Dump(const char* title, const BYTE* bytes, int count, BOOL timeStamped);
  // After a piece without line feed that filled the read: takes a line end that directly follows it
  // (so that no empty line comes next), else puts back the bytes of a character the piece cut.
  void FinishPiece(std::string& bytes);

  BOOL m_lineEndLF = FALSE;
};
