/*
 * Turns trace calls into text in a CFileText. The public writers ask IsWriting() first, so a trace
 * that is off or has no open file does no formatting. Printf formats, cuts and then goes through
 * Write; Dump chooses between the file's own hex dump and DumpCArray.
 */
#include "commonlibcpp/base/TraceFile.h"

#include <atomic>

#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/base/TextUtils.h"

namespace {

constexpr int kMaxFormattedBytes = 1998;

// Numbers the C-array dumps of the whole process.
std::atomic<int> g_dumpCounter{0};

}  // namespace

CString CTraceFile::Prefix(BOOL timeStamped) const {
  CString prefix = timeStamped ? FormatTimeStamp(nullptr, m_withMilliseconds) + " " : CString();
  if (!m_name.IsEmpty()) prefix.AppendFormat("%s: ", m_name.GetString());
  return prefix;
}

void CTraceFile::Write(const char* text, BOOL timeStamped) {
  if (IsWriting()) m_file->Write(Prefix(timeStamped) + text);
}

void CTraceFile::WriteLine(const char* text, BOOL timeStamped) {
  if (IsWriting()) m_file->WriteLine(Prefix(timeStamped) + text);
}

void CTraceFile::Printf(BOOL timeStamped, const char* format, ...) {
  if (!IsWriting()) return;
  CString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  // The cut comes before Write adds the prefix, so a stamped or named entry may exceed 1998 bytes.
  CutText(text, kMaxFormattedBytes);
  Write(text, timeStamped);
}

void CTraceFile::Dump(const char* title, const BYTE* bytes, int count) {
  if (!IsWriting()) return;
  if (m_cArrayStyle) {
    DumpCArray(title, bytes, count);
  } else {
    m_file->DumpHex(title, bytes, count);
  }
}

void CTraceFile::DumpCArray(const char* title, const BYTE* bytes, int count) {
  m_file->WriteLine(FormatString("// %s", title ? title : ""));
  // The atomic pre-increment starts at Buf1 and is shared by the trace objects, so dumps from
  // different objects or threads get different array names.
  m_file->WriteLine(FormatString("BYTE Buf%d[] = {", ++g_dumpCounter));
  // Rows hold 16 bytes: 18 bytes give a row of 16 and a row of 2. A count of 0 leaves the braces
  // empty.
  for (int offset = 0; offset < count; offset += 16) {
    CString line;
    for (int i = offset; i < count && i < offset + 16; ++i) line.AppendFormat("0x%02X,", bytes[i]);
    m_file->WriteLine(line);
  }
  m_file->WriteLine("};");
}
