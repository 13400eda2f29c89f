/*
 * Sends each line to the appenders of one logger. The logging calls end in LogV or Log, which take
 * an event, fill in its message, let Dispatch offer it to every listed appender and give the event
 * back for reuse. Lines read the appender list through an atomic pointer without a lock, while
 * changes build a new list under a mutex and publish it. The dump methods build their text here
 * and send it through the same path, line by line.
 */
#include "commonlibcpp/log/Logger.h"

#include <time.h>

#include <cstdio>

#include "commonlibcpp/log/AppenderSkeleton.h"
#include "commonlibcpp/log/LayoutSkeleton.h"
#include "commonlibcpp/log/LogFormat.h"
#include "commonlibcpp/log/LoggingEvent.h"
#include "platform/SystemTime.h"

namespace {

// Milliseconds of the monotonic clock at its tick's resolution, as the tick count is on the other
// platform: read on every line, and the coarse clock costs no hardware counter read.
DWORD CoarseTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<DWORD>(static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u);
}

// The calling thread's id in decimal. A plain array: a thread-local with a destructor would keep a
// front end's library loaded past its unload until the thread ends.
const char* ThreadText() {
  // Starts zeroed in each thread, so an empty first character means the id has not been written
  // yet; later lines of the thread reuse the text.
  thread_local char text[24];
  if (!text[0]) std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(GetCurrentThreadId()));
  return text;
}

// Message memory up to this size stays with the logger's spare event.
const size_t kLongestKeptMessage = 64 * 1024;

// A line passes when its priority number is no higher than both the logger's level and the
// appender's threshold. PRIORITY_FORCE and above skip both tests, but an inactive appender refuses
// even those.
bool Admits(const CAppenderSkeleton& appender, int level, int priority) {
  if (!appender.IsActive()) return false;
  return (level >= priority && appender.GetThreshold() >= priority) || priority >= PRIORITY_FORCE;
}

}  // namespace

CLogger::CLogger() : CLogger("", PRIORITY_INFO, TRUE) {}

CLogger::CLogger(const char* name, int level, BOOL additivity)
    : m_created(CoarseTickCount()), m_level(level), m_additivity(additivity), m_name(name) {
  // Needed even for an empty list: Appenders() dereferences the pointer without a null test, and
  // the pointer has no initial value of its own.
  Install({});
}

// Frees only the spare event. The lists hold plain pointers, so the appenders are not deleted with
// the logger.
CLogger::~CLogger() { delete m_spareEvent.load(); }

CLogger::CLogger(const char* name, const CLogger& source)
    : m_created(CoarseTickCount()),
      m_level(source.m_level),
      m_additivity(source.m_additivity),
      m_name(name) {
  Install(source.Appenders());
}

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
  const AppenderList& appenders = Appenders();
  if (appenders.empty()) return TRUE;
  // The text is formatted before any level is compared, so a line that no appender admits still
  // costs its formatting; callers avoid that by testing the level first.
  std::unique_ptr<CLoggingEvent> event = TakeEvent();
  AppendLogFormat(event->m_message, format, args);
  Dispatch(appenders, priority, *event);
  GiveBack(std::move(event));
  return TRUE;
}

BOOL CLogger::Log(int priority, const CString& text) {
  const AppenderList& appenders = Appenders();
  if (appenders.empty()) return TRUE;
  std::unique_ptr<CLoggingEvent> event = TakeEvent();
  event->m_message = text;
  Dispatch(appenders, priority, *event);
  GiveBack(std::move(event));
  return TRUE;
}

void CLogger::Dispatch(const AppenderList& appenders, int priority, CLoggingEvent& event) {
  event.m_priority = priority;
  // Unsigned subtraction, so the elapsed time stays right when the tick count wraps once after the
  // logger was created.
  event.m_elapsed = CoarseTickCount() - m_created;
  event.m_thread = ThreadText();
  for (CAppenderSkeleton* appender : appenders) {
    if (!Admits(*appender, m_level, priority)) continue;
    event.m_appenderName = appender->GetName();
    event.m_appenderClass = appender->GetClassName();
    appender->DoAppend(event);
  }
}

std::unique_ptr<CLoggingEvent> CLogger::TakeEvent() {
  // The exchange leaves null behind, so two threads can't hold the same event. The category is set
  // only on a new event, as the spare one never leaves this logger.
  std::unique_ptr<CLoggingEvent> event(m_spareEvent.exchange(nullptr, std::memory_order_acquire));
  if (!event) {
    event = std::make_unique<CLoggingEvent>();
    event->m_category = m_name;
  }
  event->m_message.Empty();
  return event;
}

void CLogger::GiveBack(std::unique_ptr<CLoggingEvent> event) {
  // A huge line's memory is not kept for the lines after it.
  if (event->m_message.str().capacity() > kLongestKeptMessage) return;
  // Another line may have given back its event in the meantime, for example one logged by an
  // appender during Dispatch. That one is swapped out and deleted, so a single spare remains.
  delete m_spareEvent.exchange(event.release(), std::memory_order_acq_rel);
}

void CLogger::DumpTitle(int priority, const char* title, UINT length) {
  LogFormat(priority, "---------  %s's dump (%u/%08lXh bytes) --------", title ? title : "", length,
            static_cast<unsigned long>(length));
}

BOOL CLogger::Dump(int priority, const char* title, const BYTE* data, UINT length) {
  DumpTitle(priority, title, length);
  // 20 bytes give two lines, the second with 4 bytes and 12 blanks as wide as a byte, so the
  // character columns line up. Length 0 gives the title alone.
  for (UINT offset = 0; offset < length; offset += 16) {
    UINT count = length - offset < 16 ? length - offset : 16;
    // Shows the low 16 bits of the offset, so the line for byte 65536 reads 0000 again.
    CString line = FormatString("%04X ", offset & 0xFFFF);
    for (UINT i = 0; i < 16; ++i) {
      if (i == 8) line += ' ';
      if (i < count) {
        line.AppendFormat("%02X ", data[offset + i]);
      } else {
        line += "   ";
      }
    }
    line += " '";
    for (UINT i = 0; i < 16; ++i) {
      if (i == 8) line += ' ';
      BYTE byte = i < count ? data[offset + i] : ' ';
      line += (byte >= 32 && byte <= 126) ? static_cast<char>(byte) : '.';
    }
    line += '\'';
    Log(priority, line);
  }
  return TRUE;
}

BOOL CLogger::DumpAsArray(int priority, const char* title, const BYTE* data, UINT length) {
  DumpTitle(priority, title, length);
  for (UINT offset = 0; offset < length; offset += 16) {
    CString line;
    for (UINT i = 0; i < 16; ++i) {
      if (i == 8) line += ' ';
      if (offset + i < length) {
        line.AppendFormat("0x%02X, ", data[offset + i]);
      } else {
        line += "   ";
      }
    }
    Log(priority, line);
  }
  return TRUE;
}

BOOL CLogger::AddAppender(CAppenderSkeleton* appender) {
  // Held from the copy to the install: two calls at once could otherwise copy the same list, and
  // one appender would be lost. The appender must not be null, as Dispatch dereferences each
  // entry.
  std::lock_guard<std::mutex> lock(m_listsLock);
  AppenderList grown = Appenders();
  grown.push_back(appender);
  Install(std::move(grown));
  return TRUE;
}

void CLogger::SetAppenders(AppenderList appenders) {
  std::lock_guard<std::mutex> lock(m_listsLock);
  // Compares the pointers and their order. Replaced lists are kept until the logger goes, so
  // installing an equal one on every reload would only use up memory.
  if (appenders != Appenders()) Install(std::move(appenders));
}

void CLogger::Install(AppenderList appenders) {
  // Stored before it is published. Growth of the vector moves the owning pointers but not the
  // lists, so a list that a line is using stays where it is.
  m_lists.push_back(std::make_unique<const AppenderList>(std::move(appenders)));
  m_appenders.store(m_lists.back().get(), std::memory_order_release);
}

CAppenderSkeleton* CLogger::GetAppender(int index) const {
  // Loaded once, so that the range test and the access see the same list even if another thread
  // swaps it.
  const AppenderList& appenders = Appenders();
  return index >= 0 && index < static_cast<int>(appenders.size()) ? appenders[index] : nullptr;
}

const char* CLogger::GetAppenderName(int index) const {
  CAppenderSkeleton* appender = GetAppender(index);
  return appender ? appender->GetName().GetString() : nullptr;
}

const char* CLogger::GetAppenderClassName(int index) const {
  CAppenderSkeleton* appender = GetAppender(index);
  return appender ? appender->GetClassName() : nullptr;
}

const char* CLogger::GetAppenderLayoutName(int index) const {
  CAppenderSkeleton* appender = GetAppender(index);
  if (!appender) return nullptr;
  return appender->GetLayout() ? appender->GetLayout()->GetClassName() : "[NoLayout]";
}

CString CLogger::GetAppenderParams(int index) const {
  CAppenderSkeleton* appender = GetAppender(index);
  return appender ? appender->GetAppenderParams() : CString();
}
