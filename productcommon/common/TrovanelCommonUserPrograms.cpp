// Closing the per-session user programs before the Thin module is removed: one close request per
// session, on a TCP connection of its own to localhost, TrovanelPortMonUsrBase + session id.
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/WtsApi.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/WinError.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/common/UserSessions.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/Settings.h"

namespace {

CLogger* Log() { return CCommonLogger::Get(); }

// Tests the logger pointer and its level before the arguments are evaluated, so a suppressed
// message costs no formatting and a null logger is tolerated.
#define COMMON_LOG(level, method, ...) \
  if (Log() && Log()->GetLevel() >= (level)) Log()->method(__VA_ARGS__)

const DWORD kCloseRequestSize = 2200;
const DWORD kCloseRequestCode = 9999;
// The code takes bytes 2184 to 2187 of the request, which leaves 12 zero bytes up to the full
// 2200.
const DWORD kCloseCodeOffset = 2184;

// Writes the lowest byte first whatever the byte order of the machine: 9999 (270F hex) becomes 0F
// 27 00 00.
void PutDword(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

// An unusable port and a refused connection also return TRUE, so the result does not tell whether
// a program received the request; the log does.
BOOL CTrovanelCommon::CloseUserProgram(DWORD sessionId) {
  COMMON_LOG(PRIORITY_INFO, Info, "Requesting TrovanelUSR to be closed for session ID:%u...", sessionId);
  // Zero-filled because all 2200 bytes are sent, while only the leading size and the code are set.
  BYTE request[kCloseRequestSize] = {};
  PutDword(request, kCloseRequestSize);
  PutDword(request + kCloseCodeOffset, kCloseRequestCode);
  DWORD port = RegGetHKLMTrovanelPortMonUsrBase() + sessionId;
  // The second test catches wrap-around of the 32-bit sum: base 5000 plus session 4294967295 gives
  // 4999, which passes the first test but is below the session id. Both must come before the cast
  // to USHORT, which would turn 65536 into port 0.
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

// FALSE means only that the sessions could not be listed. With no sessions the loop does nothing
// and the result is TRUE.
BOOL CTrovanelCommon::CloseAllUserPrograms() {
  COMMON_LOG(PRIORITY_INFO, Info, "%s", "Requesting all TrovanelUSR sessions to be closed...");
  std::vector<TUserSession> sessions;
  if (!CUserSessions::List(sessions)) {
    COMMON_LOG(PRIORITY_ERROR, Error, "Unable to enumerate sessions (%s)", GetLastErrorText());
    return FALSE;
  }
  for (const TUserSession& session : sessions) {
    COMMON_LOG(PRIORITY_INFO, Info, "Send TrovanelUSR close message to %s@%s[proto:%u(%s)] with sessionId:%u...",
               session.user.GetString(), session.client.GetString(), session.protocol,
               GetClientProtocolTypeName(session.protocol), session.id);
    // The result is ignored, so a session that cannot be reached does not keep the later ones from
    // getting their request.
    CloseUserProgram(session.id);
  }
  return TRUE;
}
