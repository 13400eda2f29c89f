// CTraceFile: a hex and text trace written to a CFileText it does not own. It writes only when a file
// is set, open and the trace enabled; each text may be preceded by a time stamp (with milliseconds
// when chosen) and by the trace's name as "<name>: ".
#pragma once

#include "commonlibcpp/base/FileText.h"
#include "platform/String.h"

class CTraceFile {
 public:
  explicit CTraceFile(CFileText* file = nullptr, const char* name = nullptr) : m_file(file), m_name(name) {}

  void SetFile(CFileText* file) { m_file = file; }
  void SetName(const char* name) { m_name = name; }
  void Enable(BOOL enabled) { m_enabled = enabled; }
  void SetMilliseconds(BOOL withMilliseconds) { m_withMilliseconds = withMilliseconds; }
  // Dumps as a C array ("BYTE Buf<n>[] = {...};") in place of the framed hex dump.
  void SetCArrayStyle(BOOL cArrayStyle) { m_cArrayStyle = cArrayStyle; }

  void Write(const char* text, BOOL timeStamped = FALSE);
  void WriteLine(const char* text, BOOL timeStamped = FALSE);
  // The formatted text is cut at 1998 bytes.
  void Printf(BOOL timeStamped, const char* format, ...) TROVANEL_PRINTF(3, 4);
  void Dump(const char* title, const BYTE* bytes, int count);

 private:
  BOOL IsWriting() const { return m_file && m_enabled && m_file->IsOpen(); }
  CString Prefix(BOOL timeStamped) const;
  void DumpCArray(const char* title, const BYTE* bytes, int count);

  BOOL m_withMilliseconds = FALSE;
  BOOL m_cArrayStyle = FALSE;
  CFileText* m_file;
  BOOL m_enabled = TRUE;
  CString m_name;
};
