// One logging category. (Interface in place so that every library can log; the logging library
// fills in the appenders and the factory.)
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// Priorities: a smaller number is more severe; a level admits every priority <= it.
#define PRIORITY_UNDEFINED (-3)
#define PRIORITY_OFF (-2)
#define PRIORITY_FATAL 0
#define PRIORITY_ALERT 100
#define PRIORITY_CRITICAL 200
#define PRIORITY_ERROR 300
#define PRIORITY_WARN 400
#define PRIORITY_NOTICE 500
#define PRIORITY_INFO 600
#define PRIORITY_DEBUG 700
#define PRIORITY_TRACE 800
#define PRIORITY_NOTSET 900
#define PRIORITY_ALL 1000
#define PRIORITY_FORCE 9998

class CLogger {
 public:
  CLogger() = default;
  CLogger(const char* name, int level, BOOL additivity) : m_name(name), m_level(level), m_additivity(additivity) {}
  virtual ~CLogger() = default;

  int GetLevel() const { return m_level; }
  void SetLevel(int level) { m_level = level; }
  const CString& GetName() const { return m_name; }

  // The format forms take a printf format; the CString forms log the text unchanged.
  BOOL Fatal(const char* format, ...) TROVANEL_PRINTF(2, 3);
  BOOL Error(const char* format, ...) TROVANEL_PRINTF(2, 3);
  BOOL Warn(const char* format, ...) TROVANEL_PRINTF(2, 3);
  BOOL Notice(const char* format, ...) TROVANEL_PRINTF(2, 3);
  BOOL Info(const char* format, ...) TROVANEL_PRINTF(2, 3);
  BOOL Debug(const char* format, ...) TROVANEL_PRINTF(2, 3);
  BOOL Trace(const char* format, ...) TROVANEL_PRINTF(2, 3);
  BOOL Force(const char* format, ...) TROVANEL_PRINTF(2, 3);
  BOOL Fatal(const CString& text) { return Log(PRIORITY_FATAL, text); }
  BOOL Error(const CString& text) { return Log(PRIORITY_ERROR, text); }
  BOOL Warn(const CString& text) { return Log(PRIORITY_WARN, text); }
  BOOL Notice(const CString& text) { return Log(PRIORITY_NOTICE, text); }
  BOOL Info(const CString& text) { return Log(PRIORITY_INFO, text); }
  BOOL Debug(const CString& text) { return Log(PRIORITY_DEBUG, text); }
  BOOL Trace(const CString& text) { return Log(PRIORITY_TRACE, text); }
  BOOL Force(const CString& text) { return Log(PRIORITY_FORCE, text); }

  BOOL Log(int priority, const CString& text);
  BOOL LogFormat(int priority, const char* format, ...) TROVANEL_PRINTF(3, 4);
  BOOL Dump(int priority, const char* title, const BYTE* data, UINT length);

 private:
  BOOL LogV(int priority, const char* format, va_list args);

  CString m_name;
  int m_level = PRIORITY_INFO;
  BOOL m_additivity = TRUE;
};
