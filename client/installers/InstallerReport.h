// Where an installer's failure texts go: always to its logger at error level, and for the client package
// installer also into its error text (the last one is what the run records).
#pragma once

#include "commonlibcpp/log/Logger.h"
#include "platform/String.h"

// Formats the message into the error text (replacing it) and logs it at error level.
void ReportInstallerError(CString& errorText, CLogger* log, const char* format, ...) TROVANEL_PRINTF(3, 4);

class CInstallerReport {
 public:
  explicit CInstallerReport(CLogger* log, CString* errorText = nullptr) : m_log(log), m_errorText(errorText) {}

  CLogger* Log() const { return m_log; }
  void Error(const char* format, ...) TROVANEL_PRINTF(2, 3);

 private:
  CLogger* m_log;
  CString* m_errorText;
};
