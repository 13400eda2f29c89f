// The print service's archive: new archive file names (command 50), the list file of records waiting
// for the database ("ArchiveFileInfos.afi" in the archive folder, appended by command 51), the thread
// that moves them into the archive database two a pass, and the queries of commands 52 to 54, 401
// and 402 over the same connection.
//
// Every database operation, with the reading of the connection's last error, runs under one archive
// lock; the names are drawn, and an account's issued name claimed, under a lock of their own (taken
// first). A record is accepted only as the text form the list's line reader reads back as the same one
// record, and only with an archive file name of the form a new name has, so nothing read from the
// database ever names a file outside the archive folder. A name issued to an account (a peer that acts
// only for itself) is kept with its SID until that account's record names it: no other account's
// record may claim it, and it is claimed once. The list is replaced atomically (the rest written to
// ".new", then renamed over it), so a record is never committed twice. The records of one pass are
// stored in one transaction. While a backlog waits in the list the passes follow one another without
// the 10 ms pause, except that a peer's request waiting for the archive lock is let in first. The
// database is the data source TrovanelArchiveDBName names, the embedded one (CEmbeddedArchive) when
// that setting is not stored or empty. A failed connection is said on stderr as well as in the log,
// once for each new failure text, and kept for the console (GetConnectionError).
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "service/archive/ArchiveDBCon.h"
#include "service/archive/ArchiveListLines.h"
#include "service/archive/IssuedArchiveNames.h"

// The longest line the list's reader takes, its CR LF included.
#define ARCHIVE_LIST_LINE_MAX 2047

class CArchiveThread {
 public:
  // The service's one archive.
  static CArchiveThread& Instance();
  void SetLanguage(WORD language) { m_language = language; }

  // The thread body: connects, then commits until the stop event is set; returns 0.
  DWORD ArchiveThread(HANDLE stopEvent, UINT connection);

  void ConnectArchiveDB();
  BOOL IsConnected() { return m_db.IsConnected(); }
  // The last connection attempt's "Unable to connect DBMS at ..." line, "" once connected.
  CString GetConnectionError();
  void Disconnect() { m_db.StopConnection(); }
  // One pass; FALSE when the pass had a failure.
  BOOL CommitArchiveInfos();
  // owner: "" for a peer that may act for anyone, else the SID whose issued name the record must name
  // (refused with an "Access denied: ..." error otherwise).
  BOOL SaveArchiveInfos(const CString& text, const CString& owner, CString& error);
  // The full path of a new archive file, created empty (never an existing one), issued to owner (a SID,
  // "" for a peer that may act for anyone); "" with the error. The owner's names beyond its bound
  // expire, and their files go while still empty.
  CString GetNewArchiveFileName(const CString& owner, CString& error);
  BOOL GetArchivedFile(const CString& sid, DWORD id, CString& path, CString& error);
  BOOL GetArchivedFiles(const CString& sid, CString& json, CString& error);
  BOOL DeleteArchivedFile(const CString& sid, DWORD id, CString& error);
  BOOL RegisterUserDevice(const CString& sid, const CString& user, const CString& os, const CString& deviceId,
                          WORD languageId, DWORD& registerId, CString& lastLogin, CString& devices, CString& error);
  BOOL UnregisterUserDevice(const CString& sid, const CString& user, const CString& os, const CString& deviceId,
                            CString& error);

  static CString GetArchiveFolder();
  // The list, or its ".new" companion.
  static CString GetArchiveInfosPath(BOOL newFile);
  // TRUE for "AR-<17 digits>.zar", alone or in the archive folder.
  static BOOL IsArchiveFileName(const CString& name);
  // The record read from a list line or a peer's text, FALSE (with the reason) when the text is not
  // exactly one record line the list can hold.
  static BOOL ReadRecord(const CString& text, CArchiveFileInfos& record, CString& error);

 private:
  BOOL CommitRecords(CStringArray& taken, int& handled);
  // One transaction over the taken records; stored: those it added.
  BOOL StoreRecords(CStringArray& taken, std::vector<CArchiveFileInfos>& stored);
  BOOL NotifyOwner(const CArchiveFileInfos& record);
  // Keeps the position after the records committed, or rewrites the list once its rest is no longer than
  // what the position passed; taken: the records this pass took off the list (logged with the lines left).
  BOOL KeepReadPosition(const CString& list, FILE* file, long consumed, int taken, CString& error);
  BOOL RewriteList(const CString& list, int taken, int left, FILE* rest, CString& error);
  // Logs the error at Error and returns FALSE.
  BOOL Fail(CString& error, const CString& text);
  // The archive lock for a peer's request, counted in m_waiting while it is waited for.
  std::unique_lock<std::mutex> HoldForPeer();
  // Waits (at most 10 ms) until no peer's request waits for the archive lock; FALSE when stopped.
  BOOL LetWaitingPeersIn(HANDLE stopEvent);
  // Keeps an attempt's outcome and says its line on stderr when the outcome changed.
  void KeepConnectionState(BOOL connected, const CString& line);

  CArchiveDBCon m_db;
  std::mutex m_archiveLock;
  std::atomic<int> m_waiting{0};
  // The last pass stored records and left more in the list.
  BOOL m_backlog = FALSE;
  CArchiveListLines m_lines;
  std::mutex m_nameLock;
  // Archive file names issued to an account, with its SID, until its record arrives.
  CIssuedArchiveNames m_issued;
  std::mutex m_stateLock;
  CString m_connectionError;
  WORD m_language = 0;
};
