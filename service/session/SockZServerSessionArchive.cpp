// The archive family's entry: archive file names and records (50, 51), a user's archived documents (52 to 54) and
// mobile devices (401, 402), over the service's archive (CArchiveThread). The command table lets a peer name only
// its own SID unless it is privileged; the record of 51 carries its SID inside, checked here the same way, and
// such a peer's record names only an archive file that 50 issued to its own SID.
#include <cstring>

#include "platform/CodePage.h"
#include "service/archive/ArchiveThread.h"
#include "service/session/SockZServerSession.h"

namespace {

// Serves the archive commands: one call picks the work from m_command, runs it on the shared
// CArchiveThread and gathers the result in an Outcome. The text in it has two uses: the reason
// while ok is FALSE, the reply's content once ok is TRUE. The cases that break out of the switch
// meet in a common reply at the end. Refused and unknown commands answer on their own path and
// return before it, so the peer does not get two answers.
struct Outcome {
  BOOL ok = FALSE;
  CString text;
};

// An empty field gives 0xFFFFFFFF without reaching DecimalValue, so a request that leaves the id
// blank stays distinct from one that asks for id 0.
DWORD FileId(const CString& field) { return field.IsEmpty() ? 0xFFFFFFFFu : CArchiveFileInfos::DecimalValue(field); }

}  // namespace

void CSockZServerSession::ServeArchive() {
  CArchiveThread& archive = CArchiveThread::Instance();
  // Empty stands for a privileged peer, otherwise this is the peer's own SID. The calls of 50 and
  // 51 take it to tie a file name to its owner; the other cases pass the SID from the request's
  // first field.
  CString owner = m_access.IsPrivileged() ? CString() : m_access.Peer().Sid();
  // Starts as a failure: a case that breaks early needs to set only the text, and the peer gets a
  // KO.
  Outcome out;
  // Used for a KO only. A case with its own wording replaces it before its first break; the file
  // name case keeps this one.
  const char* label = "[%u] Server/archive (%s).";
  switch (m_command) {
    case SOCKZ_CMD_ARCHIVE_FILE_NAME: {
      Log(PRIORITY_INFO, "Server/getting archived file name for user:'%s'...", m_request.GetString());
      // An empty name is the sign of failure, and out.text then holds the reason. It must be
      // overwritten with the name only after that test.
      CString name = archive.GetNewArchiveFileName(owner, out.text);
      out.ok = !name.IsEmpty();
      if (out.ok) out.text = name;
      if (out.ok) Log(PRIORITY_INFO, "Server/getting archived file name generated:'%s'...", out.text.GetString());
      break;
    }
    case SOCKZ_CMD_SAVE_ARCHIVE_INFOS: {
      Log(PRIORITY_INFO, "Server/saving archived file infos:'%s'...", GetPrintableText(m_request).GetString());
      label = "[%u] Server/saving archived file infos (%s).";
      CArchiveFileInfos record(m_request);
      if (!m_access.Allows(RuleActsForUser, record.SID, "archiving", out.text)) {
        Refuse(out.text);
        return;
      }
      // The request ends at its first NUL: bytes after it would be a record the check above never saw.
      if (std::strlen(m_buffer.get()) + 1 < static_cast<size_t>(m_dataLength)) {
        // Example: 10 bytes received with the first NUL at index 3 give 3 + 1 = 4, less than 10,
        // so the record is refused. With 4 bytes received, the NUL is the last one and the record
        // passes.
        out.text = "Archive infos refused (the record holds a NUL)";
        break;
      }
      out.ok = archive.SaveArchiveInfos(m_request, owner, out.text);
      // The archive can turn the record down itself, after the SID check above has passed.
      // IsRefusal tells that case from a plain failure, which goes on to the common KO with its
      // label.
      if (!out.ok && IsRefusal(out.text)) {
        Refuse(out.text);
        return;
      }
      if (out.ok) {
        Log(PRIORITY_INFO, "Server/saving archived file infos saved.");
        out.text = "OK";
      }
      break;
    }
    case SOCKZ_CMD_ARCHIVED_FILE:
      Log(PRIORITY_INFO, "Server/getting user's file from SID and file id '{%s}/%u'...", Field(0).GetString(),
          static_cast<unsigned>(FileId(Field(1))));
      label = "[%u] Server/getting user's file from SID and file id returns (%s).";
      // The same string is passed for the result and for the error, so out.ok alone tells which
      // one it holds.
      out.ok = archive.GetArchivedFile(Field(0), FileId(Field(1)), out.text, out.text);
      if (out.ok) Log(PRIORITY_INFO, "Server/getting user's file from SID and file id returns '%s'.", out.text.GetString());
      break;
    case SOCKZ_CMD_ARCHIVED_FILES:
      Log(PRIORITY_INFO, "Server/getting user's files from SID {%s}...", Field(0).GetString());
      label = "[%u] Server/getting user's files returns (%s).";
      out.ok = archive.GetArchivedFiles(Field(0), out.text, out.text);
      // The size is taken on the converted bytes, plus one for the closing NUL: a list of exactly
      // SOCKZ_MAX_DATA_SIZE bytes is already too long.
      if (out.ok && TextToAnsi(out.text.GetString()).size() + 1 > SOCKZ_MAX_DATA_SIZE) {
        // The mobile server would wait for a reply that cannot come: it gets a KO that says why.
        out = {FALSE, FormatString("the list of archived documents (%u bytes) is larger than a frame (%u bytes)",
                                   static_cast<unsigned>(out.text.GetLength() + 1), SOCKZ_MAX_DATA_SIZE)};
      }
      if (out.ok) Log(PRIORITY_INFO, "Server/getting user's files returns '%s'.", GetPrintableText(out.text).GetString());
      break;
    case SOCKZ_CMD_DELETE_ARCHIVED_FILE:
      Log(PRIORITY_INFO, "Server/deleting user's file '%u' for SID {%s}...", static_cast<unsigned>(FileId(Field(1))),
          Field(0).GetString());
      label = "[%u] Server/deleting user's file returns (%s).";
      out.ok = archive.DeleteArchivedFile(Field(0), FileId(Field(1)), out.text);
      if (out.ok) {
        out.text = "OK";
        Log(PRIORITY_INFO, "Server/deleting user's file returns '%s'.", out.text.GetString());
      }
      break;
    case SOCKZ_CMD_REGISTER_USER: {
      label = "[%u] Server/registering user's deviceId returns (%s).";
      // Fields 0 to 4 are all read below. The count is tested first, so a short request never
      // reaches the archive.
      if (FieldCount() < 5) {
        out.text = "Bad parameters count";
        break;
      }
      WORD language = static_cast<WORD>(CArchiveFileInfos::DecimalValue(Field(4)));
      Log(PRIORITY_INFO, "Server/registering user's deviceId:'%s/%s' for SID/UserName/LangId '{%s}/%s/%u'...",
          Field(2).GetString(), Field(3).GetString(), Field(0).GetString(), Field(1).GetString(),
          static_cast<unsigned>(language));
      DWORD ownerId = 0;
      CString lastLogin, devices;
      out.ok = archive.RegisterUserDevice(Field(0), Field(1), Field(2), Field(3), language, ownerId, lastLogin,
                                          devices, out.text);
      if (out.ok) {
        // The reply joins three values with '|'. An owner id of 7 with no last login and no
        // devices gives "7||", so the separators stay even when the values are empty.
        out.text = FormatString("%u|%s|%s", static_cast<unsigned>(ownerId), lastLogin.GetString(), devices.GetString());
        Log(PRIORITY_INFO, "Server/registering user's deviceId returns '%s'.", out.text.GetString());
      }
      break;
    }
    case SOCKZ_CMD_UNREGISTER_DEVICE:
      label = "[%u] Server/unregistering user's deviceId returns (%s).";
      // Four fields are enough here, one fewer than for registering, as no language is read.
      if (FieldCount() < 4) {
        out.text = "Bad parameters count";
        break;
      }
      Log(PRIORITY_INFO, "Server/unregistering user's deviceId:'%s/%s' for SID/UserName '{%s}/%s'...",
          Field(2).GetString(), Field(3).GetString(), Field(0).GetString(), Field(1).GetString());
      out.ok = archive.UnregisterUserDevice(Field(0), Field(1), Field(2), Field(3), out.text);
      if (out.ok) {
        out.text = "OK";
        Log(PRIORITY_INFO, "Server/unregistering user's deviceId returns '%s'.", out.text.GetString());
      }
      break;
    default:
      ReplyNotServed(m_command);
      return;
  }
  if (out.ok) ReplyOK(out.text, TRUE);
  else ReplyKO(label, out.text);
}
