// A file appender whose file name carries the date (svc.log is written as svc.2024-03-05.log); a new
// file is started when the dated name changes.
#pragma once

#include "commonlibcpp/log/FileAppender.h"

class CDailyFileAppender : public CFileAppender {
 public:
  CDailyFileAppender(const char* name, int threshold) : CFileAppender(name, threshold) {}

  const char* GetClassName() const override { return "DailyFileAppender"; }
  CString GetAppenderParams() const override;
  // Also "DatePattern" and "DontChangeFileNameInSession".
  BOOL SetParam(const char* name, const char* value) override;
  CString GetParam(const char* name) const override;
  BOOL DoAppend(const CLoggingEvent& event) override;
  // The File name with FormatDate(DatePattern) after its base name.
  CString GetFileName() const override;

 private:
  BOOL ReopenFile();

  CString m_datePattern = "'.'yyyy-MM-dd";
  BOOL m_dontChangeFileNameInSession = FALSE;
};
