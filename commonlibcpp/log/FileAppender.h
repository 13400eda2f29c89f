// Writes each event's text to a file, in the ANSI code page.
#pragma once

#include "commonlibcpp/log/AppenderSkeleton.h"
#include "commonlibcpp/log/LogFile.h"
#include "commonlibcpp/log/LogFlusher.h"

class CFileAppender : public CAppenderSkeleton {
 public:
  CFileAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold) {}
  ~CFileAppender() override;

  const char* GetClassName() const override { return "FileAppender"; }
  CString GetAppenderParams() const override;
  // "File" (variables expanded), "Append", "HeaderOnlyOnCreation", "EvengLogMessageActivated".
  BOOL SetParam(const char* name, const char* value) override;
  // Also "FileCurrent" / "FileNameCurrent": the name actually opened.
  CString GetParam(const char* name) const override;
  BOOL Open(CString& error) override;
  BOOL Close(CString& error) override;
  void Write(const CString& text, const CLoggingEvent* event) override;
  void Flush() override;
  BOOL DoAppend(const CLoggingEvent& event) override;
  // The name to open.
  virtual CString GetFileName() const { return m_file; }

 protected:
  // Opens GetFileName(), creating its folder; error texts go to the event log when asked to.
  BOOL OpenFile(CLogFile::Mode mode, CString& error);
  BOOL CloseFile();
  // Takes the lock with the event's line: formatted under the lock into the appender's own text when
  // the lock is free (no allocation), else into waiting before the wait for the lock, so that threads
  // logging at once wait only for each other's writes. NULL when the event has no line.
  const CString* LockWithLine(const CLoggingEvent& event, CSingleLock& lock, CString& waiting);
  // Writes an event's line; the caller holds the lock.
  BOOL AppendText(const CString& text, const CLoggingEvent& event);
  BOOL IsEventLogActivated() const { return m_eventLogMessageActivated; }
  const CString& GetFile() const { return m_file; }
  const CString& GetCurrentFileName() const { return m_currentFileName; }

  CLogFile m_output;

 private:
  BOOL TryOpenFile(CLogFile::Mode mode, CString& error);
  void DrainGathered();

  BOOL m_append = TRUE;
  CString m_file;
  BOOL m_headerOnlyOnCreation = FALSE;
  BOOL m_eventLogMessageActivated = FALSE;
  CString m_currentFileName;
  // Declared last: stopped before the file and the names it reaches go.
  CLogFlusher m_flusher;
};
