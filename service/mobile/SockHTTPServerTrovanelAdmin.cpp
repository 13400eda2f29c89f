// The administration and statistics routes: the version page, the sessions page, the users routes,
// the upload acknowledgement, the statistics API and the statistics web files.
#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/net/HTTPUtils.h"
#include "platform/CodePage.h"
#include "platform/WinError.h"
#include "productcommon/settings/Settings.h"
#include "service/mobile/HTTPSession.h"
#include "service/mobile/MobileCommon.h"
#include "service/mobile/MobileLog.h"
#include "service/mobile/SockHTTPServerTrovanel.h"

namespace {

// Answers the administration routes with a reply built in memory or a file from disk; the route
// handlers return TRUE once they have replied, an error status included. The statistics API takes
// year and month from the query, collects the CSV files whose names match, and joins them under
// one header line. The statistics web route maps the request path to a file below a configured
// folder and sends that file. The session table is shared with other threads, so it is read under
// its lock.
const char* const kHtmlType = "text/html; charset=UTF-8";
const char* const kJsonType = "application/json; charset=utf-8";
// A longer line of a statistics file is read in pieces of this many bytes.
const size_t kStatLinePiece = 2046;

BOOL IsDecimal(const CString& text) {
  // The loop would accept empty text, so it is refused first. Signs and blanks fail in the loop:
  // "05" passes, "-5" and " 5" do not.
  if (text.IsEmpty()) return FALSE;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] < '0' || text[i] > '9') return FALSE;
  }
  return TRUE;
}

// The lines of a text file in the ANSI code page, without their CR LF; FALSE when it cannot be opened.
BOOL ReadLines(const CString& path, CStringArray& lines) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    // Kept as the last error so that GetStatsCSV can put the reason into its "# Unable to open"
    // line.
    SetLastError(Win32ErrorFromErrno(errno));
    return FALSE;
  }
  std::string line;
  int c;
  auto flush = [&] {
    // Only the CR just before the line's end is dropped; one inside the line stays.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.Add(AnsiToText(line.c_str()));
    line.clear();
  };
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      flush();
      continue;
    }
    line += static_cast<char>(c);
    // A CR at the limit waits for the next byte. With 2045 characters and CR LF, flushing at the
    // CR would end the line there, and the LF would then add an empty one.
    if (line.size() >= kStatLinePiece && line.back() != '\r') flush();
  }
  // A last line without LF still counts, while a file that ends in LF gets no extra empty line.
  if (!line.empty()) flush();
  std::fclose(file);
  return TRUE;
}

// The names in the folder that begin with prefix and end with suffix, in the order the folder lists them.
void MatchingFiles(const CString& folder, const CString& prefix, const CString& suffix, CStringArray& paths) {
  DIR* directory = opendir(folder);
  // A folder that cannot be opened leaves paths empty, which GetStatsCSV reports as no data.
  if (!directory) return;
  while (dirent* entry = readdir(directory)) {
    CString name = entry->d_name;
    // The length test keeps prefix and suffix from sharing characters: a 24-character prefix and
    // ".csv" need a name of at least 28. Whatever stands between the two is accepted.
    if (name.GetLength() >= prefix.GetLength() + suffix.GetLength() && name.Left(prefix.GetLength()) == prefix &&
        name.Right(suffix.GetLength()) == suffix) {
      paths.Add(CombinePath(folder, name));
    }
  }
  closedir(directory);
}

}  // namespace

BOOL CSockHTTPServerTrovanel::HandleVersionPage() {
  MOBILE_LOG(PRIORITY_INFO, "[%u] A device is requesting TrovanelMobile server's version...", GetConnectionId());
  LogQueryParams();
  CString version, name;
  GetServerVersionAndName(version, name);
  SendReply(200, kHtmlType, FormatString("%s running on %s", version.GetString(), name.GetString()));
  MOBILE_LOG(PRIORITY_INFO, "[%u] TrovanelMobile server's version response has been sent.", GetConnectionId());
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleSessionsPage() {
  MOBILE_LOG(PRIORITY_INFO, "[%u] A device is requesting TrovanelMobile sessions list...", GetConnectionId());
  LogQueryParams();
  CString body;
  {
    CHTTPSessions& sessions = CHTTPSessions::Instance();
    // Held while the sessions are read by index, and released before SendReply so that a slow peer
    // does not block the table.
    std::lock_guard<std::recursive_mutex> held(sessions.Lock());
    body.Format("Sessions count : %u<br>", static_cast<unsigned>(sessions.GetSize()));
    for (INT_PTR i = 0; i < sessions.GetSize(); ++i) {
      body.AppendFormat("Username:%s, SessionId:%s<br>", sessions[i].m_userName.GetString(),
                        MaskSessionId(sessions[i].m_sessionId).GetString());
    }
  }
  SendReply(200, kHtmlType, body);
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleUsersRequest() {
  MOBILE_LOG(PRIORITY_INFO, "[%u] A device is requesting TrovanelMobile users list...", GetConnectionId());
  LogQueryParams();
  CTrovanelSockZ client;
  client.SetTimeout(60);
  CString error;
  if (!ConnectPrintService(client, error)) {
    MOBILE_LOG(PRIORITY_ERROR, "[%u] %s", GetConnectionId(), error.GetString());
  } else {
    if (!client.GetArchiveUsersList(nullptr, nullptr)) {
      MOBILE_LOG(PRIORITY_ERROR, "Error while querying archive users (%s)", client.GetLastError().GetString());
    }
    DisconnectPrintService(client);
  }
  SendReply(200, kJsonType, "");
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleUserInfoRequest() {
  MOBILE_LOG(PRIORITY_INFO, "[%u] A device is requesting TrovanelMobile user's info...", GetConnectionId());
  LogQueryParams();
  SendReply(200, kJsonType, "");
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleUploadRequest() {
  MOBILE_LOG(PRIORITY_INFO, "[%u] Parsing a Upload request (path:%s)...", GetConnectionId(),
             m_request.m_pagePath.GetString());
  LogQueryParams();
  // A request without an entity is dumped as "" with length 0, so pointer and length agree.
  MobileDump(PRIORITY_TRACE, "Body request content", m_request.Entity() ? m_request.Entity() : "",
             m_request.Entity() ? m_request.m_rawEntityLength : 0);
  SendReply(200, "application/octet-stream", "");
  MOBILE_LOG(PRIORITY_INFO, "[%u] Upload response has been sent (http code:%u, %u bytes).", GetConnectionId(), 200u,
             0u);
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleAPIRequest() {
  MOBILE_LOG(PRIORITY_INFO, "[%u] Parsing a API request (path:%s)...", GetConnectionId(),
             m_request.m_pagePath.GetString());
  LogQueryParams();
  unsigned status = 200;
  CString body;
  if (m_request.m_pagePath == "getStats") {
    // GetStatsCSV fills body either way: with the CSV or a "no data" text for 200, with the
    // parameter error for 400.
    status = GetStatsCSV(body) ? 200 : 400;
  } else {
    status = 404;
    body.Format("Unknown request '%s'", m_request.m_pagePath.GetString());
  }
  MobileDump(PRIORITY_TRACE, "Body response content", body, static_cast<size_t>(body.GetLength()));
  MOBILE_LOG(PRIORITY_INFO, "Body response content: %s", body.GetString());
  SendReply(status, "text/csv", body);
  MOBILE_LOG(PRIORITY_INFO, "[%u] API response has been sent (http code:%u, %u bytes).", GetConnectionId(), status,
             static_cast<unsigned>(body.GetLength()));
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::GetStatsCSV(CString& csv) {
  CArray<CHTTPRequestParam> params;
  m_request.GetQueryParams(params);
  CString year, month;
  BOOL withFileName = FALSE, withFileError = FALSE;
  // A repeated year or month overwrites the one before it, so the last one counts. The two flags
  // need no value: even "withfilename=0" turns the file names on.
  for (const CHTTPRequestParam& param : params) {
    if (param.m_name == "year") year = param.m_value;
    if (param.m_name == "month") month = param.m_value;
    if (param.m_name == "withfilename") withFileName = TRUE;
    if (param.m_name == "withfileerror") withFileError = TRUE;
  }
  // A name without '=' is a parameter too ("?withfilename").
  for (const CString& item : CStringArrayEx(m_request.m_rawQuery, '&')) {
    if (item == "withfilename") withFileName = TRUE;
    if (item == "withfileerror") withFileError = TRUE;
  }
  // Both go into the file name prefix as typed, without padding: month=5 looks for "-5" and does
  // not find a file named with "-05". A value that is not all digits gets the same answer as a
  // missing one.
  if (!IsDecimal(year) || !IsDecimal(month)) {
    csv = "Not enough parameters provided ('month' and/or 'year' are missing)";
    return FALSE;
  }
  CStringArray paths;
  MatchingFiles(RegGetHKLMTrovanelMonLogDir(), FormatString("TrovanelMon.stat.%s-%s", year.GetString(),
                                                            month.GetString()), ".csv", paths);
  // A month without files is a valid question, so it returns TRUE and is sent with status 200.
  if (paths.GetSize() == 0) {
    csv = "No data available for selected time";
    return TRUE;
  }
  BOOL header = FALSE, data = FALSE;
  for (const CString& path : paths) {
    if (withFileName) csv += "# " + path + "\n";
    CStringArray lines;
    if (!ReadLines(path, lines)) {
      // An unreadable file does not stop the export; without withfileerror it is left out
      // silently.
      if (withFileError) csv.AppendFormat("# Unable to open '%s' (%s)\n", path.GetString(), GetLastErrorText());
      continue;
    }
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
      // The first line of a file is its column header, kept only from the first file that has any
      // line. Files "H,a" and "H,b", one item a line, give H, a, b.
      if (i == 0 && header) continue;
      if (i > 0) data = TRUE;
      header = TRUE;
      csv += lines[i] + "\n";
    }
  }
  // Files that hold nothing but their header also end up here, so the text then follows that
  // header line.
  if (!data) csv += "No data available for selected time";
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleStatsRequest() {
  UINT id = GetConnectionId();
  CString path = m_request.m_pagePath;
  MOBILE_LOG(PRIORITY_INFO, "[%u] Parsing TrovanelStats request (path:%s, rawurl:%s, url:%s)...", id,
             path.GetString(), m_request.m_rawUrl.GetString(), m_request.m_urlPath.GetString());
  LogQueryParams();
  // Browsers resolve relative links against the last "/" of the address, so the start page must be
  // asked for with the slash or its links would point one level too high.
  if (path.IsEmpty() && m_request.m_urlPath.Right(1) != "/") {
    CHTTPResponseHeader header;
    // The header is built without its closing blank line so that Location can still be added; the
    // "\r\n" appended when sending then ends it.
    header.SetFinalBlankLine(FALSE);
    header.Build(301, 0, m_request.m_keepAlive, GetServerName(), kHtmlType);
    header.AddLocation(m_request.m_urlPath + "/");
    SendResponse((header.GetText() + "\r\n").c_str(), nullptr);
    MOBILE_LOG(PRIORITY_INFO, "[%u] TrovanelStats redirect sent (http code:%u, %u bytes).", id, 301u, 0u);
    return TRUE;
  }
  if (path.IsEmpty()) path = "index.html";
  CString folder = RegGetHKLMTrovanelSvcTrovanelStatsBaseDir();
  CString joined = CombinePath(folder, path);
  int dot = path.ReverseFind('.');
  // The last dot counts only when no "/" follows it: "js/app.min.js" gives "js", while
  // "v1.2/readme" has no extension.
  CString type = GetMimeTypeFromExtension(dot < 0 || path.Find('/', dot) >= 0 ? "" : path.Mid(dot + 1));
  // realpath resolves links and "..", and gives null for a path that does not exist. Its result is
  // allocated with malloc, hence the free calls after both texts are copied.
  char* real = realpath(joined, nullptr);
  char* base = realpath(folder, nullptr);
  CString resolved = real ? real : "", root = base ? base : "";
  std::free(real);
  std::free(base);
  // The file must lie below the resolved folder. The "/" in the comparison keeps
  // "/srv/stats-old/a" from passing for the folder "/srv/stats". An empty root has to be refused
  // first, as the prefix would shrink to "/" and match every absolute path.
  if (root.IsEmpty() || resolved.Left(root.GetLength() + 1) != root + "/" || !FileExists(resolved)) {
    SendReply(404, "text/html", FormatString("Resource '%s' not found [%s]", path.GetString(), joined.GetString()));
    return TRUE;
  }
  MOBILE_LOG(PRIORITY_INFO, "[%u] Opening file '%s'...", id, resolved.GetString());
  unsigned bytes = 0;
  if (!SendFile(resolved, type, bytes)) {
    CString error = FormatString("Unable to open file '%s' (%s)", joined.GetString(), GetLastErrorText());
    MOBILE_LOG(PRIORITY_ERROR, "[%u] Fetch file request error:%s", id, error.GetString());
    SendReply(404, kHtmlType, error);
    return TRUE;
  }
  MOBILE_LOG(PRIORITY_INFO, "[%u] '%s' : total bytes sent: %u bytes", id, resolved.GetString(), bytes);
  return TRUE;
}

// Copies bytes below 0x80 unchanged. Both lengths go in as the space and the bytes available, and
// come back as the bytes written and consumed. The result is 0, or -1 when a byte of 0x80 or more
// stopped the copy.
int CopySevenBitText(BYTE* output, DWORD& outputLength, const BYTE* input, DWORD& inputLength) {
  DWORD room = outputLength, available = inputLength, written = 0, consumed = 0;
  int result = 0;
  // At least 5 bytes of the output stay unused: a room of 10 takes 5 bytes, and a room of 5 or
  // less takes none and still returns 0. written cannot pass room, so the unsigned difference does
  // not wrap.
  while (consumed < available && room - written > 5) {
    if (input[consumed] >= 0x80) {
      result = -1;
      break;
    }
    output[written++] = input[consumed++];
  }
  // Set on failure too: after -1, input[inputLength] is the byte that was refused.
  outputLength = written;
  inputLength = consumed;
  return result;
}
