/*
 * Sends a reported event to syslog and, as one tab-separated line, to a log file.
 * RegisterEventSource makes a handle that carries the source's name; ReportEvent takes the name
 * back from it, builds the file line, then sends the syslog messages and appends the line under
 * one mutex. The log file is opened and closed for each event, so no descriptor is held between
 * calls.
 */
#include "platform/EventLog.h"

#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Handle.h"
#include "platform/Module.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"

namespace {

class EventSource : public HandleObject {
 public:
  explicit EventSource(const char* name) : m_name(name ? name : "") {}
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
};

std::mutex g_eventLogMutex;

const char* TypeName(WORD type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE: return "ERROR";
    case EVENTLOG_WARNING_TYPE: return "WARNING";
    case EVENTLOG_AUDIT_SUCCESS: return "AUDIT_SUCCESS";
    case EVENTLOG_AUDIT_FAILURE: return "AUDIT_FAILURE";
    default: return "INFORMATION";
  }
}

// Audit failures rank with warnings and audit successes one level above information; an unknown
// type gets LOG_INFO, matching TypeName's INFORMATION.
int SyslogPriority(WORD type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return LOG_WARNING;
    case EVENTLOG_AUDIT_SUCCESS: return LOG_NOTICE;
    default: return LOG_INFO;
  }
}

// Keeps the bars and line breaks inside a string apart from the separators: "a|b" and "c" are
// joined as a\|b|c, where only the bare bar divides. The backslash is doubled so that a backslash
// followed by n in the text differs from an escaped LF.
std::string Escape(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '|': out += "\\|"; break;
      default: out += *p;
    }
  }
  return out;
}

// Runs with g_eventLogMutex held, so the lines of two threads do not mix. When the log file cannot
// be opened the line is dropped and ReportEvent still returns TRUE.
void AppendLine(const std::string& line) {
  CString folder = TrovanelRootPath("var/log/trovanel");
  CreateFolderTree(folder, 0755);
  FILE* file = std::fopen((folder + "/events.log").GetString(), "a");
  if (!file) return;
  std::fputs(line.c_str(), file);
  std::fclose(file);
}

}  // namespace

HANDLE RegisterEventSource(const char* serverName, const char* sourceName) {
  if (serverName && *serverName && std::string(serverName) != ".") {
    SetLastError(ERROR_BAD_NETPATH);
    return nullptr;
  }
  if (!sourceName || !*sourceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return new EventSource(sourceName);
}

BOOL DeregisterEventSource(HANDLE eventLog) {
  // The cast refuses a handle of another kind, such as a file's, before it can be closed here.
  if (!eventLog || !dynamic_cast<EventSource*>(static_cast<HandleObject*>(eventLog))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(eventLog);
}

BOOL ReportEvent(HANDLE eventLog, WORD type, WORD category, DWORD eventId, void*, WORD numStrings, DWORD,
                 const char** strings, void*) {
  auto* source = eventLog ? dynamic_cast<EventSource*>(static_cast<HandleObject*>(eventLog)) : nullptr;
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::string joined;
  for (WORD i = 0; i < numStrings; ++i) {
    if (i) joined += '|';
    // A null string leaves an empty place, so the strings after it keep their positions.
    joined += Escape(strings ? strings[i] : "");
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04u/%02u/%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  std::string line = std::string(stamp) + '\t' + TypeName(type) + '\t' + source->Name() + '\t' +
                     std::to_string(category) + '\t' + std::to_string(eventId) + '\t' + joined + '\n';
  std::lock_guard<std::mutex> lock(g_eventLogMutex);
  // The identifier is the running program's name (a plug-in's is its host's): journald takes an
  // identifier up to the first space, and the source's names hold spaces. The source opens each message.
  openlog(program_invocation_short_name, LOG_PID, LOG_USER);
  // The journal shows a message per line: each line of the strings is one message, never escaped.
  for (WORD i = 0; i < numStrings; ++i) {
    std::string text = strings && strings[i] ? strings[i] : "";
    // For "a\r\n\nb" the ends fall at 2, 3 and 5: "a" is sent without its CR, the empty line is
    // skipped and "b" is sent.
    for (size_t start = 0, end = 0; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string part = text.substr(start, end - start);
      if (!part.empty() && part.back() == '\r') part.pop_back();
      if (!part.empty()) syslog(SyslogPriority(type), "%s: %s", source->Name().c_str(), part.c_str());
    }
  }
  closelog();
  AppendLine(line);
  return TRUE;
}
