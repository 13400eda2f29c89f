/*
 * Writes and reads lines of text on top of a byte file. The text writers all end in WriteText,
 * which stamps, cuts and converts the text and hands it over together with its line end in one
 * write. Gets reads a block ahead, searches it for a line feed and seeks back over the surplus, so
 * the file position is shared state: after a call it stands where the next line or piece begins.
 * FinishPiece settles the end of a piece that filled the block.
 */
#include "commonlibcpp/base/FileText.h"

#include <vector>

#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/base/TextUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"

namespace {

CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.common.FileText");

constexpr int kMaxTextBytes = 7999;
constexpr int kDumpRuleLength = 75;

bool Tracing() { return s_log && s_log->GetLevel() >= PRIORITY_DEBUG; }

// The number of bytes at the end that begin a UTF-8 character without completing it.
size_t IncompleteUtf8Tail(const std::string& bytes) {
  // Counts the trailing continuation bytes, then asks the byte before them how long the character
  // should be. A tail of E2 82 gives back 1 and needed 3, so 2 bytes are incomplete; with E2 82 AC
  // the result is 0.
  size_t back = 0;
  while (back < bytes.size() && back < 4 && (static_cast<unsigned char>(bytes[bytes.size() - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back == bytes.size()) return 0;
  unsigned char lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
  size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return needed > back + 1 ? back + 1 : 0;
}

CString DumpLine(const BYTE* bytes, int offset, int count) {
  CString line = FormatString("%04X  ", static_cast<unsigned>(offset));
  for (int column = 0; column < 16; ++column) {
    if (column == 8) line += ' ';
    // Columns past the end are filled with blanks, so the character part of a short last row still
    // lines up.
    line += offset + column < count ? FormatString("%02X ", bytes[offset + column]) : CString("   ");
  }
  line += " '";
  for (int column = 0; column < 16; ++column) {
    if (column == 8) line += ' ';
    if (offset + column >= count) {
      line += ' ';
    } else {
      BYTE ch = bytes[offset + column];
      line += ch >= 0x20 && ch <= 0x7E ? static_cast<char>(ch) : '.';
    }
  }
  return line + "'";
}

}  // namespace

BOOL CFileText::OpenAppend(const char* path, UINT openFlags) {
  if (!OpenEx(path, openFlags)) return FALSE;
  SeekToEnd();
  return TRUE;
}

void CFileText::WriteText(CString text, BOOL lineEnd, BOOL timeStamped) {
  // The stamp goes in before the cut and so counts towards the 7999 bytes.
  if (timeStamped) text = FormatTimeStamp(nullptr, FALSE) + " " + text;
  CutText(text, kMaxTextBytes);
  std::string ansi = TextToAnsi(text.str());
  // The limit is applied again because the conversion can change the byte count. The line end is
  // added afterwards, so a cut line still ends properly and takes at most 8001 bytes.
  if (ansi.size() > static_cast<size_t>(kMaxTextBytes)) ansi.resize(kMaxTextBytes);
  if (lineEnd) ansi += m_lineEndLF ? "\n" : "\r\n";
  CFile::Write(ansi.data(), static_cast<UINT>(ansi.size()));
}

void CFileText::WriteFormatted(BOOL lineEnd, BOOL timeStamped, const char* format, va_list args) {
  CString text;
  text.FormatV(format, args);
  WriteText(text, lineEnd, timeStamped);
}

void CFileText::Write(const char* text) { WriteText(text, FALSE, FALSE); }

void CFileText::WriteLine(const char* text) { WriteText(text, TRUE, FALSE); }

void CFileText::AppendLine(const char* text) {
  // Seeks on each call, since a read or seek since the last line may have moved the position.
  SeekToEnd();
  WriteLine(text);
}

void CFileText::WriteLineTimeStamped(const char* text) { WriteText(text, TRUE, TRUE); }

void CFileText::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(FALSE, FALSE, format, args);
  va_end(args);
}

void CFileText::PrintfLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(TRUE, FALSE, format, args);
  va_end(args);
}

void CFileText::PrintfTimeStamped(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(FALSE, TRUE, format, args);
  va_end(args);
}

void CFileText::PrintfLineTimeStamped(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(TRUE, TRUE, format, args);
  va_end(args);
}

BOOL CFileText::Gets(CString& line, UINT bufferSize, UINT& length) {
  // A bufferSize of 100 reads up to 49 bytes. Below 4 the limit is 0, nothing is read and the call
  // returns FALSE, so callers need at least 4.
  UINT limit = bufferSize / 2 > 0 ? bufferSize / 2 - 1 : 0;
  std::string bytes(limit, '\0');
  UINT read = limit ? Read(bytes.data(), limit) : 0;
  bytes.resize(read);
  if (Tracing()) s_log->Debug("CFileText::Gets: Read=%u BufSize:%u", read, bufferSize);
  length = 0;
  if (read == 0) return FALSE;
  size_t feed = bytes.find('\n');
  if (feed == std::string::npos) {
    // A shorter read means the file ended without a line feed, and nothing can follow the piece.
    if (read == limit) FinishPiece(bytes);
  } else {
    // With 49 bytes read and the feed at index 10, this goes back 38 bytes, to the byte after the
    // feed.
    Seek(-static_cast<LONGLONG>(read - feed - 1), current);
    bytes.resize(feed);
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  }
  line = AnsiToText(bytes);
  length = static_cast<UINT>(line.GetLength());
  if (Tracing()) s_log->Debug("CFileText::Gets: line of %u bytes%s", length, feed == std::string::npos ? " (no line feed)" : "");
  return TRUE;
}

void CFileText::FinishPiece(std::string& bytes) {
  char next[2] = {};
  UINT peeked = Read(next, sizeof next);
  UINT taken = 0;
  if (peeked >= 1 && next[0] == '\n') {
    taken = 1;
    // The block ended between CR and LF, so the CR is already in the piece.
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  } else if (peeked == 2 && next[0] == '\r' && next[1] == '\n') {
    taken = 2;
  }
  size_t cut = taken == 0 && GetACP() == CP_UTF8 ? IncompleteUtf8Tail(bytes) : 0;
  if (cut >= bytes.size()) cut = 0;  // a piece must make progress
  bytes.erase(bytes.size() - cut);
  // Returns the peeked bytes that were not taken and the bytes cut off: 2 peeked, none taken and 2
  // cut go back 4.
  Seek(-static_cast<LONGLONG>(peeked - taken + cut), current);
}

void CFileText::Dump(const char* title, const BYTE* bytes, int count, BOOL timeStamped) {
  WriteText(CString('=', kDumpRuleLength), TRUE, timeStamped);
  WriteText(FormatString("%s - dumping %d (%04Xh) bytes", title ? title : "", count, static_cast<unsigned>(count)), TRUE,
            timeStamped);
  WriteText(CString('-', kDumpRuleLength), TRUE, timeStamped);
  for (int offset = 0; offset < count; offset += 16) WriteText(DumpLine(bytes, offset, count), TRUE, timeStamped);
  WriteText(CString('=', kDumpRuleLength), TRUE, timeStamped);
}

void CFileText::DumpHex(const char* title, const BYTE* bytes, int count) { Dump(title, bytes, count, FALSE); }

void CFileText::DumpHexTimeStamped(const char* title, const BYTE* bytes, int count) {
  Dump(title, bytes, count, TRUE);
}
