#include "commonlibcpp/log/Logger.h"

#define TROVANEL_LOG_LEVEL_METHOD(Name, priority) \
  BOOL CLogger::Name(const char* format, ...) {   \
    va_list args;                                 \
    va_start(args, format);                       \
    LogV(priority, format, args);                 \
    va_end(args);                                 \
    return TRUE;                                  \
  }

TROVANEL_LOG_LEVEL_METHOD(Fatal, PRIORITY_FATAL)
TROVANEL_LOG_LEVEL_METHOD(Error, PRIORITY_ERROR)
TROVANEL_LOG_LEVEL_METHOD(Warn, PRIORITY_WARN)
TROVANEL_LOG_LEVEL_METHOD(Notice, PRIORITY_NOTICE)
TROVANEL_LOG_LEVEL_METHOD(Info, PRIORITY_INFO)
TROVANEL_LOG_LEVEL_METHOD(Debug, PRIORITY_DEBUG)
TROVANEL_LOG_LEVEL_METHOD(Trace, PRIORITY_TRACE)
TROVANEL_LOG_LEVEL_METHOD(Force, PRIORITY_FORCE)

BOOL CLogger::LogFormat(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(priority, format, args);
  va_end(args);
  return TRUE;
}

BOOL CLogger::LogV(int priority, const char* format, va_list args) {
  CString text;
  text.FormatV(format, args);
  return Log(priority, text);
}

BOOL CLogger::Log(int, const CString&) { return TRUE; }

BOOL CLogger::Dump(int, const char*, const BYTE*, UINT) { return TRUE; }
