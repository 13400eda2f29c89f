// The process-wide owner of the loggers, appenders and layouts. Classes fetch their logger once:
//   static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.common.registry");
//   if (s_log && s_log->GetLevel() >= PRIORITY_DEBUG) s_log->Debug("opened '%s'", path.GetString());
// Every name compares without regard to case. Every operation on the lists holds the factory's lock.
#pragma once

#include "commonlibcpp/log/AppenderSkeleton.h"
#include "commonlibcpp/log/LayoutSkeleton.h"
#include "commonlibcpp/log/Logger.h"
#include "platform/Array.h"
#include "platform/CriticalSection.h"
#include "platform/String.h"

class CLoggerConfigurationReader;

// The category's parent: all but its last "."-separated piece; "" (the root) without a ".".
CString GetParentCategory(const char* category);

class CLogFactory {
 public:
  static CLogFactory& Instance();

  CLogFactory();
  // Stops the appenders and deletes the loggers, the owned appenders and the layouts.
  virtual ~CLogFactory();
  CLogFactory(const CLogFactory&) = delete;
  CLogFactory& operator=(const CLogFactory&) = delete;

  static const char* GetVersion() { return "0.4 Aug 11 2020-13:46:06"; }

  // The logger of the category, created on first use as a copy of its nearest listed ancestor
  // (or of the root); never null.
  CLogger* GetLogger(const char* category);
  CLogger* GetLogger(const char* category, const char* searchName);
  // Entry i, or the root outside the range.
  CLogger* GetLoggerAt(int index);
  CLogger* GetRoot() { return &m_root; }
  // Null with the last error "Logger '%s' not found in factory".
  CLogger* FindLogger(const char* name);
  // The listed logger of that name unchanged, else a new one.
  CLogger* AddLogger(const char* name, int level, BOOL additivity);
  // Unlists the logger. It stays alive until the factory ends, so pointers kept by other threads
  // stay valid; they keep writing with the logger's state of the moment.
  BOOL RemoveLogger(const char* name);
  BOOL IsRoot(const CLogger* logger) const;
  // Every listed logger whose name begins with the prefix (root excluded).
  void SetLevelByPrefix(const char* prefix, int level);

  // An owned appender of the class; the listed one when the name is taken; null for an unknown class.
  CAppenderSkeleton* CreateAppender(const char* className, const char* name, int threshold);
  typedef CAppenderSkeleton* (*AppenderMaker)(const char* name, int threshold);
  // A class CreateAppender then makes by its name: the appenders of libraries above this one (the
  // window appender needs the toolkit, which this library must not link). A name already known keeps
  // its class (FALSE).
  BOOL RegisterAppenderClass(const char* className, AppenderMaker make);
  // A new owned layout of the class; null for an unknown class.
  CLayoutSkeleton* CreateLayout(const char* className);
  // Lists an appender made elsewhere (not owned); the listed one when the name is taken.
  CAppenderSkeleton* AddAppender(CAppenderSkeleton* appender, BOOL start);
  // Unlists without deleting.
  BOOL RemoveAppender(CAppenderSkeleton* appender);
  CAppenderSkeleton* FindAppender(const char* name);
  CAppenderSkeleton* GetAppender(const char* name) { return FindAppender(name); }
  int GetAppenderCount();
  // Entry i, or the fallback appender outside the range.
  CAppenderSkeleton* GetAppenderAt(int index);
  CAppenderSkeleton* GetAppenderOrFallback(const char* name);

  // Open / close the listed appenders; each failure is one line of `errors`. TRUE when none failed.
  BOOL StartAppenders(CString& errors);
  BOOL StopAppenders(CString& errors);

  CString GetLoggersText();
  CString GetObjectsText();

  // Reads the explicit file, or with `search` the program's configuration file, and applies it over the
  // built-in text (the library's own when null). Every failure is one line of `errors`; TRUE when none.
  BOOL LoadConfiguration(const char* programName, const char* builtInText, CString& errors, BOOL search,
                         const char* explicitFile = nullptr);
  // Merges the built-in text and the file text and applies the result to the factory.
  BOOL LoadXmlConfiguration(const char* programName, const char* builtInText, CString& errors, const char* fileText);
  // Gives the logger the configured appenders of a category and, while additivity holds, of its ancestors,
  // in place of the appenders it had, so that loading a configuration again attaches nothing twice.
  BOOL AttachAppenders(CLoggerConfigurationReader& reader, CLogger* logger, const char* category, CString& errors);

  // The text of the last failed operation.
  CString GetLastErrorText();
  void ClearLastErrorText();
  // The listing of the configuration last applied.
  CString GetConfigurationText();
  void SetConfigurationText(const char* text);

 private:
  void SetLastErrorText(const char* format, ...) TROVANEL_PRINTF(2, 3);
  CLogger* FindListed(const char* name);
  // The maker of the class, built in or registered; null when none has the name. Under the lock.
  AppenderMaker FindAppenderClass(const char* className);
  CLogger* Append(CLogger* logger);

  CCriticalSection m_lock;
  CString m_lastError;
  CString m_configurationText;
  CLogger m_root;
  CAppenderSkeleton m_fallbackAppender;
  CArray<CLogger*> m_loggers;
  // Loggers unlisted by RemoveLogger, deleted with the factory.
  CArray<CLogger*> m_removedLoggers;
  CArray<CAppenderSkeleton*> m_appenders;
  CArray<CLayoutSkeleton*> m_layouts;
  struct TRegisteredClass {
    CString name;
    AppenderMaker make;
  };
  CArray<TRegisteredClass> m_registeredClasses;
};
