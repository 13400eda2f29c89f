// The file commands (10 to 19): one open file per session, every path resolved and confined first.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "service/session/SockZServerSession.h"

namespace {

// The share modes of the file commands as advisory locks: a created file is held alone, an opened one
// shared, so a reader never sees a file that another session is writing, and the other way round.
BOOL LockFile(HANDLE file, BOOL exclusive) {
  // flock ties the lock to the open file, so two sessions exclude each other even inside one
  // process, and closing the file releases it. LOCK_NB makes a busy file fail at once instead of
  // blocking the session. Whatever the cause, the caller finds a sharing violation as the last
  // error.
  int descriptor = FileHandleDescriptor(file);
  if (descriptor >= 0 && flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return TRUE;
  SetLastError(ERROR_SHARING_VIOLATION);
  return FALSE;
}

// Turns the exception into FALSE, so a copy can be tested like MoveFile by the caller. Mind the
// order: CopyFileContent takes the destination first.
BOOL CopyContent(const CString& source, const CString& destination) {
  try {
    return CopyFileContent(destination, source);
  } catch (const CFileException&) {
    return FALSE;
  }
}

}  // namespace

// Resolves the requested name, then lets m_access decide for the given use. On FALSE the refusal
// has already gone through Refuse, so callers return without a reply of their own; path is to be
// used only on TRUE.
BOOL CSockZServerSession::ConfinedPath(const CString& requested, FileUse use, CString& path) {
  CString resolved = ResolvePath(requested);
  // Compared with the text as the peer sent it, whatever its case, and not with the resolved path.
  BOOL alias = requested.CompareNoCase("TROVANELSVCCURRENTLOG") == 0;
  CString refusal;
  if (m_access.ConfinePath(resolved, alias, use, m_workFolder, path, refusal)) return TRUE;
  return Refuse(refusal);
}

// On TRUE, m_file is open for writing, locked exclusively and empty. On FALSE it is closed and
// error holds the reason. The steps must keep their order: open, lock, check the owner, and only
// then empty the file.
BOOL CSockZServerSession::CreatePeerFile(const CString& path, CString& error) {
  // Made new when the name is free, so a peer never takes over a file another one made meanwhile; an
  // existing file is emptied only once it is open and locked, and only when the peer may reach that file.
  BOOL created = m_file.OpenAt(AT_FDCWD, path, path, CFile::modeWrite | CFile::modeCreateNew, 0666);
  // The second open has no create flag, so it neither makes nor empties a file. It is tried only
  // when the name is taken; another failure of the first open, such as a missing folder, is
  // reported as it is.
  BOOL opened = created || (GetLastError() == ERROR_ALREADY_EXISTS &&
                            m_file.OpenAt(AT_FDCWD, path, path, CFile::modeWrite, 0));
  // Covers both a failed open and a failed lock, since each leaves its cause as the last error.
  // The text is read before Abort, which could change it.
  if (!opened || !LockFile(m_file.m_hFile, TRUE)) {
    error = GetLastErrorText();
    m_file.Abort();
    return FALSE;
  }
  int descriptor = FileHandleDescriptor(m_file.m_hFile);
  struct stat info {};
  // The owner is read from the open descriptor, not from the path, so the file checked is the very
  // one that would be emptied, even if the name now leads elsewhere.
  if (!created && (fstat(descriptor, &info) != 0 || !m_access.OwnsFile(info))) {
    error = "the file belongs to another account";
    m_file.Abort();
    return FALSE;
  }
  // A new file is already empty and only has to be adopted; an existing one of, say, 500 bytes is
  // cut to 0 and keeps its owner.
  if (created ? !m_access.AdoptFile(descriptor) : ftruncate(descriptor, 0) != 0) {
    // errno is turned into text first, because closing and unlinking may overwrite it.
    error = ::GetErrorText(Win32ErrorFromErrno(errno));
    m_file.Abort();
    // Only a file made by this call is removed; one that was there before stays.
    if (created) unlink(path);
    return FALSE;
  }
  return TRUE;
}

void CSockZServerSession::ServeCreateFile() {
  Log(PRIORITY_INFO, "Server/creating file '%s'...", m_request.GetString());
  if (m_file.IsOpen()) {
    ReplyKO("[%u] Server/create file error (%s).", "a file is already opened");
    return;
  }
  CString path, error;
  if (!ConfinedPath(m_request, FileWrite, path)) return;
  if (!CreatePeerFile(path, error)) {
    ReplyKO("[%u] ServerMode/OpenFile (%s)",
            FormatString("unable to create remote file '%s' (%s)", path.GetString(), error.GetString()));
    return;
  }
  // The path is kept for the messages of later commands. The stored write error is cleared so that
  // a failure on an earlier file is not reported at this one's close.
  m_filePath = path;
  m_fileWriteError.Empty();
  Log(PRIORITY_INFO, "Server/file '%s' created.", path.GetString());
  ReplyEmptyOK();
}

void CSockZServerSession::ServeOpenFile() {
  Log(PRIORITY_INFO, "Server/opening file '%s'...", m_request.GetString());
  if (m_file.IsOpen()) {
    ReplyKO("[%u] Server/open file error (%s).", "a file is already opened");
    return;
  }
  CString path;
  if (!ConfinedPath(m_request, FileRead, path)) return;
  // The shared lock lets several sessions read one file, but fails while another session holds it
  // as a created file.
  if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyNone) || !LockFile(m_file.m_hFile, FALSE)) {
    CString error = GetLastErrorText();
    m_file.Abort();
    ReplyKO("[%u] ServerMode/OpenFile (%s)",
            FormatString("unable to open remote file '%s' (%s)", path.GetString(), error.GetString()));
    return;
  }
  m_filePath = path;
  m_fileWriteError.Empty();
  m_fileRead = 0;
  // The quota is copied at the open and the count restarts at 0, so the limit applies to each
  // opening and later reads compare against this copy.
  m_fileQuota = m_readQuota;
  Log(PRIORITY_DEBUG, "Quota max:%u", m_fileQuota);
  Log(PRIORITY_INFO, "Server/file '%s' opened.", path.GetString());
  ReplyEmptyOK();
}

void CSockZServerSession::ServeCloseFile() {
  Log(PRIORITY_INFO, "Server/closing file...");
  if (!m_file.IsOpen()) {
    ReplyKO("[%u] Server/close file error (%s).", "no file is yet opened");
    return;
  }
  // Abort closes without throwing and gives up the lock with the file. It comes before the error
  // test, so the session can open another file even when this close answers KO.
  m_file.Abort();
  if (!m_fileWriteError.IsEmpty()) {
    // The peer sent its data without waiting for answers: the close is the first that can say it failed.
    CString error = FormatString("unable to write remote file '%s' (%s)", m_filePath.GetString(),
                                 m_fileWriteError.GetString());
    m_fileWriteError.Empty();
    ReplyKO("[%u] Server/close file error (%s).", error);
    return;
  }
  Log(PRIORITY_INFO, "Server/file closed.");
  ReplyEmptyOK();
}

void CSockZServerSession::ServeWriteFile() {
  Log(PRIORITY_INFO, "Server/write file %d bytes...", m_dataLength);
  if (!m_file.IsOpen()) {
    // No reply: a KO here would be read as the answer to the peer's next request.
    Log(PRIORITY_ERROR, "Server/write file error (no file is yet opened).");
    return;
  }
  // After one failure the rest of the data is dropped, so nothing is written past a gap and the
  // first cause is kept. If the second of three writes fails, the third is skipped and the close
  // reports the second's error.
  if (!m_fileWriteError.IsEmpty()) return;
  try {
    m_file.Write(m_data, static_cast<UINT>(m_dataLength));
    Log(PRIORITY_DEBUG, "Server/write file %d bytes.", m_dataLength);
  } catch (const CFileException&) {
    m_fileWriteError = GetLastErrorText();
    Log(PRIORITY_ERROR, "Server/write file error (%s).", m_fileWriteError.GetString());
  }
}

void CSockZServerSession::ServeReadFile() {
  Log(PRIORITY_INFO, "Server/read file...");
  if (!m_file.IsOpen()) {
    ReplyKO("[%u] Server/read file error (%s).", "no file is yet opened");
    return;
  }
  // A quota of 0 refuses the very first read.
  if (m_fileRead >= m_fileQuota) {
    Log(PRIORITY_DEBUG, "quota atteint : %u >= %u", m_fileRead, m_fileQuota);
    // An empty reply would read as the end of the file.
    ReplyKO("[%u] Server/read file error (%s).", "read quota exceeded");
    return;
  }
  // The smaller of what is left of the quota and one frame. The test above guarantees a positive
  // difference: with a quota of 1000 and 900 already read, at most 100 bytes are asked for.
  DWORD wanted = m_fileQuota - m_fileRead < SOCKZ_MAX_DATA_SIZE ? m_fileQuota - m_fileRead : SOCKZ_MAX_DATA_SIZE;
  UINT count = 0;
  try {
    count = m_file.Read(m_buffer.get(), wanted);
  } catch (const CFileException&) {
    ReplyKO("[%u] Server/read file error (%s).",
            FormatString("unable to read remote file '%s' (%s)", m_filePath.GetString(), GetLastErrorText()));
    return;
  }
  m_fileRead += count;
  Log(PRIORITY_INFO, "Server/read file %d bytes.", static_cast<int>(count));
  // The bytes go out with their count, so file data holding NULs is not cut. The count may be less
  // than was wanted.
  SendFrame(SOCKZ_CMD_OK, m_buffer.get(), count, nullptr, FALSE);
}

void CSockZServerSession::ServeMoveOrCopyFile() {
  BOOL move = m_command == SOCKZ_CMD_MOVE_FILE;
  CString source = Field(0), destination = Field(1);
  Log(PRIORITY_INFO, move ? "Server/move file %s to %s..." : "Server/copy file %s to %s...", source.GetString(),
      destination.GetString());
  const char* failure = move ? "unable to move file '%s' to '%s' (%s)" : "unable to copy file '%s' to '%s' (%s)";
  if (FieldCount() < 2 || source.IsEmpty() || destination.IsEmpty()) {
    ReplyKO("[%u] %s", FormatString(failure, source.GetString(), destination.GetString(),
                                    ::GetErrorText(ERROR_INVALID_PARAMETER)), FALSE);
    return;
  }
  CString from, to;
  // A move takes the source away, so it needs the delete right where a copy needs only reading.
  // The || stops at the first refusal, so only one is sent.
  if (!ConfinedPath(source, move ? FileDelete : FileRead, from) || !ConfinedPath(destination, FileWrite, to)) return;
  // Must be read before the work is done: afterwards the destination exists either way, and only a
  // newly made one is to be adopted.
  BOOL existed = GetFileAttributes(to) != INVALID_FILE_ATTRIBUTES;
  BOOL done = move ? ::MoveFile(from, to) : CopyContent(from, to);
  if (done && !existed) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, so adoption
    // cannot land on the file behind it.
    int descriptor = open(to, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    done = descriptor >= 0 && m_access.AdoptFile(descriptor);
    if (descriptor >= 0) close(descriptor);
    if (!done) SetLastError(Win32ErrorFromErrno(errno));
  }
  if (!done) {
    CString error = GetLastErrorText();
    ReplyKO("[%u] %s", FormatString(failure, from.GetString(), to.GetString(), error.GetString()), FALSE);
    return;
  }
  Log(PRIORITY_INFO, move ? "file '%s' moved to '%s' successfully" : "file '%s' copied to '%s' successfully",
      from.GetString(), to.GetString());
  ReplyEmptyOK();
}

void CSockZServerSession::ServeDeleteFile() {
  Log(PRIORITY_INFO, "Server/delete file %s...", m_request.GetString());
  CString path;
  if (!ConfinedPath(m_request, FileDelete, path)) return;
  // The last error is read straight after a failed delete, before another call can replace it.
  if (!::DeleteFile(path)) {
    CString error = GetLastErrorText();
    ReplyKO("[%u] %s", FormatString("unable to delete file '%s' (%s)", path.GetString(), error.GetString()), FALSE);
    return;
  }
  ReplyEmptyOK();
}
