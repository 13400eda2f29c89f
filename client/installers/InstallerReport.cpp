/*
 * Formats failure texts in the printf manner and passes them to the error text, the log or
 * standard error; a missing log or error text is simply passed over.
 */
#include "client/installers/InstallerReport.h"

#include <cstdarg>
#include <cstdio>

#include "commonlibcpp/base/PathUtils.h"

void ReportInstallerError(CString& errorText, CLogger* log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  errorText.Empty();
  errorText.AppendFormatV(format, args);
  va_end(args);
  if (log) log->Error(errorText);
}

void CInstallerReport::Error(const char* format, ...) {
  CString text;
  va_list args;
  va_start(args, format);
  text.AppendFormatV(format, args);
  va_end(args);
  if (m_errorText) {
    // The text is already formatted, so it goes through "%s": a percent sign in a file name must
    // not be read as a format again.
    ReportInstallerError(*m_errorText, m_log, "%s", text.GetString());
  } else if (m_log) {
    m_log->Error(text);
  }
}

void SayInstallerFailure(const CString& reason) {
  if (!reason.IsEmpty()) std::fprintf(stderr, "%s: %s\n", GetProgramName().GetString(), reason.GetString());
}
