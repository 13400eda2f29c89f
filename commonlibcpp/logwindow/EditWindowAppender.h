// Shows the log in a log box (CLogBox) of the program's windows. The owner of the box passes its
// handle as the "HWND" parameter; each event's text is posted to the box, which adds it on the window's
// thread, so a logging thread never waits for the window. Until the handle names a box, events are
// accepted and shown nowhere. The log factory makes the class by the name "EditWindowAppender" once
// Register has run (the programs with windows call it before they load their logging configuration).
#pragma once

#include "commonlibcpp/log/AppenderSkeleton.h"

class CEditWindowAppender : public CAppenderSkeleton {
 public:
  CEditWindowAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold) {}

  // Adds the class to the log factory; later calls change nothing.
  static void Register();

  const char* GetClassName() const override { return "EditWindowAppender"; }
  // "MaxLines:%u, AutoScroll:%s".
  CString GetAppenderParams() const override;
  // "HWND" (a decimal handle), "MaxLines" (a decimal number, -1 no limit), "AutoScroll" (a boolean).
  BOOL SetParam(const char* name, const char* value) override;
  // "MaxLines" and "AutoScroll"; "" for "HWND" and every other name.
  CString GetParam(const char* name) const override;
  // Writes no header: the box may not exist yet.
  BOOL Open(CString&) override { return TRUE; }
  BOOL DoAppend(const CLoggingEvent& event) override { return OutputEvent(event); }
  void Write(const CString& text, const CLoggingEvent* event) override;

 private:
  HWND m_hwnd = nullptr;
  BOOL m_autoScroll = TRUE;
  int m_maxLines = -1;
};
