// Closing the per-session user programs before the Thin module is removed: one close request per
// session, on a TCP connection of its own to localhost, TrovanelPortMonUsrBase + session id.
#include <pwd.h>
#include <systemd/sd-login.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/WtsApi.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/WinError.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/Settings.h"

namespace {

CLogger* Log() { return CCommonLogger::Get(); }

#define COMMON_LOG(level, method, ...) \
  if (Log() && Log()->GetLevel() >= (level)) Log()->method(__VA_ARGS__)

const DWORD kCloseRequestSize = 2200;
const DWORD kCloseRequestCode = 9999;
const DWORD kCloseCodeOffset = 2184;
const DWORD kLastListedSession = 0x8000;

void PutDword(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

struct TUserSession {
  DWORD id = 0;
  CString user;
  CString client;
  USHORT protocol = 0;
};

// The sessions of the session API's library, with the three reads each needs; FALSE when the library
// cannot list them (not loaded, or without the enumeration).
BOOL ListLibrarySessions(std::vector<TUserSession>& sessions) {
  CWtsApi wts;
  WTS_SESSION_INFOW* list = nullptr;
  DWORD count = 0;
  if (!wts.HoldsLibrary() || !wts.EnumerateSessions(&list, &count)) return FALSE;
  for (DWORD i = 0; i < count; ++i) {
    TUserSession session;
    session.id = list[i].SessionId;
    if (session.id >= kLastListedSession) continue;
    if (wts.GetClientName(session.client, session.id) && wts.GetUserName(session.user, session.id) &&
        wts.GetClientProtocolType(session.protocol, session.id)) {
      sessions.push_back(session);
    }
  }
  wts.FreeMemory(list);
  return TRUE;
}

CString TakeText(char* text) {
  CString value(text ? text : "");
  free(text);
  return value;
}

// logind's sessions whose identifier is a number: the user, the remote host as client name (none for
// a local seat) and protocol 2 for sessions that xrdp's session manager opened.
BOOL ListLogindSessions(std::vector<TUserSession>& sessions) {
  char** ids = nullptr;
  int count = sd_get_sessions(&ids);
  if (count < 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    unsigned long id = strtoul(ids[i], &end, 10);
    uid_t uid = 0;
    char* host = nullptr;
    char* service = nullptr;
    if (*ids[i] && end && !*end && id < kLastListedSession && sd_session_get_uid(ids[i], &uid) >= 0) {
      sd_session_get_remote_host(ids[i], &host);
      sd_session_get_service(ids[i], &service);
      TUserSession session;
      session.id = static_cast<DWORD>(id);
      passwd* account = getpwuid(uid);
      session.user = account ? CString(account->pw_name) : FormatString("%u", static_cast<UINT>(uid));
      session.client = TakeText(host);
      session.protocol = TakeText(service).Find("xrdp") >= 0 ? 2 : 0;
      sessions.push_back(session);
    }
    free(ids[i]);
  }
  free(ids);
  return TRUE;
}

}  // namespace

BOOL CTrovanelCommon::CloseUserProgram(DWORD sessionId) {
  COMMON_LOG(PRIORITY_INFO, Info, "Requesting TrovanelUSR to be closed for session ID:%u...", sessionId);
  BYTE request[kCloseRequestSize] = {};
  PutDword(request, kCloseRequestSize);
  PutDword(request + kCloseCodeOffset, kCloseRequestCode);
  DWORD port = RegGetHKLMTrovanelPortMonUsrBase() + sessionId;
  if (port > 65535 || port < sessionId) {
    COMMON_LOG(PRIORITY_WARN, Warn, "Unable to open connection to '%s:%u' (port out of range, session id:%u)",
               "localhost", port, sessionId);
    return TRUE;
  }
  CSockAddress address("localhost", nullptr);
  CSockPort sockPort(static_cast<USHORT>(port));
  CString portText = sockPort.GetText("tcp");
  COMMON_LOG(PRIORITY_INFO, Info, "Opening TrovanelUSR socket on '%s:%s' (session id:%u)...", "localhost",
             portText.GetString(), sessionId);
  CSock sock("TrovanelUSR");
  if (!sock.CreateClient(address, sockPort)) {
    COMMON_LOG(PRIORITY_WARN, Warn, "Unable to open connection to '%s:%s' (%s)", "localhost", portText.GetString(),
               sock.GetErrorText().GetString());
    return TRUE;
  }
  if (!sock.Send(request, static_cast<int>(sizeof(request)))) {
    COMMON_LOG(PRIORITY_ERROR, Error, "Unable to send data to '%s:%s' (%s)", "localhost", portText.GetString(),
               sock.GetErrorText().GetString());
  }
  sock.Close();
  COMMON_LOG(PRIORITY_INFO, Info, "TrovanelUSR has been closed for session ID:%u.", sessionId);
  return TRUE;
}

BOOL CTrovanelCommon::CloseAllUserPrograms() {
  COMMON_LOG(PRIORITY_INFO, Info, "%s", "Requesting all TrovanelUSR sessions to be closed...");
  std::vector<TUserSession> sessions;
  if (!ListLibrarySessions(sessions) && !ListLogindSessions(sessions)) {
    COMMON_LOG(PRIORITY_ERROR, Error, "Unable to enumerate sessions (%s)", GetLastErrorText());
    return FALSE;
  }
  for (const TUserSession& session : sessions) {
    COMMON_LOG(PRIORITY_INFO, Info, "Send TrovanelUSR close message to %s@%s[proto:%u(%s)] with sessionId:%u...",
               session.user.GetString(), session.client.GetString(), session.protocol,
               GetClientProtocolTypeName(session.protocol), session.id);
    CloseUserProgram(session.id);
  }
  return TRUE;
}
