// Reads logging configuration texts (XML) one after the other and merges them into logger and appender
// records; lives for one application of a configuration.
#pragma once

#include "commonlibcpp/log/AppenderConfiguration.h"
#include "commonlibcpp/log/LoggerConfiguration.h"
#include "commonlibcpp/log/XmlNode.h"
#include "platform/String.h"

class CLoggerConfigurationReader {
 public:
  // Parses one text and merges it into the records; FALSE with the error text on failure.
  BOOL Read(const char* xml);
  // The listing of the records.
  void Describe(CString& out) const;
  // Lookups by name without regard to case; null when missing.
  CLoggerConfiguration* FindLoggerConfiguration(const char* name);
  CAppenderConfiguration* FindAppenderConfiguration(const char* name);

  const CString& GetLastError() const { return m_lastError; }
  const CLoggerConfigurationArray& GetLoggers() const { return m_loggers; }
  const CAppenderConfigurationArray& GetAppenders() const { return m_appenders; }

 private:
  BOOL ReadRoot();
  void ReadCategories();
  void ReadAppenders();
  void MergeLogger(const CLoggerConfiguration& record);
  void MergeAppender(const CAppenderConfiguration& record);

  CString m_lastError;
  CXmlNode m_root;
  CLoggerConfigurationArray m_loggers;
  CAppenderConfigurationArray m_appenders;
};
