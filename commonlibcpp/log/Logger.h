// One logging category. Callers test the level before they build a message:
//   if (s_log && s_log->GetLevel() >= PRIORITY_DEBUG) s_log->Debug("opened '%s'", path.GetString());
#pragma once

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <vector>

#include "commonlibcpp/log/Priority.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// Formats and logs only when `logger` is set and its level lets `priority` through: the arguments
// are not built otherwise.
#define LOG_IF_ENABLED(logger, priority, ...)                                                      \
  do {                                                                                             \
    if ((logger) && (logger)->GetLevel() >= (priority)) (logger)->LogFormat((priority), __VA_ARGS__); \
  } while (0)

class CAppenderSkeleton;
class CLoggingEvent;

class CLogger {
 public:
  CLogger();
  CLogger(const char* name, int level, BOOL additivity);
  // A copy under another name: the source's level, additivity and appenders as they are now.
  CLogger(const char* name, const CLogger& source);
  virtual ~CLogger();

  int GetLevel() const { return m_level; }
  void SetLevel(int level) { m_level = level; }
  CString GetLevelName() const { return GetPriorityName(m_level); }
  BOOL GetAdditivity() const { return m_additivity; }
  void SetAdditivity(BOOL additivity) { m_additivity = additivity; }
  const CString& GetName() const { return m_name; }
  BOOL IsName(const char* name) const { return m_name.CompareNoCase(name) == 0 ? TRUE : FALSE; }

  // The format forms take a printf format; the CString forms log the text unchanged. Always TRUE.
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

  // Hands the text to every appender that admits the priority.
  BOOL Log(int priority, const CString& text);
  BOOL LogFormat(int priority, const char* format, ...) TROVANEL_PRINTF(3, 4);
  // A title line, then one line per 16 bytes: offset, hexadecimal bytes and their characters.
  BOOL Dump(int priority, const char* title, const BYTE* data, UINT length);
  // The title line, then the bytes as "0x%02X, " items, 16 a line.
  BOOL DumpAsArray(int priority, const char* title, const BYTE* data, UINT length);

  using AppenderList = std::vector<CAppenderSkeleton*>;

  // Appends without a check for duplicates: an appender listed twice gets every event twice.
  BOOL AddAppender(CAppenderSkeleton* appender);
  // Puts the list in place of the present one at once; a line being dispatched ends with the list it began with.
  void SetAppenders(AppenderList appenders);
  int GetAppenderCount() const { return static_cast<int>(Appenders().size()); }
  // Null (or an empty text) outside the range.
  CAppenderSkeleton* GetAppender(int index) const;
  const char* GetAppenderName(int index) const;
  const char* GetAppenderClassName(int index) const;
  const char* GetAppenderLayoutName(int index) const;
  CString GetAppenderParams(int index) const;

 private:
  BOOL LogV(int priority, const char* format, va_list args);
  void Dispatch(const AppenderList& appenders, int priority, CLoggingEvent& event);
  // The spare event with an empty message, or a new one while another line has it.
  std::unique_ptr<CLoggingEvent> TakeEvent();
  void GiveBack(std::unique_ptr<CLoggingEvent> event);
  void DumpTitle(int priority, const char* title, UINT length);
  const AppenderList& Appenders() const { return *m_appenders.load(std::memory_order_acquire); }
  // With m_listsLock held, or in a constructor.
  void Install(AppenderList appenders);

  DWORD m_created;
  int m_level;
  BOOL m_additivity;
  CString m_name;
  // The list lines are dispatched through. A list is never changed in place, and every list the logger
  // has had lives as long as the logger, so a line goes on with the list it loaded while a new one is
  // swapped in, at the cost of one load. A change that leaves the list as it was keeps the one in place.
  std::atomic<const AppenderList*> m_appenders;
  std::mutex m_listsLock;
  std::vector<std::unique_ptr<const AppenderList>> m_lists;
  // One event kept from line to line, so that its texts keep their memory and the category is
  // copied once; a line logged while another has it (another thread, or an appender that logs)
  // makes its own.
  std::atomic<CLoggingEvent*> m_spareEvent{nullptr};
};
