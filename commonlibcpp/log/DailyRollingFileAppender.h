// A file appender that keeps its file name and moves the file to a dated name (svc.log to
// svc.2024-03-05.log) when the date stamp changes.
#pragma once

#include "commonlibcpp/log/FileAppender.h"

class CDailyRollingFileAppender : public CFileAppender {
 public:
  CDailyRollingFileAppender(const char* name, int threshold) : CFileAppender(name, threshold) {}

  const char* GetClassName() const override { return "DailyRollingFileAppender"; }
  CString GetAppenderParams() const override;
  // Also "DatePattern".
  BOOL SetParam(const char* name, const char* value) override;
  CString GetParam(const char* name) const override;
  BOOL Open(CString& error) override;
  BOOL DoAppend(const CLoggingEvent& event) override;

 private:
  BOOL RollOverFile();

  CString m_datePattern = "'.'yyyy-MM-dd";
  // The stamp of the period being written.
  CString m_stamp;
};
