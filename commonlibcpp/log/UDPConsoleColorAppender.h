// The UDP console appender that wraps each event in terminal colour escapes chosen by its priority and
// can clear the remote screen when it opens.
#pragma once

#include "commonlibcpp/log/UDPConsoleAppender.h"

class CUDPConsoleColorAppender : public CUDPConsoleAppender {
 public:
  CUDPConsoleColorAppender(const char* name, int threshold) : CUDPConsoleAppender(name, threshold) {}

  const char* GetClassName() const override { return "UDPConsoleColorAppender"; }
  CString GetAppenderParams() const override;
  BOOL SetParam(const char* name, const char* value) override;
  CString GetParam(const char* name) const override;
  BOOL OnOpened(CString& error) override;

 protected:
  CString EventText(const CLoggingEvent& event, const CString& formatted) override;

 private:
  BOOL m_clearScreen = FALSE;
};
