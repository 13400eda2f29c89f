/*
 * Looks up, copies, changes and expires the sessions of signed-in clients in one process-wide
 * list. RemoveById, CopyById and AddActivity search and act under a single hold of the list's
 * lock, so the index found cannot shift before it is used. FindById, FindBySid and a record's own
 * methods take no lock, so callers working on the shared list hold it themselves. Touch moves a
 * session's last activity to the present in UTC, and the purge compares that with a limit in UTC.
 */
#include "service/mobile/HTTPSession.h"

#include <openssl/rand.h>

#include "service/mobile/MobileLog.h"
#include "productcommon/settings/Settings.h"

namespace {

const int kSessionIdBytes = 48;

}  // namespace

CHTTPSession::CHTTPSession() : m_lastActivity(1970, 1, 1, 0, 0, 0, 0) {}

CHTTPSession::CHTTPSession(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceOS, LPCTSTR deviceId, WORD languageId)
    : m_lastActivity(-2),
      m_sessionId(CreateSessionId(userName, sid)),
      m_sid(sid),
      m_userName(userName),
      m_deviceOS(deviceOS),
      m_deviceId(deviceId),
      m_languageId(languageId) {}

void CHTTPSession::Touch() { m_lastActivity.SetNowUTC(); }

void CHTTPSession::AddActivity(LPCTSTR request, int successToken, LPCTSTR message) {
  CDateTime now(-1);
  // The cast prints a negative token as its unsigned value: -1 becomes 4294967295.
  m_activities.Add(FormatString("%s~%s~%u~%s", FormatSessionTime(now).GetString(), request,
                                static_cast<unsigned>(successToken), message));
}

CHTTPSessions& CHTTPSessions::Instance() {
  static CHTTPSessions sessions;
  return sessions;
}

INT_PTR CHTTPSessions::FindById(const CString& sessionId) const {
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    if (GetAt(i).m_sessionId == sessionId) return i;
  }
  return -1;
}

INT_PTR CHTTPSessions::FindBySid(const CString& sid) const {
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    if (GetAt(i).m_sid == sid) return i;
  }
  return -1;
}

void CHTTPSessions::RemoveById(const CString& sessionId) {
  std::lock_guard<std::recursive_mutex> held(m_lock);
  INT_PTR index = FindById(sessionId);
  if (index >= 0) RemoveAt(index);
}

// The touch and the source are stored before the copy, so the caller's record carries both. The
// source is noted even when touch is FALSE, and copy stays as it was when no record has the id.
BOOL CHTTPSessions::CopyById(const CString& sessionId, BOOL touch, const CString& usedFrom, CHTTPSession& copy) {
  std::lock_guard<std::recursive_mutex> held(m_lock);
  INT_PTR index = FindById(sessionId);
  if (index < 0) return FALSE;
  if (touch) GetAt(index).Touch();
  if (!usedFrom.IsEmpty()) GetAt(index).m_usedFrom = usedFrom;
  copy = GetAt(index);
  return TRUE;
}

BOOL CHTTPSessions::IsUsedFrom(const CString& source) {
  std::lock_guard<std::recursive_mutex> held(m_lock);
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    if (GetAt(i).m_usedFrom == source) return TRUE;
  }
  return FALSE;
}

void CHTTPSessions::AddActivity(const CString& sessionId, LPCTSTR request, int successToken, LPCTSTR message) {
  std::lock_guard<std::recursive_mutex> held(m_lock);
  INT_PTR index = FindById(sessionId);
  if (index >= 0) GetAt(index).AddActivity(request, successToken, message);
}

CString CreateSessionId(LPCTSTR, LPCTSTR) {
  unsigned char bytes[kSessionIdBytes];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return CString();
  static const char kDigits[] = "0123456789abcdef";
  CString id;
  // High half first: byte 0x3f gives "3f".
  for (unsigned char byte : bytes) {
    id += kDigits[byte >> 4];
    id += kDigits[byte & 15];
  }
  return id;
}

CString MaskSessionId(const CString& sessionId) {
  int length = sessionId.GetLength();
  if (length < 10) return sessionId;
  // An id of 96 characters gets 88 'x' and keeps its length; one of 200 gets 96 and shrinks to
  // 104.
  int hidden = length - 8 < 96 ? length - 8 : 96;
  return sessionId.Left(4) + CString('x', hidden) + sessionId.Right(4);
}

CString FormatSessionTime(const CDateTime& time) {
  return FormatString("%04d/%02d/%02d %02d:%02d:%02d", time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(),
                      time.GetMinute(), time.GetSecond());
}

void PurgeInactiveHTTPSessions() {
  MOBILE_LOG(PRIORITY_TRACE, "%s", "Checking for inactive sessions...");
  DWORD timeout = RegGetHKLMTrovanelSvcMobileServerSessionTimeout();
  MOBILE_LOG(PRIORITY_TRACE, "Purging inactive sessions more than %u minutes...", timeout);
  PurgeInactiveHTTPSessionsAt(timeout, CDateTime(-2));
}

void PurgeInactiveHTTPSessionsAt(DWORD timeoutMinutes, const CDateTime& nowUtc) {
  CDateTime limit(nowUtc);
  // 35791394 minutes are 2147483640 seconds, the last whole minute that fits a signed 32-bit LONG;
  // without the cap a larger setting would overflow the product.
  limit.SubtractSeconds(static_cast<LONG>(timeoutMinutes > 35791394u ? 35791394u : timeoutMinutes) * 60);
  CHTTPSessions& sessions = CHTTPSessions::Instance();
  std::lock_guard<std::recursive_mutex> held(sessions.Lock());
  // Backwards, because RemoveAt moves only the records behind i, which have been visited already.
  for (INT_PTR i = sessions.GetSize() - 1; i >= 0; --i) {
    const CHTTPSession& session = sessions[i];
    // Idle for exactly the time-out counts as expired: with 30 minutes at 12:00:00, a last
    // activity of 11:30:00 goes.
    if (!(session.m_lastActivity <= limit)) continue;
    MOBILE_LOG(PRIORITY_INFO, "Removing session for '%s' {%s} [%s] as it is expired (lastActive:%s).",
               session.m_userName.GetString(), session.m_sid.GetString(),
               MaskSessionId(session.m_sessionId).GetString(), FormatSessionTime(session.m_lastActivity).GetString());
    // Comes after the log line, since session refers to the element removed here.
    sessions.RemoveAt(i);
  }
}
