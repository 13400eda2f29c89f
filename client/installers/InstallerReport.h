// Where an installer's failure texts go: always to its logger at error level, and also into its error
// text (the last one is what the run records and says on standard error at its end).
#pragma once

#include "commonlibcpp/log/Logger.h"
#include "platform/String.h"

// Formats the message into the error text (replacing it) and logs it at error level.
void ReportInstallerError(CString& errorText, CLogger* log, const char* format, ...) TROVANEL_PRINTF(3, 4);
// The reason of a failed run on standard error, "<program>: <reason>" (the log has it already); nothing
// for an empty reason.
void SayInstallerFailure(const CString& reason);

class CInstallerReport {
 public:
  explicit CInstallerReport(CLogger* log, CString* errorText = nullptr) : m_log(log), m_errorText(errorText) {}

  CLogger* Log() const { return m_log; }
  void Error(const char* format, ...) TROVANEL_PRINTF(2, 3);

 private:
  CLogger* m_log;
  CString* m_errorText;
};
