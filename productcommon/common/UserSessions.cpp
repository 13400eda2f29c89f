/*
 * Collects the machine's user sessions from one of two sources, giving both the same record form.
 * The session API library is asked first, and logind only when that library is absent or its
 * enumeration fails. A library list that ends up empty still counts as an answer, so the two
 * sources are never mixed. Each source drops sessions whose identifier is too high or whose
 * required details cannot be read.
 */
#include "productcommon/common/UserSessions.h"

#include <pwd.h>
#include <systemd/sd-login.h>

#include <cstdlib>

#include "commonlibcpp/base/WtsApi.h"
#include "platform/WinError.h"

namespace {

// An exclusive limit: session 32767 is listed, 32768 is not.
const DWORD kLastListedSession = 0x8000;

BOOL ListLibrarySessions(std::vector<TUserSession>& sessions) {
  CWtsApi wts;
  WTS_SESSION_INFOW* list = nullptr;
  DWORD count = 0;
  if (!wts.HoldsLibrary() || !wts.EnumerateSessions(&list, &count)) return FALSE;
  for (DWORD i = 0; i < count; ++i) {
    TUserSession session;
    session.id = list[i].SessionId;
    if (session.id >= kLastListedSession) continue;
    // All three reads must succeed or the session is dropped. The state and build number below are
    // extras whose failure does not exclude it.
    if (wts.GetClientName(session.client, session.id) && wts.GetUserName(session.user, session.id) &&
        wts.GetClientProtocolType(session.protocol, session.id)) {
      session.state = wts.GetConnectStateName(session.id);
      wts.GetClientBuildNumber(session.build, session.id);
      sessions.push_back(session);
    }
  }
  // The array belongs to the session API, so it goes back through the API's own release call,
  // after the last use of its entries.
  wts.FreeMemory(list);
  return TRUE;
}

// Takes ownership of a string allocated by sd-login. Null gives an empty string, and free accepts
// null.
CString TakeText(char* text) {
  CString value(text ? text : "");
  free(text);
  return value;
}

// logind's states: "active" (in the foreground of its seat), "online" (logged in), "closing".
CString StateName(const CString& state) {
  if (state == "active") return "Active";
  if (state == "online") return "Connected";
  return "Disconnected";
}

BOOL ListLogindSessions(std::vector<TUserSession>& sessions) {
  char** ids = nullptr;
  int count = sd_get_sessions(&ids);
  if (count < 0) {
    // sd-login reports failure in its return value, so the last error promised to callers is set
    // here.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    unsigned long id = strtoul(ids[i], &end, 10);
    uid_t uid = 0;
    char* host = nullptr;
    char* service = nullptr;
    char* state = nullptr;
    // The whole identifier must be a number: "12" passes, while "c3" stops at its first letter and
    // is skipped. The user lookup also drops a session that ended after the list was taken.
    if (*ids[i] && end && !*end && id < kLastListedSession && sd_session_get_uid(ids[i], &uid) >= 0) {
      // Results are not checked: a failed read leaves its pointer null, which becomes empty text,
      // and an empty state is reported as "Disconnected".
      sd_session_get_remote_host(ids[i], &host);
      sd_session_get_service(ids[i], &service);
      sd_session_get_state(ids[i], &state);
      TUserSession session;
      session.id = static_cast<DWORD>(id);
      passwd* account = getpwuid(uid);
      // A user id without an account entry is shown as its number, so the session is still listed.
      session.user = account ? CString(account->pw_name) : FormatString("%u", static_cast<UINT>(uid));
      session.client = TakeText(host);
      session.protocol = TakeText(service).Find("xrdp") >= 0 ? 2 : 0;
      session.state = StateName(TakeText(state));
      sessions.push_back(session);
    }
    // Runs for skipped sessions too, since the caller owns each identifier string as well as the
    // array itself.
    free(ids[i]);
  }
  free(ids);
  return TRUE;
}

}  // namespace

BOOL CUserSessions::List(std::vector<TUserSession>& sessions) {
  return ListLibrarySessions(sessions) || ListLogindSessions(sessions);
}
