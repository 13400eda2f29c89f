#include "service/archive/ArchiveThread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "commonlibcpp/base/DateTime.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/StoredValue.h"
#include "platform/Event.h"
#include "platform/SystemTime.h"
#include "productcommon/common/EmbeddedArchive.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

namespace {

const char* const kNotConnected = "not connected to db yet";
// Runs of a pass's transaction that another print service's draw of a counter may spoil, 10 ms apart.
const int kBatchAttempts = 100;

CString Decrypted(const CString& stored) {
  CString plain;
  return DecryptValue(stored, plain) ? plain : stored;
}

// The archive folder with its missing parents, listed by the service's account alone (the names are
// time stamps, but a listing would still show whose documents wait); the failure's text, "" when it is there.
CString MakeFolder(const CString& folder) {
  CString error;
  return CreatePrivateFolder(folder, &error) ? CString() : error;
}

// The embedded database: a file of the service's own, 0600 (it holds every user's document names, SIDs and
// devices), with no journal that another account made beside it.
BOOL PrepareDatabaseFile(const CString& path, CString& error) {
  int descriptor = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat info {};
  BOOL own = IsOwnRegularFile(descriptor) && fchmod(descriptor, 0600) == 0;
  if (descriptor >= 0) close(descriptor);
  for (const char* journal : {"-journal", "-wal", "-shm"}) {
    if (own && lstat(path + journal, &info) == 0) own = S_ISREG(info.st_mode) && info.st_uid == geteuid();
  }
  if (!own) error.Format("the database file '%s' or its journal is not the service's own", path.GetString());
  return own;
}

CString BaseName(const CString& path) {
  int slash = path.ReverseFind('/');
  return slash < 0 ? path : path.Mid(slash + 1);
}

// The stamp (17 digits) with its milliseconds moved on by step, within its second.
CString StampPlus(const CString& stamp, int step) {
  if (stamp.GetLength() != 17) return stamp;
  return FormatString("%s%03d", stamp.Left(14).GetString(), (atoi(stamp.Right(3)) + step) % 1000);
}

// An expired name's file goes while nothing was written into it (only the service's own, never a link).
void RemoveIfEmpty(const CString& path) {
  struct stat info {};
  if (lstat(path.GetString(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 && info.st_uid == geteuid()) {
    unlink(path.GetString());
  }
}

}  // namespace

CArchiveThread& CArchiveThread::Instance() {
  static CArchiveThread archive;
  return archive;
}

CString CArchiveThread::GetArchiveFolder() {
  CString folder = RegGetHKLMTrovanelArcArchiveDir();
  while (folder.GetLength() > 1 && folder.Right(1) == "/") folder = folder.Left(folder.GetLength() - 1);
  return folder;
}

CString CArchiveThread::GetArchiveInfosPath(BOOL newFile) {
  return GetArchiveFolder() + "/ArchiveFileInfos.afi" + (newFile ? ".new" : "");
}

BOOL CArchiveThread::IsArchiveFileName(const CString& name) {
  CString base = BaseName(name);
  if (base != name && name != GetArchiveFolder() + "/" + base) return FALSE;
  if (base.GetLength() != 3 + 17 + 4 || base.Left(3) != "AR-" || base.Right(4) != ".zar") return FALSE;
  for (int i = 3; i < 20; ++i)
    if (base[i] < '0' || base[i] > '9') return FALSE;
  return TRUE;
}

BOOL CArchiveThread::ReadRecord(const CString& text, CArchiveFileInfos& record, CString& error) {
  if (text.FindOneOf("\r\n") >= 0 || std::strlen(text.GetString()) != static_cast<size_t>(text.GetLength())) {
    error = "the record holds a line break or a NUL";
    return FALSE;
  }
  record = CArchiveFileInfos(text);
  if (record.ToText().GetLength() + 2 > ARCHIVE_LIST_LINE_MAX) {
    error.Format("the record is longer than a list line (%d bytes)", ARCHIVE_LIST_LINE_MAX);
    return FALSE;
  }
  if (!IsArchiveFileName(record.ArchiveFileName)) {
    error.Format("'%s' is not an archive file name", record.ArchiveFileName.GetString());
    return FALSE;
  }
  return TRUE;
}

BOOL CArchiveThread::Fail(CString& error, const CString& text) {
  error = text;
  ARCHIVE_LOG(PRIORITY_ERROR, "%s", text.GetString());
  return FALSE;
}

DWORD CArchiveThread::ArchiveThread(HANDLE stopEvent, UINT connection) {
  ARCHIVE_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(m_language, 93, connection));
  CString folder = GetArchiveFolder();
  ARCHIVE_LOG(PRIORITY_INFO, "Documents' archive directory: %s", folder.GetString());
  CString failure = MakeFolder(folder);
  if (!failure.IsEmpty())
    ARCHIVE_LOG(PRIORITY_ERROR, "Unable to create documents' archive directory '%s' (%s)", folder.GetString(),
                failure.GetString());
  ConnectArchiveDB();
  ULONGLONG due = GetTickCount64();
  DWORD pause = 10;
  while (WaitForSingleObject(stopEvent, pause) == WAIT_TIMEOUT) {
    pause = 10;
    if (GetTickCount64() < due) continue;
    if (!IsConnected()) {
      ARCHIVE_LOG(PRIORITY_INFO, "Not connected, trying to connect to DBMS...");
      ConnectArchiveDB();
      if (!IsConnected()) {
        due = GetTickCount64() + 5000;
        continue;
      }
    }
    if (!CommitArchiveInfos()) due = GetTickCount64() + 6000;
    else if (m_backlog && LetWaitingPeersIn(stopEvent)) pause = 0;
  }
  {
    std::lock_guard<std::mutex> hold(m_archiveLock);
    Disconnect();
  }
  ARCHIVE_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(m_language, 94, connection));
  return 0;
}

std::unique_lock<std::mutex> CArchiveThread::HoldForPeer() {
  ++m_waiting;
  std::unique_lock<std::mutex> hold(m_archiveLock);
  --m_waiting;
  return hold;
}

BOOL CArchiveThread::LetWaitingPeersIn(HANDLE stopEvent) {
  for (int waited = 0; waited < 10 && m_waiting > 0; ++waited) {
    if (WaitForSingleObject(stopEvent, 1) != WAIT_TIMEOUT) return FALSE;
  }
  return TRUE;
}

void CArchiveThread::ConnectArchiveDB() {
  CString user = Decrypted(RegGetHKLMTrovanelArcDBUserCrypted());
  CString password = Decrypted(RegGetHKLMTrovanelArcDBPwdCrypted());
  // An empty stored name is no name: both reach the embedded data source, as the default name does.
  CString source = RegGetHKLMTrovanelArcDBName();
  if (source.IsEmpty()) source = CEmbeddedArchive::DataSourceName();
  if (user.IsEmpty()) {
    ARCHIVE_LOG(PRIORITY_ERROR, "Archive db user not defined.");
    KeepConnectionState(FALSE, "Archive db user not defined.");
    return;
  }
  std::lock_guard<std::mutex> hold(m_archiveLock);
  CString refusal;
  ARCHIVE_LOG(PRIORITY_INFO, "Trying to connect to %s@%s...", user.GetString(), source.GetString());
  BOOL connected = (!CEmbeddedArchive::IsEmbedded(source) ||
                    PrepareDatabaseFile(CEmbeddedArchive::DatabasePath(), refusal)) &&
                   m_db.StartConnection(source, user, password);
  if (connected) {
    CString line = FormatString("Connected to DBMS at %s@%s.", user.GetString(), source.GetString());
    ARCHIVE_LOG(PRIORITY_INFO, "%s", line.GetString());
    KeepConnectionState(TRUE, line);
  } else {
    CString error = FormatString("Unable to connect DBMS at %s@%s (%s)", user.GetString(), source.GetString(),
                                 refusal.IsEmpty() ? m_db.GetLastError().GetString() : refusal.GetString());
    ARCHIVE_LOG(PRIORITY_ERROR, "%s", error.GetString());
    KeepConnectionState(FALSE, error);
    if (m_db.IsConnected()) m_db.StopConnection();
  }
  Sleep(100);
}

CString CArchiveThread::GetConnectionError() {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return m_connectionError;
}

void CArchiveThread::KeepConnectionState(BOOL connected, const CString& line) {
  std::lock_guard<std::mutex> hold(m_stateLock);
  CString error = connected ? CString() : line;
  if (error == m_connectionError) return;
  // The first failure, each new one and the connection after them, not every retry 5 s apart: a
  // console run shows them, and so does systemd's journal.
  fprintf(stderr, "%s\n", line.GetString());
  m_connectionError = error;
}

namespace {

// The list's kept read position, "<inode> <offset>" in "ArchiveFileInfos.afi.pos" beside the list: the
// records before it are committed. It is replaced whole (a synced file renamed over it), so a crash
// leaves the old or the new position, never a torn one.
CString PositionPath(const CString& list) { return list + ".pos"; }

// The position kept for the list open as file: 0 when none is kept for this very file (the list was
// replaced since) or it is not a line start inside it; a position of another file is removed at once,
// so that it can never pass for one of a later list.
long KeptPosition(const CString& list, FILE* file) {
  struct stat info{};
  FILE* kept = fopen(PositionPath(list).GetString(), "rb");
  if (!kept || fstat(fileno(file), &info) != 0) {
    if (kept) fclose(kept);
    return 0;
  }
  unsigned long long inode = 0;
  long offset = 0;
  bool read = fscanf(kept, "%llu %ld", &inode, &offset) == 2;
  fclose(kept);
  char before = 0;
  if (read && inode == info.st_ino && offset > 0 && offset <= info.st_size &&
      pread(fileno(file), &before, 1, offset - 1) == 1 && before == '\n') {
    return offset;
  }
  unlink(PositionPath(list).GetString());
  return 0;
}

BOOL KeepPosition(const CString& list, FILE* file, long offset) {
  struct stat info{};
  if (fstat(fileno(file), &info) != 0) return FALSE;
  CString path = PositionPath(list), written = path + ".new";
  unlink(written.GetString());
  int descriptor = open(written.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return FALSE;
  std::string text = FormatString("%llu %ld\n", static_cast<unsigned long long>(info.st_ino), offset).GetString();
  BOOL kept = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(descriptor) == 0;
  close(descriptor);
  return kept && rename(written.GetString(), path.GetString()) == 0;
}

}  // namespace

// One pass reads two records from the kept position on and stores them in one transaction; the list
// itself is rewritten only once the records after the position are no more than those before it, so a
// backlog costs each record a bounded number of bytes written (a rewrite of every rest after each pass
// made it n² for n records).
BOOL CArchiveThread::CommitArchiveInfos() {
  std::lock_guard<std::mutex> hold(m_archiveLock);
  m_backlog = FALSE;
  ARCHIVE_LOG(PRIORITY_TRACE, "Archiving infos in DBMS...");
  CString list = GetArchiveInfosPath(FALSE);
  if (access(list.GetString(), F_OK) != 0 || !m_db.IsConnected()) return TRUE;
  ARCHIVE_LOG(PRIORITY_TRACE, "Checking if infos have to be archived in DBMS...");
  ARCHIVE_LOG(PRIORITY_TRACE, "Opening current archive file %s...", list.GetString());
  FILE* file = fopen(list.GetString(), "rb");
  if (!file) {
    ARCHIVE_LOG(PRIORITY_ERROR, "Unable to open archive file infos %s (%s)", list.GetString(), strerror(errno));
    return FALSE;
  }
  if (!IsOwnRegularFile(fileno(file))) {
    ARCHIVE_LOG(PRIORITY_ERROR, "Archive file infos %s refused: the service did not write it", list.GetString());
    fclose(file);
    return FALSE;
  }
  long start = KeptPosition(list, file);
  fseek(file, start, SEEK_SET);
  CStringArray taken;
  std::vector<long> ends;
  char line[ARCHIVE_LIST_LINE_MAX + 1];
  while (taken.GetSize() < 2 && fgets(line, sizeof line, file)) {
    CString text(line);
    text.TrimRight("\r\n");
    if (text.IsEmpty()) continue;
    taken.Add(text);
    ends.push_back(ftell(file));
  }
  int handled = 0;
  BOOL passOk = TRUE;
  if (taken.GetSize() > 0) {
    ARCHIVE_LOG(PRIORITY_INFO, "Infos have to be archived in DBMS (%s)...", list.GetString());
    passOk = CommitRecords(taken, handled);
  }
  long consumed = handled > 0 ? ends[static_cast<size_t>(handled - 1)] : start;
  // A position that a failed rewrite left at the list's end is finished too.
  if (consumed > start || (consumed > 0 && taken.GetSize() == 0)) {
    CString error;
    if (!KeepReadPosition(list, file, consumed, handled, error)) passOk = FALSE;
    else if (handled > 0) ARCHIVE_LOG(PRIORITY_INFO, "Archives infos have been commited in DBMS (%d records).", handled);
  }
  fclose(file);
  // A server gone away does not come back on this connection: the thread connects again.
  if (!passOk && m_db.IsConnectionDead()) m_db.StopConnection();
  return passOk;
}

BOOL CArchiveThread::KeepReadPosition(const CString& list, FILE* file, long consumed, int taken, CString& error) {
  struct stat info{};
  if (fstat(fileno(file), &info) != 0) return Fail(error, FormatString("Unable to read archive file infos (%s)", strerror(errno)));
  int left = m_lines.After(fileno(file), consumed);
  m_backlog = taken > 0 && left > 0;
  fseek(file, consumed, SEEK_SET);
  if (info.st_size - consumed > consumed) {
    if (!KeepPosition(list, file, consumed)) {
      return Fail(error, FormatString("Unable to keep the position in archive file infos (%s)", strerror(errno)));
    }
    if (taken > 0) ARCHIVE_LOG(PRIORITY_INFO, "%d records computed (%d lefts).", taken, left);
    return TRUE;
  }
  m_lines.Forget();
  if (!RewriteList(list, taken, left, file, error)) return FALSE;
  // The position belonged to the replaced list.
  unlink(PositionPath(list).GetString());
  return TRUE;
}

// Stores the taken records in one transaction: all of them, or (on a failure, rolled back) none, so a
// failed pass leaves its records for the next one and a record is never stored twice. handled counts
// the records that leave the list (stored, or unreadable and so never storable). Notifications go out
// only for records stored.
BOOL CArchiveThread::CommitRecords(CStringArray& taken, int& handled) {
  std::vector<CArchiveFileInfos> stored;
  BOOL done = StoreRecords(taken, stored);
  // A counter that another print service moved or held meanwhile: the transaction runs again.
  for (int attempt = 1; !done && m_db.BatchConflicted() && attempt < kBatchAttempts; ++attempt) {
    Sleep(10);
    done = StoreRecords(taken, stored);
  }
  if (!done) {
    ARCHIVE_LOG(PRIORITY_ERROR, "Unable to add document in DB (%s)", m_db.GetLastError().GetString());
    return FALSE;
  }
  handled = static_cast<int>(taken.GetSize());
  BOOL notified = TRUE;
  for (const CArchiveFileInfos& record : stored) {
    if (record.NotifyUser && !NotifyOwner(record)) notified = FALSE;
  }
  return notified;
}

BOOL CArchiveThread::StoreRecords(CStringArray& taken, std::vector<CArchiveFileInfos>& stored) {
  stored.clear();
  BOOL added = m_db.BeginBatch();
  for (int i = 0; added && i < taken.GetSize(); ++i) {
    ARCHIVE_LOG(PRIORITY_INFO, "Committing record '%s' in DBMS...", taken[i].GetString());
    CArchiveFileInfos record;
    CString reason;
    if (!ReadRecord(taken[i], record, reason)) {
      ARCHIVE_LOG(PRIORITY_ERROR, "Record '%s' left out (%s)", taken[i].GetString(), reason.GetString());
      continue;
    }
    added = m_db.AddDocument(record);
    if (added) stored.push_back(record);
  }
  return m_db.EndBatch(added) && added;
}

// A failed read of the devices or a failed notification leaves the record stored; it only delays the
// next pass.
BOOL CArchiveThread::NotifyOwner(const CArchiveFileInfos& record) {
  ARCHIVE_LOG(PRIORITY_INFO, "Notifying user '%s' a new document '%s' has been archived", record.OwnerName.GetString(),
              record.DocumentName.GetString());
  CArchiveOwner::CDevices devices;
  WORD language = 0;
  if (!m_db.GetOwnerDevices(record.SID, devices, language)) {
    ARCHIVE_LOG(PRIORITY_ERROR, "Unable to get registered DeviceIds for {%s}/%s (%s)", record.SID.GetString(),
                record.OwnerName.GetString(), m_db.GetLastError().GetString());
    return FALSE;
  }
  // The owner's language is a language id (0x40C); the catalogue is chosen by its primary language.
  WORD primary = static_cast<WORD>(language & 0x3FF);
  CString text = CTrovanelCommon::FormatMessageNoLevel(primary, 132, record.OwnerName.GetString(),
                                                       record.DocumentName.GetString());
  return CTrovanelCommon::SendPushNotifications(CArchiveDBCon::Log(), record.SID, record.OwnerName, text,
                                                static_cast<int>(record.DocumentId), devices, primary, FALSE);
}

// The rest of the list from the file's position into the ".new" file, which then replaces the list in one
// rename; taken is logged with the lines the rest holds (left).
BOOL CArchiveThread::RewriteList(const CString& list, int taken, int left, FILE* rest, CString& error) {
  CString path = list + ".new";
  ARCHIVE_LOG(PRIORITY_DEBUG, "Creating new archive file %s...", path.GetString());
  unlink(path.GetString());
  int made = open(path.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  FILE* out = made < 0 ? nullptr : fdopen(made, "wb");
  if (!out && made >= 0) close(made);
  if (!out) return Fail(error, FormatString("Unable to create new archive file infos %s (%s)", path.GetString(), strerror(errno)));
  BOOL written = TRUE;
  char block[8192];
  for (size_t count; (count = fread(block, 1, sizeof block, rest)) > 0;) written &= fwrite(block, 1, count, out) == count;
  written &= fflush(out) == 0 && fsync(fileno(out)) == 0;
  fclose(out);
  if (taken > 0) ARCHIVE_LOG(PRIORITY_INFO, "%d records computed (%d lefts).", taken, left);
  if (!written) {
    unlink(path.GetString());
    return Fail(error, FormatString("Unable to create new archive file infos %s (%s)", path.GetString(), strerror(errno)));
  }
  ARCHIVE_LOG(PRIORITY_DEBUG, "Moving new file '%s' to current file '%s'...", path.GetString(), list.GetString());
  if (rename(path.GetString(), list.GetString()) != 0)
    return Fail(error, FormatString("Unable to move file '%s' to '%s' (%s)", path.GetString(), list.GetString(), strerror(errno)));
  return TRUE;
}

BOOL CArchiveThread::SaveArchiveInfos(const CString& text, const CString& owner, CString& error) {
  CArchiveFileInfos record;
  CString reason;
  if (!ReadRecord(text, record, reason)) return Fail(error, FormatString("Archive infos refused (%s)", reason.GetString()));
  // An issued name is claimed under the name lock, so two records never claim it both.
  std::string name = BaseName(record.ArchiveFileName).GetString();
  std::unique_lock<std::mutex> names(m_nameLock, std::defer_lock);
  if (!owner.IsEmpty()) {
    names.lock();
    if (!m_issued.IsIssuedTo(name, owner))
      return Fail(error, FormatString("Access denied: '%s' was not issued to this account", name.c_str()));
  }
  std::unique_lock<std::mutex> hold = HoldForPeer();
  CString line = record.ToText();
  ARCHIVE_LOG(PRIORITY_INFO, "Saving archive infos:'%s'...", line.GetString());
  MakeFolder(GetArchiveFolder());
  int descriptor =
      open(GetArchiveInfosPath(FALSE).GetString(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return Fail(error, FormatString("Unable to write archive file infos (%s)", strerror(errno)));
  if (!IsOwnRegularFile(descriptor)) {
    close(descriptor);
    return Fail(error, "Unable to write archive file infos (the list is not the service's own)");
  }
  std::string bytes = std::string(line.GetString()) + "\r\n";
  BOOL written = write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  int code = errno;
  close(descriptor);
  if (!written) return Fail(error, FormatString("Unable to write archive file infos (%s)", strerror(code)));
  ARCHIVE_LOG(PRIORITY_INFO, "Archives infos:'%s' archived.", line.GetString());
  if (!owner.IsEmpty()) m_issued.Claim(name);
  return TRUE;
}

CString CArchiveThread::GetNewArchiveFileName(const CString& owner, CString& error) {
  std::lock_guard<std::mutex> hold(m_nameLock);
  CString folder = GetArchiveFolder();
  MakeFolder(folder);
  // The stamp's milliseconds come from a tick count and may repeat: a name is taken only once, the next
  // free milliseconds of the same second drawn at once rather than waited for.
  CString stamp = GetCurrentTimeText(13);
  for (int step = 0; step < 1000; ++step) {
    CString path = FormatString("%s/AR-%s.zar", folder.GetString(), StampPlus(stamp, step).GetString());
    int descriptor = open(path.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (descriptor >= 0) {
      close(descriptor);
      if (!owner.IsEmpty()) {
        for (const std::string& name : m_issued.Issue(BaseName(path).GetString(), owner)) {
          RemoveIfEmpty(folder + "/" + name.c_str());
        }
      }
      return path;
    }
    if (errno != EEXIST) break;
  }
  Fail(error, FormatString("Unable to create a new archive file in '%s' (%s)", folder.GetString(), strerror(errno)));
  return CString();
}

BOOL CArchiveThread::GetArchivedFile(const CString& sid, DWORD id, CString& path, CString& error) {
  ARCHIVE_LOG(PRIORITY_INFO, "Getting archived file id:%u for {%s}...", static_cast<unsigned>(id), sid.GetString());
  std::unique_lock<std::mutex> hold = HoldForPeer();
  if (!m_db.IsConnected()) return Fail(error, FormatString("Unable to get user's file for '%s' (%s)", sid.GetString(), kNotConnected));
  CArchiveFileInfos record;
  if (!m_db.GetDocument(sid, id, record))
    return Fail(error, FormatString("Unable to get user's file for '%s' (%s)", sid.GetString(), m_db.GetLastError().GetString()));
  // Rows may come from another print service sharing the database: only the name part is used.
  CString name = BaseName(record.ArchiveFileName);
  if (!IsArchiveFileName(name))
    return Fail(error, FormatString("Unable to get user's file for '%s' (%s)", sid.GetString(), "not an archive file name"));
  ARCHIVE_LOG(PRIORITY_INFO, "File got successfully for '%s'", sid.GetString());
  path = GetArchiveFolder() + "/" + name;
  return TRUE;
}

BOOL CArchiveThread::GetArchivedFiles(const CString& sid, CString& json, CString& error) {
  ARCHIVE_LOG(PRIORITY_INFO, "Getting archived files for '%s'...", sid.GetString());
  CArchiveFileInfosArray records;
  {
    std::unique_lock<std::mutex> hold = HoldForPeer();
    if (!m_db.IsConnected()) return Fail(error, FormatString("Unable to get user's files for '%s' (%s)", sid.GetString(), kNotConnected));
    if (!m_db.GetDocuments(sid, records))
      return Fail(error, FormatString("Unable to get user's files for '%s' (%s)", sid.GetString(), m_db.GetLastError().GetString()));
  }
  ARCHIVE_LOG(PRIORITY_INFO, "%u files got for '%s'", static_cast<unsigned>(records.GetSize()), sid.GetString());
  CJSon array;
  array.CreateArray();
  for (int i = 0; i < records.GetSize(); ++i) {
    const CArchiveFileInfos& r = records[i];
    CJSon item;
    item.CreateObject();
    item.AddInt("oid", static_cast<int>(r.DocumentId));
    item.AddString("SID", r.SID);
    item.AddString("ownerName", r.OwnerName);
    item.AddString("serverName", r.ServerName);
    item.AddString("printerName", r.PrinterName);
    item.AddString("documentName", r.DocumentName);
    item.AddString("originalFileName", r.OriginalFileName);
    item.AddString("archiveFileName", r.ArchiveFileName);
    item.AddInt("archiveFileSize", static_cast<int>(r.FileSize));
    item.AddInt("year", r.Year);
    item.AddInt("month", r.Month);
    item.AddInt("day", r.Day);
    item.AddInt("hour", r.Hour);
    item.AddInt("minute", r.Minute);
    item.AddInt("second", r.Second);
    item.AddInt("pageCount", static_cast<int>(r.PageCount));
    array.AddJSon("xxxxx", item);
  }
  json = array.ToText(TRUE);
  return TRUE;
}

BOOL CArchiveThread::DeleteArchivedFile(const CString& sid, DWORD id, CString& error) {
  ARCHIVE_LOG(PRIORITY_INFO, "Deleting archived file '%u' for '%s'...", static_cast<unsigned>(id), sid.GetString());
  std::unique_lock<std::mutex> hold = HoldForPeer();
  if (!m_db.IsConnected()) return Fail(error, FormatString("Unable to delete user's file fo '%s' (%s)", sid.GetString(), kNotConnected));
  if (!m_db.DeleteDocument(sid, id))
    return Fail(error, FormatString("Unable to delete user's file for '%s' (%s)", sid.GetString(), m_db.GetLastError().GetString()));
  ARCHIVE_LOG(PRIORITY_INFO, "%u file deleted for '%s'", 1u, sid.GetString());
  return TRUE;
}

BOOL CArchiveThread::RegisterUserDevice(const CString& sid, const CString& user, const CString& os,
                                        const CString& deviceId, WORD languageId, DWORD& registerId,
                                        CString& lastLogin, CString& devices, CString& error) {
  ARCHIVE_LOG(PRIORITY_INFO, "Registering deviceId for {%s} (%s) : '[%s]%s' (LangId:%u)...", sid.GetString(),
              user.GetString(), os.GetString(), deviceId.GetString(), static_cast<unsigned>(languageId));
  CArchiveOwner::CDevices slots;
  {
    std::unique_lock<std::mutex> hold = HoldForPeer();
    if (!m_db.IsConnected()) return Fail(error, FormatString("Unable to register DeviceId for {%s} (%s)", sid.GetString(), kNotConnected));
    if (!m_db.RegisterDevice(sid, user, os, deviceId, languageId, registerId, lastLogin, slots))
      return Fail(error, FormatString("Unable to register DeviceId for {%s} (%s)", sid.GetString(), m_db.GetLastError().GetString()));
  }
  devices.Empty();
  for (int i = 0; i < slots.GetSize(); ++i) {
    if (i > 0) devices += "##";
    devices += slots[i].SlotName + "@@" + slots[i].OS + "@@" + slots[i].DeviceId + "@@" + slots[i].LastConnection;
  }
  ARCHIVE_LOG(PRIORITY_INFO, "deviceId '%s/%s' registered for {%s} with Id:%u, LastLogin:%s", os.GetString(),
              deviceId.GetString(), sid.GetString(), static_cast<unsigned>(registerId), lastLogin.GetString());
  return TRUE;
}

BOOL CArchiveThread::UnregisterUserDevice(const CString& sid, const CString& user, const CString& os,
                                          const CString& deviceId, CString& error) {
  ARCHIVE_LOG(PRIORITY_INFO, "Unregistering deviceId for {%s} (%s) : '[%s]%s'...", sid.GetString(), user.GetString(),
              os.GetString(), deviceId.GetString());
  std::unique_lock<std::mutex> hold = HoldForPeer();
  if (!m_db.IsConnected()) return Fail(error, FormatString("Unable to unregister DeviceId for {%s} (%s)", sid.GetString(), kNotConnected));
  if (!m_db.UnregisterDevice(sid, user, deviceId))
    return Fail(error, FormatString("Unable to unregister DeviceId for {%s} (%s)", sid.GetString(), m_db.GetLastError().GetString()));
  ARCHIVE_LOG(PRIORITY_INFO, "deviceId '%s' unregistered for {%s}", deviceId.GetString(), sid.GetString());
  return TRUE;
}
