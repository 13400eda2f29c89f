// The base of the layouts: turns an event into the text an appender writes, with the optional
// header and footer written when the appender opens and closes.
#pragma once

#include "commonlibcpp/log/LoggingEvent.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CLayoutSkeleton {
 public:
  virtual ~CLayoutSkeleton() = default;

  virtual const char* GetClassName() const { return "SkeletonLayout"; }
  // Parameter names compare without regard to case; FALSE for a name the layout does not know.
  virtual BOOL SetParam(const char* name, const char* value);
  virtual CString GetParam(const char* name) const;
  // FALSE when there is nothing to write.
  virtual BOOL Header(CString& text, const char* appenderClass, const char* appenderName);
  virtual BOOL Footer(CString& text, const char* appenderClass, const char* appenderName);
  // The event's text appended to `text`; FALSE drops the event.
  virtual BOOL Format(const CLoggingEvent& event, CString& text);
};
