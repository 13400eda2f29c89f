// A file appender that moves its file to numbered backups (svc.log to svc.1.log ...) once it reaches
// MaxFileSize.
#pragma once

#include "commonlibcpp/log/FileAppender.h"

class CRollingFileAppender : public CFileAppender {
 public:
  CRollingFileAppender(const char* name, int threshold) : CFileAppender(name, threshold) {}

  const char* GetClassName() const override { return "RollingFileAppender"; }
  CString GetAppenderParams() const override;
  // Also "MaxFileSize" and "MaxBackupIndex".
  BOOL SetParam(const char* name, const char* value) override;
  CString GetParam(const char* name) const override;
  BOOL DoAppend(const CLoggingEvent& event) override;

 private:
  BOOL RollOver();
  CString BackupName(int index) const;

  ULONGLONG m_maxFileSize = 10240000;
  int m_maxBackupIndex = 7;
};
