/*
 * Creates, lists and finally destroys the logging objects of the process. GetLogger finds a logger
 * or derives one from its nearest listed ancestor, while CreateAppender and CreateLayout look a
 * class name up in tables of maker functions. The lists and the last error share one lock, which
 * public methods take again when they call each other, so it must stay re-entrant. Created
 * appenders are only listed; StartAppenders opens them later. Lookups by index fall back to the
 * root logger or the fallback appender, so those callers need no null check.
 */
#include "commonlibcpp/log/LogFactory.h"

#include "commonlibcpp/log/BasicLayout.h"
#include "commonlibcpp/log/CSVLayout.h"
#include "commonlibcpp/log/ConsoleAppender.h"
#include "commonlibcpp/log/DailyFileAppender.h"
#include "commonlibcpp/log/DailyRollingFileAppender.h"
#include "commonlibcpp/log/EventLogAppender.h"
#include "commonlibcpp/log/FileAppender.h"
#include "commonlibcpp/log/HTMLLayout.h"
#include "commonlibcpp/log/NullLayout.h"
#include "commonlibcpp/log/PatternLayout.h"
#include "commonlibcpp/log/RollingFileAppender.h"
#include "commonlibcpp/log/SimpleLayout.h"
#include "commonlibcpp/log/SlowResAppender.h"
#include "commonlibcpp/log/UDPConsoleAppender.h"
#include "commonlibcpp/log/UDPConsoleColorAppender.h"
#include "commonlibcpp/log/Win32DebugAppender.h"

namespace {

const int kLastErrorLength = 4999;

// Gives every appender class a function of one signature, so that a table can hold constructors as
// plain pointers. The class needs a constructor taking a name and a threshold.
template <class T>
CAppenderSkeleton* MakeAppender(const char* name, int threshold) {
  return new T(name, threshold);
}

template <class T>
CLayoutSkeleton* MakeLayout() {
  return new T;
}

struct AppenderClass {
  const char* name;
  CAppenderSkeleton* (*make)(const char* name, int threshold);
};

// The classes the configuration can name. CNullAppender is made in code only; the edit-window appender
// registers itself from the window library (RegisterAppenderClass).
const AppenderClass kAppenderClasses[] = {
    {"ConsoleAppender", MakeAppender<CConsoleAppender>},
    {"DailyFileAppender", MakeAppender<CDailyFileAppender>},
    {"DailyRollingFileAppender", MakeAppender<CDailyRollingFileAppender>},
    {"EventLogAppender", MakeAppender<CEventLogAppender>},
    {"FileAppender", MakeAppender<CFileAppender>},
    {"RollingFileAppender", MakeAppender<CRollingFileAppender>},
    {"SlowResourceAppender", MakeAppender<CSlowResAppender>},
    {"UDPConsoleAppender", MakeAppender<CUDPConsoleAppender>},
    {"UDPConsoleColorAppender", MakeAppender<CUDPConsoleColorAppender>},
    {"Win32DebugAppender", MakeAppender<CWin32DebugAppender>},
};

struct LayoutClass {
  const char* name;
  CLayoutSkeleton* (*make)();
};

const LayoutClass kLayoutClasses[] = {
    {"BasicLayout", MakeLayout<CBasicLayout>},   {"CSVLayout", MakeLayout<CCSVLayout>},
    {"HTMLLayout", MakeLayout<CHTMLLayout>},     {"NullLayout", MakeLayout<CNullLayout>},
    {"PatternLayout", MakeLayout<CPatternLayout>}, {"SimpleLayout", MakeLayout<CSimpleLayout>},
};

// A missing layout and a layout with an empty class name are both shown as "[NoLayout]".
const char* LayoutName(const CAppenderSkeleton* appender) {
  CLayoutSkeleton* layout = appender->GetLayout();
  return layout && *layout->GetClassName() ? layout->GetClassName() : "[NoLayout]";
}

}  // namespace

CString GetParentCategory(const char* category) {
  CString name(category);
  int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Left(dot);
}

CLogFactory& CLogFactory::Instance() {
  // The language makes this initialisation run once, even when several threads arrive together.
  static CLogFactory factory;
  return factory;
}

// The root is a member and not an entry of m_loggers, so the loops over that list, FindLogger and
// RemoveLogger do not reach it.
CLogFactory::CLogFactory() : m_root("Root", PRIORITY_INFO, TRUE) {}

CLogFactory::~CLogFactory() {
  CString ignored;
  StopAppenders(ignored);
  // Loggers go before the appenders they refer to, and layouts go last because appenders point to
  // them. Appenders not owned by the factory are stopped but left to whoever made them.
  for (CLogger* logger : m_loggers) delete logger;
  for (CLogger* logger : m_removedLoggers) delete logger;
  for (CAppenderSkeleton* appender : m_appenders) {
    appender->Stop(ignored);
    if (appender->IsOwnedByFactory()) delete appender;
  }
  for (CLayoutSkeleton* layout : m_layouts) delete layout;
}

// Takes no lock itself, so callers must already hold m_lock. Longer texts are cut to
// kLastErrorLength.
void CLogFactory::SetLastErrorText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_lastError.FormatV(format, args);
  va_end(args);
  if (m_lastError.GetLength() > kLastErrorLength) m_lastError.Truncate(kLastErrorLength);
}

CString CLogFactory::GetLastErrorText() {
  CSingleLock lock(&m_lock, TRUE);
  return m_lastError;
}

void CLogFactory::ClearLastErrorText() {
  CSingleLock lock(&m_lock, TRUE);
  m_lastError.Empty();
}

CString CLogFactory::GetConfigurationText() {
  CSingleLock lock(&m_lock, TRUE);
  return m_configurationText;
}

void CLogFactory::SetConfigurationText(const char* text) {
  CSingleLock lock(&m_lock, TRUE);
  m_configurationText = text;
}

// Call with m_lock held. A miss sets no error text, unlike FindLogger.
CLogger* CLogFactory::FindListed(const char* name) {
  for (CLogger* logger : m_loggers) {
    if (logger->IsName(name)) return logger;
  }
  return nullptr;
}

CLogger* CLogFactory::Append(CLogger* logger) {
  m_loggers.Add(logger);
  return logger;
}

CLogger* CLogFactory::GetLogger(const char* category) { return GetLogger(category, category); }

CLogger* CLogFactory::GetLogger(const char* category, const char* searchName) {
  CSingleLock lock(&m_lock, TRUE);
  CString search(searchName);
  // Each turn drops the last piece of the name. For "a.b.c" with only "a" listed, it tries
  // "a.b.c", "a.b" and "a", then lists a new "a.b.c" copied from "a". When the name runs out, the
  // root is the model. The result is listed under the full category, so the next request finds it
  // at once.
  for (;;) {
    CLogger* found = FindListed(search);
    // Only a hit on the category itself is returned as it is; a hit on an ancestor serves as the
    // model for a new logger.
    if (found && search.CompareNoCase(category) == 0) return found;
    if (found) return Append(new CLogger(category, *found));
    search = GetParentCategory(search);
    if (search.IsEmpty()) return Append(new CLogger(category, m_root));
  }
}

CLogger* CLogFactory::GetLoggerAt(int index) {
  CSingleLock lock(&m_lock, TRUE);
  return index >= 0 && index < m_loggers.GetSize() ? m_loggers[index] : &m_root;
}

CLogger* CLogFactory::FindLogger(const char* name) {
  CSingleLock lock(&m_lock, TRUE);
  CLogger* logger = FindListed(name);
  if (!logger) SetLastErrorText("Logger '%s' not found in factory", name);
  return logger;
}

CLogger* CLogFactory::AddLogger(const char* name, int level, BOOL additivity) {
  CSingleLock lock(&m_lock, TRUE);
  // `level` and `additivity` count only for a new logger; a listed one keeps its own settings.
  CLogger* logger = FindLogger(name);
  return logger ? logger : Append(new CLogger(name, level, additivity));
}

BOOL CLogFactory::RemoveLogger(const char* name) {
  CSingleLock lock(&m_lock, TRUE);
  for (INT_PTR i = 0; i < m_loggers.GetSize(); ++i) {
    if (!m_loggers[i]->IsName(name)) continue;
    // Moved to the second list instead of deleted, because callers keep logger pointers. A later
    // GetLogger for this name makes a new object, and the old pointer does not follow it.
    // Returning straight after RemoveAt avoids going on with shifted indexes.
    m_removedLoggers.Add(m_loggers[i]);
    m_loggers.RemoveAt(i);
    return TRUE;
  }
  SetLastErrorText("Logger '%s' not found in factory", name);
  return FALSE;
}

BOOL CLogFactory::IsRoot(const CLogger* logger) const {
  // Decided by name and not by address, so a logger of the root's name counts as the root.
  return logger && logger->IsName(m_root.GetName()) ? TRUE : FALSE;
}

void CLogFactory::SetLevelByPrefix(const char* prefix, int level) {
  CSingleLock lock(&m_lock, TRUE);
  CString start(prefix);
  for (CLogger* logger : m_loggers) {
    // A plain text prefix, not a category boundary: "net.io" also matches "net.ion". An empty
    // prefix matches every listed logger.
    if (logger->GetName().Left(start.GetLength()).CompareNoCase(start) == 0 && logger->GetLevel() != level) {
      logger->SetLevel(level);
    }
  }
}

CAppenderSkeleton* CLogFactory::CreateAppender(const char* className, const char* name, int threshold) {
  CSingleLock lock(&m_lock, TRUE);
  // The name decides before the class is looked at, so a listed appender is returned even if its
  // class or threshold differs from the request.
  if (CAppenderSkeleton* listed = FindAppender(name)) return listed;
  AppenderMaker make = FindAppenderClass(className);
  if (!make) {
    SetLastErrorText("Appender class '%s' not supported", className);
    return nullptr;
  }
  CAppenderSkeleton* appender = make(name, threshold);
  // This mark is what makes the destructor delete the appender; one passed to AddAppender is not
  // marked here.
  appender->SetOwnedByFactory(TRUE);
  m_appenders.Add(appender);
  return appender;
}

// Built-in classes are searched before registered ones. RegisterAppenderClass asks here first, so
// a registration cannot replace a class already known.
CLogFactory::AppenderMaker CLogFactory::FindAppenderClass(const char* className) {
  for (const AppenderClass& entry : kAppenderClasses) {
    if (CString(className).CompareNoCase(entry.name) == 0) return entry.make;
  }
  for (const TRegisteredClass& entry : m_registeredClasses) {
    if (entry.name.CompareNoCase(className) == 0) return entry.make;
  }
  return nullptr;
}

BOOL CLogFactory::RegisterAppenderClass(const char* className, AppenderMaker make) {
  CSingleLock lock(&m_lock, TRUE);
  if (FindAppenderClass(className)) return FALSE;
  m_registeredClasses.Add(TRegisteredClass{className, make});
  return TRUE;
}

CLayoutSkeleton* CLogFactory::CreateLayout(const char* className) {
  CSingleLock lock(&m_lock, TRUE);
  for (const LayoutClass& entry : kLayoutClasses) {
    if (CString(className).CompareNoCase(entry.name) != 0) continue;
    // Layouts have no name to look up, so each call makes a new one, which stays in m_layouts
    // until the factory ends.
    CLayoutSkeleton* layout = entry.make();
    m_layouts.Add(layout);
    return layout;
  }
  SetLastErrorText("Layout class '%s' not supported", className);
  return nullptr;
}

CAppenderSkeleton* CLogFactory::AddAppender(CAppenderSkeleton* appender, BOOL start) {
  CSingleLock lock(&m_lock, TRUE);
  // If the name is taken, the appender passed in is neither listed nor started and stays with the
  // caller, who should compare the returned pointer with the one given.
  if (CAppenderSkeleton* listed = FindAppender(appender->GetName())) return listed;
  m_appenders.Add(appender);
  CString ignored;
  // The result of Start is dropped, so the appender is listed and returned even when it could not
  // open.
  if (start) appender->Start(ignored);
  return appender;
}

BOOL CLogFactory::RemoveAppender(CAppenderSkeleton* appender) {
  CSingleLock lock(&m_lock, TRUE);
  for (INT_PTR i = 0; i < m_appenders.GetSize(); ++i) {
    if (m_appenders[i] != appender) continue;
    // Once unlisted, the appender is out of reach of StopAppenders and of the destructor, even if
    // the factory owned it. Stopping and deleting it is then up to the caller.
    m_appenders.RemoveAt(i);
    return TRUE;
  }
  SetLastErrorText("Appender '%s' not found in factory", appender ? appender->GetName().GetString() : "");
  return FALSE;
}

CAppenderSkeleton* CLogFactory::FindAppender(const char* name) {
  CSingleLock lock(&m_lock, TRUE);
  for (CAppenderSkeleton* appender : m_appenders) {
    if (appender->IsName(name)) return appender;
  }
  return nullptr;
}

int CLogFactory::GetAppenderCount() {
  CSingleLock lock(&m_lock, TRUE);
  return static_cast<int>(m_appenders.GetSize());
}

CAppenderSkeleton* CLogFactory::GetAppenderAt(int index) {
  CSingleLock lock(&m_lock, TRUE);
  return index >= 0 && index < m_appenders.GetSize() ? m_appenders[index] : &m_fallbackAppender;
}

CAppenderSkeleton* CLogFactory::GetAppenderOrFallback(const char* name) {
  CAppenderSkeleton* appender = FindAppender(name);
  return appender ? appender : &m_fallbackAppender;
}

BOOL CLogFactory::StartAppenders(CString& errors) {
  CSingleLock lock(&m_lock, TRUE);
  errors.Empty();
  for (CAppenderSkeleton* appender : m_appenders) {
    CString error;
    // An appender without auto-start is skipped and does not count as a failure. One that fails
    // does not keep the later ones from starting.
    if (!appender->IsAutoStart() || appender->Start(error)) continue;
    // The line feed goes between messages only, so two failures give two lines with no empty line
    // at the end.
    if (!errors.IsEmpty()) errors += "\n";
    errors.AppendFormat("Unable to start appender '%s' (%s)", appender->GetName().GetString(), error.GetString());
  }
  return errors.IsEmpty();
}

BOOL CLogFactory::StopAppenders(CString& errors) {
  CSingleLock lock(&m_lock, TRUE);
  errors.Empty();
  for (CAppenderSkeleton* appender : m_appenders) {
    CString error;
    // Stop is called on every listed appender, including those that StartAppenders skips.
    if (appender->Stop(error)) continue;
    if (!errors.IsEmpty()) errors += "\n";
    errors.AppendFormat("Unable to stop appender '%s' (%s)", appender->GetName().GetString(), error.GetString());
  }
  return errors.IsEmpty();
}

CString CLogFactory::GetLoggersText() {
  CSingleLock lock(&m_lock, TRUE);
  CString text;
  // One formatter for the root and the listed loggers, so both have the same layout. Appenders are
  // numbered from 1 in the text but read from index 0.
  auto list = [&text](const CLogger& logger) {
    text.AppendFormat("Logger:%s, threshold:%s, additivity:%s\r\n", logger.GetName().GetString(),
                      logger.GetLevelName().GetString(), logger.GetAdditivity() ? "yes" : "no");
    for (int i = 0; i < logger.GetAppenderCount(); ++i) {
      text.AppendFormat("   Appender(%u):%s, class:%s, layout:%s, params:%s\r\n", i + 1, logger.GetAppenderName(i),
                        logger.GetAppenderClassName(i), logger.GetAppenderLayoutName(i),
                        logger.GetAppenderParams(i).GetString());
    }
  };
  list(m_root);
  for (CLogger* logger : m_loggers) list(*logger);
  return text;
}

CString CLogFactory::GetObjectsText() {
  CSingleLock lock(&m_lock, TRUE);
  // Unlike GetLoggersText, this leaves the root out of both the count and the list. Appenders get
  // a section of their own, so one that no logger refers to is shown as well.
  CString text = FormatString("Loggers(%u):\r\n-----------\r\n", static_cast<unsigned>(m_loggers.GetSize()));
  for (CLogger* logger : m_loggers) {
    text.AppendFormat("Logger: %s, threshold:%s, additivity:%s\r\n", logger->GetName().GetString(),
                      logger->GetLevelName().GetString(), logger->GetAdditivity() ? "yes" : "no");
    for (int i = 0; i < logger->GetAppenderCount(); ++i) {
      text.AppendFormat("      appender-ref: %s\r\n", logger->GetAppenderName(i));
    }
  }
  text.AppendFormat("Appenders(%u):\r\n-------------\r\n", static_cast<unsigned>(m_appenders.GetSize()));
  for (CAppenderSkeleton* appender : m_appenders) {
    text.AppendFormat("Appender name: %s, class:%s, threshold:%s, layout:%s\r\n", appender->GetName().GetString(),
                      appender->GetClassName(), GetPriorityName(appender->GetThreshold()), LayoutName(appender));
  }
  return text;
}
