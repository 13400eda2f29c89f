// A small event-log writer: one registered event source, deregistered by Close or the destructor.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CEventLog {
 public:
  CEventLog() = default;
  ~CEventLog() { Close(); }
  CEventLog(const CEventLog&) = delete;
  CEventLog& operator=(const CEventLog&) = delete;

  // Registers the source on the local computer; FALSE with the last error set.
  BOOL Open(const char* sourceName);
  // Deregisters; TRUE when no source is registered.
  BOOL Close();
  BOOL IsOpen() const { return m_source != nullptr; }
  // One entry with the text as its only insertion string; nothing without a registered source.
  void Report(WORD type, WORD category, const char* text);

  // The process-wide prefix of the sources named by ReportToEventLog ("" by default).
  static void SetEventSourcePrefix(const char* prefix);
  static CString GetEventSourcePrefix();

 private:
  HANDLE m_source = nullptr;
};

// One entry of the source "<prefix>/<appender>" (or the appender name without a prefix), its text
// being "\n" and the message; error or information type. Nothing when the source cannot be registered.
void ReportToEventLog(const char* appenderName, const char* text, BOOL isError);
