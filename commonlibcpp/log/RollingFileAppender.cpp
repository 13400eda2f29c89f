/*
 * Writes events through the file appender and, once the file has reached its size limit, shifts
 * the numbered backups up by one and opens the file again. DoAppend drives this after a successful
 * write, and RollOver closes the file before any renaming.
 */
#include "commonlibcpp/log/RollingFileAppender.h"

#include "commonlibcpp/log/FilePath.h"
#include "commonlibcpp/log/LoggerUtility.h"
#include "platform/FileSystem.h"

CString CRollingFileAppender::GetAppenderParams() const {
  return FormatString("MaxFileSize:%u, MaxBackupIndex:%u", static_cast<unsigned>(m_maxFileSize),
                      static_cast<unsigned>(m_maxBackupIndex));
}

BOOL CRollingFileAppender::SetParam(const char* name, const char* value) {
  if (CFileAppender::SetParam(name, value)) return TRUE;
  CString param(name);
  if (param.CompareNoCase("MaxFileSize") == 0) {
    // A negative number keeps its sign while widening and then becomes a huge unsigned limit, so
    // the file is not rolled over.
    m_maxFileSize = static_cast<ULONGLONG>(static_cast<LONGLONG>(CLoggerUtility::ParseNumber(value)));
  } else if (param.CompareNoCase("MaxBackupIndex") == 0) {
    m_maxBackupIndex = CLoggerUtility::ParseNumber(value);
  } else {
    return FALSE;
  }
  return TRUE;
}

CString CRollingFileAppender::GetParam(const char* name) const {
  CString value = CFileAppender::GetParam(name);
  if (!value.IsEmpty()) return value;
  CString param(name);
  if (param.CompareNoCase("MaxFileSize") == 0) return FormatString("%u", static_cast<unsigned>(m_maxFileSize));
  if (param.CompareNoCase("MaxBackupIndex") == 0) return FormatString("%u", static_cast<unsigned>(m_maxBackupIndex));
  return CString();
}

BOOL CRollingFileAppender::DoAppend(const CLoggingEvent& event) {
  if (!IsOpen()) return FALSE;
  CString waiting;
  // Not locked at construction: LockWithLine receives it together with the event, and its scope
  // reaches past the write and RollOver.
  CSingleLock lock(&m_lock);
  const CString* line = LockWithLine(event, lock, waiting);
  if (!line || !AppendText(*line, event)) return FALSE;
  // The size is tested after the write, so the line that crosses the limit stays whole in the
  // current file.
  if (m_output.GetLength() >= m_maxFileSize) RollOver();
  return TRUE;
}

CString CRollingFileAppender::BackupName(int index) const {
  CString folder, baseName, extension;
  SplitPath(GetFile(), folder, baseName, extension);
  return MakePath(folder, FormatString("%s.%d", baseName.GetString(), index), extension);
}

BOOL CRollingFileAppender::RollOver() {
  CloseFile();
  CLogFile::Mode mode = CLogFile::createNew;
  if (m_maxBackupIndex != 0) {
    // The highest backup goes first and the moves count down, so each target name has been
    // vacated. With index 3, svc.3.log is deleted, svc.2.log becomes svc.3.log, svc.1.log becomes
    // svc.2.log, and svc.log then becomes svc.1.log.
    DeleteFile(BackupName(m_maxBackupIndex));
    for (int i = m_maxBackupIndex; i >= 2; --i) MoveFile(BackupName(i - 1), BackupName(i));
    // When the file could not be moved away, appending keeps its lines.
    if (!MoveFile(GetFile(), BackupName(1))) mode = CLogFile::append;
  }
  CString error;
  return OpenFile(mode, error);
}
