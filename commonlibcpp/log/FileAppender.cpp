/*
 * Passes formatted events to a log file shared by the logging threads and a flusher thread.
 * DoAppend gets the line and the lock from LockWithLine, and AppendText hands it to Write, which
 * converts it and gives it to the output. The output may gather text; the flusher then drains it
 * later, while error lines are drained at once. Opening writes the header and closing the footer
 * through the same Write. The derived appenders reuse these steps to change files under the lock.
 */
#include "commonlibcpp/log/FileAppender.h"

#include "commonlibcpp/log/EventLog.h"
#include "commonlibcpp/log/FilePath.h"
#include "commonlibcpp/log/LoggerUtility.h"
#include "platform/CodePage.h"

namespace {

// Longest text written for one event, in bytes.
const size_t kMaxWrite = 4999;

bool IsAscii(const CString& text) {
  unsigned char bits = 0;
  // One OR over all the bytes shows whether any has its top bit set; empty text counts as ASCII.
  for (unsigned char ch : text.str()) bits |= ch;
  return bits < 0x80;
}

}  // namespace

CFileAppender::~CFileAppender() {
  // The flusher's callback uses this object and its file, so it must have ended before the file is
  // closed.
  m_flusher.Stop();
  CloseFile();
}

CString CFileAppender::GetAppenderParams() const {
  return FormatString("File:%s, Append:%s, HeaderOnlyOnCreation:%s", m_file.GetString(),
                      CLoggerUtility::BoolText(m_append), CLoggerUtility::BoolText(m_headerOnlyOnCreation));
}

BOOL CFileAppender::SetParam(const char* name, const char* value) {
  if (CAppenderSkeleton::SetParam(name, value)) return TRUE;
  CString param(name);
  if (param.CompareNoCase("File") == 0) {
    // Expanded once, when set: GetParam returns the expanded name.
    m_file = ExpandFileName(value);
  } else if (param.CompareNoCase("Append") == 0) {
    m_append = CLoggerUtility::ParseBool(value);
  } else if (param.CompareNoCase("HeaderOnlyOnCreation") == 0) {
    m_headerOnlyOnCreation = CLoggerUtility::ParseBool(value);
  } else if (param.CompareNoCase("EvengLogMessageActivated") == 0) {
    m_eventLogMessageActivated = CLoggerUtility::ParseBool(value);
  } else {
    // Tells a derived class that the name is still free for its own parameters.
    return FALSE;
  }
  return TRUE;
}

CString CFileAppender::GetParam(const char* name) const {
  CString value = CAppenderSkeleton::GetParam(name);
  // An empty value does not show whether the base class knows the name, so the search goes on.
  if (!value.IsEmpty()) return value;
  CString param(name);
  if (param.CompareNoCase("File") == 0) return m_file;
  if (param.CompareNoCase("Append") == 0) return CLoggerUtility::BoolText(m_append);
  if (param.CompareNoCase("HeaderOnlyOnCreation") == 0) return CLoggerUtility::BoolText(m_headerOnlyOnCreation);
  if (param.CompareNoCase("EvengLogMessageActivated") == 0) {
    return CLoggerUtility::BoolText(m_eventLogMessageActivated);
  }
  if (param.CompareNoCase("FileCurrent") == 0 || param.CompareNoCase("FileNameCurrent") == 0) {
    return m_currentFileName;
  }
  return CString();
}

// The Append setting counts only here; the dated appenders choose the mode themselves when they
// reopen.
BOOL CFileAppender::Open(CString& error) { return OpenFile(m_append ? CLogFile::append : CLogFile::createNew, error); }

BOOL CFileAppender::Close(CString&) {
  // Stopped outside the lock, which the flusher's drain takes.
  m_flusher.Stop();
  CSingleLock lock(&m_lock, TRUE);
  return CloseFile();
}

BOOL CFileAppender::OpenFile(CLogFile::Mode mode, CString& error) {
  BOOL opened = TryOpenFile(mode, error);
  // The one place that reports, so each failure below only has to fill in the error text.
  if (!opened && m_eventLogMessageActivated) ReportToEventLog(GetName(), error, TRUE);
  return opened;
}

BOOL CFileAppender::TryOpenFile(CLogFile::Mode mode, CString& error) {
  // Set before the checks, so after a failed open it holds the name that was tried.
  m_currentFileName = GetFileName();
  if (m_output.IsOpen()) {
    error.Format("unable to open file, a file already opened (Appender:%s)", GetName().GetString());
    return FALSE;
  }
  if (m_currentFileName.IsEmpty()) {
    error.Format("unable to open file, no filename specified (Appender:%s)", GetName().GetString());
    return FALSE;
  }
  CString folder, baseName, extension;
  SplitPath(m_currentFileName, folder, baseName, extension);
  // A bare file name has no folder part and needs none created.
  if (!folder.IsEmpty() && !CreateFolderPath(folder, &error)) return FALSE;
  if (!m_output.Open(m_currentFileName, mode)) {
    error.Format("unable to open file '%s':%s", m_currentFileName.GetString(),
                 CLoggerUtility::GetLastErrorText().GetString());
    return FALSE;
  }
  // Started before the header goes out, since that write may already wake it.
  m_flusher.Start([this] { DrainGathered(); });
  CString header;
  // The header is left out only when HeaderOnlyOnCreation is set and the file already has content.
  if ((!m_headerOnlyOnCreation || m_output.GetLength() == 0) && GetHeader(header)) Write(header, nullptr);
  return TRUE;
}

BOOL CFileAppender::CloseFile() {
  if (!m_output.IsOpen()) return FALSE;
  CString footer;
  // Comes before the close, as Write ignores text once the file is shut.
  if (GetFooter(footer)) Write(footer, nullptr);
  m_output.Close();
  return TRUE;
}

void CFileAppender::Write(const CString& text, const CLoggingEvent* event) {
  if (!m_output.IsOpen()) return;
  // Pure ASCII reads the same in every ANSI code page: no conversion needed.
  std::string converted;
  // Points at the text itself or at the converted copy, which is declared outside the branch so
  // that it lives until the write.
  const std::string* bytes = &text.str();
  if (!IsAscii(text)) {
    converted = TextToAnsi(text.str());
    bytes = &converted;
  }
  // Only the write that begins a gathering wakes the flusher; lines added to it afterwards go out
  // with the same drain.
  bool starts = !m_output.IsGathering();
  m_output.Write(bytes->data(), bytes->size() < kMaxWrite ? bytes->size() : kMaxWrite);
  // A line about a failure reaches the file at once, in case the program does not survive it.
  if (event && event->m_priority <= PRIORITY_ERROR) {
    m_output.Drain();
  } else if (starts && m_output.IsGathering()) {
    m_flusher.Wake();
  }
}

void CFileAppender::Flush() {
  CSingleLock lock(&m_lock, TRUE);
  m_output.Flush();
}

void CFileAppender::DrainGathered() {
  // Runs on the flusher's thread, so the lock keeps it apart from the logging threads' writes.
  CSingleLock lock(&m_lock, TRUE);
  m_output.Drain();
}

BOOL CFileAppender::DoAppend(const CLoggingEvent& event) {
  if (!IsOpen()) return FALSE;
  // The line may point at this string or at the appender's own text, so string and lock both have
  // to last until the write is done.
  CString waiting;
  CSingleLock lock(&m_lock);
  const CString* line = LockWithLine(event, lock, waiting);
  return line && AppendText(*line, event);
}

const CString* CFileAppender::LockWithLine(const CLoggingEvent& event, CSingleLock& lock, CString& waiting) {
  // An event without a line returns here with the lock still held; the caller's lock object
  // releases it.
  if (lock.TryLock()) return FormatEvent(event, m_text) ? &m_text : nullptr;
  if (!FormatEvent(event, waiting)) return nullptr;
  lock.Lock();
  return &waiting;
}

BOOL CFileAppender::AppendText(const CString& text, const CLoggingEvent& event) {
  // Asked again under the lock, because the file may have been closed during the wait.
  if (!m_output.IsOpen()) return FALSE;
  Write(text, &event);
  return TRUE;
}
