// The base of the appenders: name, threshold, layout, the Active/AutoStart/open flags, the common
// parameters and the lock that serialises formatting and writing.
#pragma once

#include "commonlibcpp/log/LoggingEvent.h"
#include "platform/CriticalSection.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CLayoutSkeleton;

class CAppenderSkeleton {
 public:
  CAppenderSkeleton();
  CAppenderSkeleton(const char* name, int threshold);
  virtual ~CAppenderSkeleton() = default;
  CAppenderSkeleton(const CAppenderSkeleton&) = delete;
  CAppenderSkeleton& operator=(const CAppenderSkeleton&) = delete;

  virtual const char* GetClassName() const { return "SkeletonAppender"; }
  virtual CString GetAppenderParams() const { return "[GetAppenderParams not overloaded]"; }
  // "Threshold", "Active" and "AutoStart" (any case); FALSE for other names and unknown priorities.
  // Derived classes offer a pair to their base first.
  virtual BOOL SetParam(const char* name, const char* value);
  virtual CString GetParam(const char* name) const;
  // The base writes the layout header / footer.
  virtual BOOL Open(CString& error);
  virtual BOOL Close(CString& error);
  // The text of one event, or of a header or footer (event null).
  virtual void Write(const CString& text, const CLoggingEvent* event);
  virtual void Flush() {}
  // FALSE when the appender is not open or the event could not be written.
  virtual BOOL DoAppend(const CLoggingEvent& event);
  virtual BOOL RequiresLayout(const CLoggingEvent&, CString&) const { return FALSE; }

  const CString& GetName() const { return m_name; }
  BOOL IsName(const char* name) const { return m_name.CompareNoCase(name) == 0 ? TRUE : FALSE; }
  int GetThreshold() const { return m_threshold; }
  void SetThreshold(int threshold) { m_threshold = threshold; }
  CLayoutSkeleton* GetLayout() const { return m_layout; }
  // The appender does not own its layout.
  void SetLayout(CLayoutSkeleton* layout) { m_layout = layout; }
  BOOL IsActive() const { return m_active; }
  BOOL IsOpen() const { return m_open; }
  BOOL IsAutoStart() const { return m_autoStart; }
  BOOL IsOwnedByFactory() const { return m_ownedByFactory; }
  void SetOwnedByFactory(BOOL owned) { m_ownedByFactory = owned; }

  // Open, keeping its result as the open flag.
  BOOL Start(CString& error);
  // Close; the open flag becomes the negation of its result.
  BOOL Stop(CString& error);
  // The event's text: the bare message for PRIORITY_RAW, the layout's text, or the message and "\n".
  BOOL FormatEvent(const CLoggingEvent& event, CString& text);
  BOOL GetHeader(CString& text);
  BOOL GetFooter(CString& text);

 protected:
  // Formats under the lock and writes; the append step of the console, debugger and event-log appenders.
  BOOL OutputEvent(const CLoggingEvent& event);

  CCriticalSection m_lock;
  // Formatting buffer, used under the lock so that its capacity serves every event.
  CString m_text;

 private:
  CString m_name;
  int m_threshold;
  CLayoutSkeleton* m_layout = nullptr;
  BOOL m_active = TRUE;
  BOOL m_open = FALSE;
  BOOL m_autoStart = TRUE;
  BOOL m_ownedByFactory = FALSE;
};
