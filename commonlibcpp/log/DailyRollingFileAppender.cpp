/*
 * Writes to one fixed file name and renames the file when the formatted date changes. Open records
 * the stamp of the current period, DoAppend compares it with the present date before each line,
 * and RollOverFile uses the recorded stamp to name the finished file. All of it after Open runs
 * under the appender's lock.
 */
#include "commonlibcpp/log/DailyRollingFileAppender.h"

#include "commonlibcpp/log/DateFormat.h"
#include "commonlibcpp/log/EventLog.h"
#include "commonlibcpp/log/FilePath.h"
#include "commonlibcpp/log/LoggerUtility.h"
#include "platform/FileSystem.h"

CString CDailyRollingFileAppender::GetAppenderParams() const {
  return FormatString("%s, DatePattern:%s", CFileAppender::GetAppenderParams().GetString(),
                      m_datePattern.GetString());
}

BOOL CDailyRollingFileAppender::SetParam(const char* name, const char* value) {
  if (CFileAppender::SetParam(name, value)) return TRUE;
  if (CString(name).CompareNoCase("DatePattern") != 0) return FALSE;
  m_datePattern = value;
  return TRUE;
}

CString CDailyRollingFileAppender::GetParam(const char* name) const {
  CString value = CFileAppender::GetParam(name);
  if (!value.IsEmpty()) return value;
  return CString(name).CompareNoCase("DatePattern") == 0 ? m_datePattern : CString();
}

BOOL CDailyRollingFileAppender::Open(CString& error) {
  m_stamp = FormatDate(m_datePattern);
  return CFileAppender::Open(error);
}

BOOL CDailyRollingFileAppender::DoAppend(const CLoggingEvent& event) {
  if (!IsOpen()) return FALSE;
  CString waiting;
  CSingleLock lock(&m_lock);
  const CString* line = LockWithLine(event, lock, waiting);
  if (!line) return FALSE;
  // With the default pattern a stamp of .2024-03-05 differs from .2024-03-06 at the first event
  // after midnight, so the roll happens on that event and not at midnight itself.
  if (FormatDate(m_datePattern) != m_stamp) {
    RollOverFile();
    // Renewed only after the roll, which names the moved file by the old stamp.
    m_stamp = FormatDate(m_datePattern);
  }
  AppendText(*line, event);
  return TRUE;
}

BOOL CDailyRollingFileAppender::RollOverFile() {
  // Closed before the move, so that the footer ends the old period's file.
  CloseFile();
  CString folder, baseName, extension;
  SplitPath(GetFile(), folder, baseName, extension);
  CString newName = MakePath(folder, baseName + m_stamp, extension);
  if (IsEventLogActivated()) {
    ReportToEventLog(GetName(),
                     FormatString("Info: CDailyRollingFileAppender::RollOverFile MoveFile '%s'-->'%s'",
                                  GetFile().GetString(), newName.GetString()),
                     FALSE);
  }
  // The move is the left operand and so runs in every case; only the report depends on the event
  // log setting.
  if (!MoveFile(GetFile(), newName) && IsEventLogActivated()) {
    ReportToEventLog(GetName(),
                     FormatString("Error: CDailyRollingFileAppender::RollOverFile MoveFile '%s'-->'%s' (%s)",
                                  GetFile().GetString(), newName.GetString(),
                                  CLoggerUtility::GetLastErrorText().GetString()),
                     TRUE);
  }
  // When the move failed the file still holds the period's lines: append to it.
  CString error;
  return OpenFile(CLogFile::append, error);
}
