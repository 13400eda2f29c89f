/*
 * Picks the file by date at each event. GetFileName builds the dated name from the File parameter,
 * and DoAppend compares it with the name last opened, closing one file and opening the next when
 * they differ. The comparison, the switch and the write all happen under the appender's lock.
 */
#include "commonlibcpp/log/DailyFileAppender.h"

#include "commonlibcpp/log/DateFormat.h"
#include "commonlibcpp/log/FilePath.h"
#include "commonlibcpp/log/LoggerUtility.h"

CString CDailyFileAppender::GetAppenderParams() const {
  return FormatString("DatePattern:%s", m_datePattern.GetString());
}

BOOL CDailyFileAppender::SetParam(const char* name, const char* value) {
  if (CFileAppender::SetParam(name, value)) return TRUE;
  CString param(name);
  if (param.CompareNoCase("DatePattern") == 0) {
    m_datePattern = value;
  } else if (param.CompareNoCase("DontChangeFileNameInSession") == 0) {
    m_dontChangeFileNameInSession = CLoggerUtility::ParseBool(value);
  } else {
    return FALSE;
  }
  return TRUE;
}

CString CDailyFileAppender::GetParam(const char* name) const {
  CString value = CFileAppender::GetParam(name);
  if (!value.IsEmpty()) return value;
  CString param(name);
  if (param.CompareNoCase("DatePattern") == 0) return m_datePattern;
  if (param.CompareNoCase("DontChangeFileNameInSession") == 0) {
    return CLoggerUtility::BoolText(m_dontChangeFileNameInSession);
  }
  return CString();
}

CString CDailyFileAppender::GetFileName() const {
  // Without a File there is no name to date: the empty result makes the open fail with its "no
  // filename" error.
  if (GetFile().IsEmpty()) return CString();
  CString folder, baseName, extension;
  SplitPath(GetFile(), folder, baseName, extension);
  return MakePath(folder, baseName + FormatDate(m_datePattern), extension);
}

BOOL CDailyFileAppender::DoAppend(const CLoggingEvent& event) {
  if (!IsOpen()) return FALSE;
  CString waiting;
  CSingleLock lock(&m_lock);
  const CString* line = LockWithLine(event, lock, waiting);
  if (!line) return FALSE;
  // The date is that of the moment of writing, not one taken from the event.
  if (!m_dontChangeFileNameInSession && GetFileName() != GetCurrentFileName()) ReopenFile();
  AppendText(*line, event);
  return TRUE;
}

BOOL CDailyFileAppender::ReopenFile() {
  // Must come first: opening is refused while a file is open, and the footer still belongs to the
  // old one.
  CloseFile();
  // A dated file that exists already keeps its lines.
  CString error;
  return OpenFile(CLogFile::append, error);
}
