// The signed-in mobile and web clients of the HTTP daemon: one CHTTPSession per Windows account (by
// SID), kept in memory only in the process-wide CHTTPSessions, in creation order.
//
// Every connection thread and the main loop's purge reach the list at once: the list's lock guards the
// array and every field of every record. A handler copies what it needs under the lock, calls the print
// service without it, and finds the record again (by id, or by SID at login) to store results; a record
// that went meanwhile is "not found" and the results are dropped. No reference to a record outlives
// the lock.
//
// A session id is 48 random bytes (OpenSSL's RAND_bytes) as 96 lower-case hexadecimal characters:
// nothing in it comes from the time, the user name or the SID, so an id cannot be guessed from them.
// Lists and logs show ids through MaskSessionId only.
#pragma once

#include <mutex>

#include "commonlibcpp/base/DateTime.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"
#include "productcommon/common/PrinterConfig.h"

#define HTTP_SESSION_NO_LANGUAGE 0xFFFFu

class CHTTPSession {
 public:
  CHTTPSession();
  // A new session of a login: last activity now (UTC), a new id (empty when no random bytes came).
  CHTTPSession(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceOS, LPCTSTR deviceId, WORD languageId);

  void Touch();
  // Appends "<local time>~<request>~<successToken>~<message>".
  void AddActivity(LPCTSTR request, int successToken, LPCTSTR message);

  CDateTime m_lastActivity;
  CString m_sessionId;
  CString m_sid;
  CString m_userName;
  CString m_deviceOS;
  CString m_deviceId;
  // The source (SessionPeer::Source) of the latest request that came with the session's id.
  CString m_usedFrom;
  DWORD m_registerId = 0;
  WORD m_languageId = HTTP_SESSION_NO_LANGUAGE;
  CPrinterArray m_printers;
  CStringArray m_registeredDevices;
  CStringArray m_activities;
};

class CHTTPSessions : public CArray<CHTTPSession> {
 public:
  static CHTTPSessions& Instance();

  // The lock of the list and its records; re-entrant.
  std::recursive_mutex& Lock() { return m_lock; }
  // Index of the first record with the id (or SID), compared exactly; -1 when none. Under the lock.
  INT_PTR FindById(const CString& sessionId) const;
  INT_PTR FindBySid(const CString& sid) const;
  // Removes the record with the id when it is still there.
  void RemoveById(const CString& sessionId);
  // A copy of the record with the id, touched first when asked, used from the source (none: empty);
  // FALSE when none has it.
  BOOL CopyById(const CString& sessionId, BOOL touch, const CString& usedFrom, CHTTPSession& copy);
  // TRUE when a request of a session came from the source last.
  BOOL IsUsedFrom(const CString& source);
  // Appends the activity to the record with the id when it is still there.
  void AddActivity(const CString& sessionId, LPCTSTR request, int successToken, LPCTSTR message);

 private:
  std::recursive_mutex m_lock;
};

// 96 lower-case hexadecimal characters of 48 random bytes; "" when the generator failed. The arguments
// are not used: nothing of the account goes into an id.
CString CreateSessionId(LPCTSTR userName, LPCTSTR sid);
// Shorter than 10 characters: unchanged; else the first 4, min(length - 8, 96) 'x', the last 4.
CString MaskSessionId(const CString& sessionId);
// Removes the sessions idle for TrovanelMobileServerSessionTimeout minutes or more.
void PurgeInactiveHTTPSessions();
// The same with the time-out and the moment given (tests).
void PurgeInactiveHTTPSessionsAt(DWORD timeoutMinutes, const CDateTime& nowUtc);
// "%04d/%02d/%02d %02d:%02d:%02d".
CString FormatSessionTime(const CDateTime& time);
