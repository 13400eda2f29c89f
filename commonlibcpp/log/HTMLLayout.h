// Writes a log as an HTML page: a header with style sheet and table head, one table row per event,
// a footer closing the table. Message, category and title are HTML-escaped.
#pragma once

#include "commonlibcpp/log/LayoutSkeleton.h"

class CHTMLLayout : public CLayoutSkeleton {
 public:
  const char* GetClassName() const override { return "HTMLLayout"; }
  // "Title".
  BOOL SetParam(const char* name, const char* value) override;
  CString GetParam(const char* name) const override;
  BOOL Header(CString& text, const char* appenderClass, const char* appenderName) override;
  BOOL Footer(CString& text, const char* appenderClass, const char* appenderName) override;
  BOOL Format(const CLoggingEvent& event, CString& text) override;

 private:
  CString m_title = "Log4Cpp logging report";
};
