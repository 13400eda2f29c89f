// Writes each event's text as one entry of the event log, the source named like the appender.
#pragma once

#include "commonlibcpp/log/AppenderSkeleton.h"
#include "commonlibcpp/log/EventLog.h"

class CEventLogAppender : public CAppenderSkeleton {
 public:
  CEventLogAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold) {}
  ~CEventLogAppender() override;

  const char* GetClassName() const override { return "EventLogAppender"; }
  CString GetAppenderParams() const override { return CString(); }
  BOOL Open(CString& error) override;
  BOOL Close(CString& error) override;
  // Error entries up to priority 300, warnings below 600, information from 600 and for header and footer.
  void Write(const CString& text, const CLoggingEvent* event) override;
  BOOL DoAppend(const CLoggingEvent& event) override;

 private:
  CEventLog m_eventLog;
};
