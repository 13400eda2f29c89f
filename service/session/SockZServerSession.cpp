/*
 * Runs one connection of the framed protocol. ServerMode receives a frame; Dispatch cuts it into
 * m_request and m_fields, finds its row in s_commands and asks m_access; the row's member then
 * serves it and answers through the Reply methods. Serving members take no arguments and read the
 * request from those fields, which hold good only until the next frame. A KO text also stays
 * behind as m_error. CloseAll runs at the end of ServerMode and again in the destructor.
 */
#include "service/session/SockZServerSession.h"

#include <cstdarg>
#include <cstring>
#include <iterator>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "service/session/ServiceState.h"

struct CSockZServerSession::Command {
  int number;
  void (CSockZServerSession::*serve)();
  SessionRule rule;
  // The field that names the user the request acts for (-1: the whole request, -2: none).
  int userField;
  // Completes the refusal text, as in "printing for 'bob' needs ..."; rows under RuleAnyone leave
  // it empty because Allows never refuses them.
  const char* what;
};

// Who may ask each command and which member serves it; a number missing here is an unknown command.
using S = CSockZServerSession;
// A row with RuleActsForUser and -2 passes an empty user, which a peer with a known account
// satisfies, as do administrators and print peers. RuleAnyone means only that Dispatch refuses
// nobody.
const S::Command S::s_commands[] = {
    {SOCKZ_CMD_REMOTE_EXIT, &S::ServeRemoteExit, RuleAdministrator, -2, "stopping the service"},
    {SOCKZ_CMD_GET_VERSION, &S::ServeVersion, RuleAnyone, -2, ""},
    {SOCKZ_CMD_CREATE_FILE, &S::ServeCreateFile, RuleAnyone, -2, ""},
    {SOCKZ_CMD_OPEN_FILE, &S::ServeOpenFile, RuleAnyone, -2, ""},
    {SOCKZ_CMD_CLOSE_FILE, &S::ServeCloseFile, RuleAnyone, -2, ""},
    {SOCKZ_CMD_WRITE_FILE, &S::ServeWriteFile, RuleAnyone, -2, ""},
    {SOCKZ_CMD_READ_FILE, &S::ServeReadFile, RuleAnyone, -2, ""},
    {SOCKZ_CMD_MOVE_FILE, &S::ServeMoveOrCopyFile, RuleAnyone, -2, ""},
    {SOCKZ_CMD_DELETE_FILE, &S::ServeDeleteFile, RuleAnyone, -2, ""},
    {SOCKZ_CMD_COPY_FILE, &S::ServeMoveOrCopyFile, RuleAnyone, -2, ""},
    {SOCKZ_CMD_OPEN_WIN_PRINTER, &S::ServeOpenWinPrinter, RuleActsForUser, 1, "printing"},
    {SOCKZ_CMD_CLOSE_WIN_PRINTER, &S::ServeCloseWinPrinter, RuleAnyone, -2, ""},
    {SOCKZ_CMD_START_DOC_WIN_PRINTER, &S::ServeStartDocWinPrinter, RuleAnyone, -2, ""},
    {SOCKZ_CMD_END_DOC_WIN_PRINTER, &S::ServeEndDocWinPrinter, RuleAnyone, -2, ""},
    {SOCKZ_CMD_WRITE_WIN_PRINTER, &S::ServeWriteWinPrinter, RuleAnyone, -2, ""},
    {SOCKZ_CMD_USER_PRINTERS_LIST, &S::ServeUserPrintersList, RuleActsForUser, 0, "listing printers"},
    {SOCKZ_CMD_PRINTERS_LIST, &S::ServePrintersList, RuleAnyone, -2, ""},
    {SOCKZ_CMD_OPEN_NET_PRINTER, &S::ServeOpenNetPrinter, RuleAnyone, -2, ""},
    {SOCKZ_CMD_CLOSE_NET_PRINTER, &S::ServeCloseNetPrinter, RuleAnyone, -2, ""},
    {SOCKZ_CMD_WRITE_NET_PRINTER, &S::ServeWriteNetPrinter, RuleAnyone, -2, ""},
    {SOCKZ_CMD_ARCHIVE_FILE_NAME, &S::ServeArchive, RuleActsForUser, -1, "archiving"},
    {SOCKZ_CMD_SAVE_ARCHIVE_INFOS, &S::ServeArchive, RuleActsForUser, -2, "archiving"},
    {SOCKZ_CMD_ARCHIVED_FILE, &S::ServeArchive, RuleActsForUser, 0, "reading archived documents"},
    {SOCKZ_CMD_ARCHIVED_FILES, &S::ServeArchive, RuleActsForUser, 0, "listing archived documents"},
    {SOCKZ_CMD_DELETE_ARCHIVED_FILE, &S::ServeArchive, RuleActsForUser, 0, "deleting archived documents"},
    {SOCKZ_CMD_CREATE_USER_PRINTER, &S::ServeUserPrinters, RuleActsForUser, 0, "creating printers"},
    {SOCKZ_CMD_DESTROY_USER_PRINTERS, &S::ServeUserPrinters, RuleActsForUser, 0, "removing printers"},
    {SOCKZ_CMD_DESTROY_USER_PRINTER, &S::ServeUserPrinters, RuleActsForUser, 0, "removing printers"},
    {SOCKZ_CMD_EXECUTE_COMMAND, &S::ServeExecute, RuleAdministrator, -2, "running a command"},
    {SOCKZ_CMD_PDF_PRINT, &S::ServePDFQueue, RuleActsForUser, -2, "printing"},
    {SOCKZ_CMD_HALQORD_IDENT, &S::ServeIdentifier, RulePrintPeer, -2, "direct-print identification"},
    {SOCKZ_CMD_SET_USER_NAME, &S::ServeSetUserName, RuleActsForUser, -1, "acting"},
    {SOCKZ_CMD_GET_USER_NAME, &S::ServeGetUserName, RuleAnyone, -2, ""},
    {SOCKZ_CMD_REGISTER_USER, &S::ServeArchive, RuleActsForUser, 0, "registering devices"},
    {SOCKZ_CMD_UNREGISTER_DEVICE, &S::ServeArchive, RuleActsForUser, 0, "unregistering devices"},
    {SOCKZ_CMD_JSON, &S::ServeJSon, RuleAnyone, -2, ""},
};

const S::Command* S::FindCommand(int number) {
  for (const Command& row : s_commands) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

CSockZServerSession::CSockZServerSession(SOCKET socket, LPCTSTR logName)
    : CTrovanelSockZ(socket, logName), m_log(CLogFactory::Instance().GetLogger("net.brevok.Trovanel.SockZ")) {}

CSockZServerSession::~CSockZServerSession() { CloseAll(); }

void CSockZServerSession::Log(int level, const char* format, ...) {
  if (!m_log || m_log->GetLevel() < level) return;
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  m_log->Log(level, FormatString("[%u] ", GetConnectionNumber()) + text);
}

BOOL CSockZServerSession::ServerMode(CPDFQueue* pdfQueue, HANDLE stopEvent) {
  m_stopEvent = stopEvent;
  m_pdfQueue = pdfQueue;
  // One byte more than the largest frame, for the NUL that Dispatch writes after the data.
  m_buffer.reset(new char[SOCKZ_MAX_DATA_SIZE + 1]);
  Log(PRIORITY_INFO, "Starting server mode, waiting for command...");
  DWORD lastFrame = GetTickCount(), start = lastFrame;
  BOOL result = TRUE;
  for (;;) {
    // The stop event is looked at before every receive step, and the step waits at most 10 ms for data:
    // an idle session wakes as often as a 10 ms wait on the event would make it, but a frame arriving
    // in pieces (a 256 KiB frame takes several steps) waits for nothing but its bytes.
    if (stopEvent && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0) {
      Log(PRIORITY_INFO, "Stop event has been triggered.");
      break;
    }
    // The unsigned subtraction stays right when GetTickCount wraps to 0. The limit is looked at
    // between receive steps, so a command being served finishes first.
    if (m_lifeTime && GetTickCount() - start >= m_lifeTime * 1000u) {
      m_error.Format("the session's %u seconds are over, the peer %s is dropped", m_lifeTime,
                     m_access.Peer().Describe().GetString());
      // A peer dropped for time gives FALSE, as a failed receive does; m_error holds the reason.
      result = FALSE;
      break;
    }
    int closed = FALSE;
    if (!PumpReceive(0, 10000, &closed)) {
      result = FALSE;
      break;
    }
    if (closed) {
      Log(PRIORITY_INFO, "connection closed by remote host.");
      break;
    }
    if (!IsFrameReady()) {
      // lastFrame moves only when a frame is complete, so a peer that sends a few bytes now and
      // then does not gain time.
      if (m_idleTimeout && GetTickCount() - lastFrame >= m_idleTimeout * 1000u) {
        m_error.Format("no complete frame for %u seconds, the peer %s is dropped", m_idleTimeout,
                       m_access.Peer().Describe().GetString());
        result = FALSE;
        break;
      }
      continue;
    }
    lastFrame = GetTickCount();
    Log(PRIORITY_DEBUG, "RecvFrame ready.");
    int command = SOCKZ_CMD_NONE;
    DWORD peerConnection = 0;
    int count = RecvFrame(&command, m_buffer.get(), SOCKZ_MAX_DATA_SIZE, &peerConnection);
    InitRecvFrame();
    Log(PRIORITY_INFO, "ServerMode/RecvFrame: Command:'%s' Recv:%u bytes [ClientID:%u]", GetCommandName(command),
        static_cast<unsigned>(count), static_cast<unsigned>(peerConnection));
    Dispatch(command, reinterpret_cast<const BYTE*>(m_buffer.get()), count);
    // Depends on the command and the peer, not on the reply: an administrator's unknown exit code
    // also ends the session, while a refused peer stays connected.
    if (command == SOCKZ_CMD_REMOTE_EXIT && m_access.Peer().administrator) break;
  }
  CloseAll();
  return result;
}

void CSockZServerSession::Dispatch(int command, const BYTE* data, int length) {
  m_command = command;
  m_data = data;
  // A negative length counts as an empty request, which keeps the NUL written below inside the
  // buffer.
  m_dataLength = length < 0 ? 0 : length;
  // A request text ends at its first NUL or with the frame's bytes.
  m_buffer[m_dataLength] = '\0';
  m_request = AnsiToText(m_buffer.get());
  m_fields.Split(m_request, '|');
  const Command* row = FindCommand(command);
  if (!row) {
    Log(PRIORITY_ERROR, "Server/unknown command:%d", command);
    ReplyKO("[%u] %s", FormatString("unknown command:%d", command));
    return;
  }
  // For the request "p1|alice", a row with 1 is judged for "alice" and a row with -1 for the whole
  // text.
  CString user = row->userField == -1 ? m_request : row->userField >= 0 ? Field(row->userField) : CString();
  CString refusal;
  if (!m_access.Allows(row->rule, user, row->what, refusal)) {
    Refuse(refusal);
    return;
  }
  (this->*row->serve)();
}

// Warns in the service's own log, besides the Error line that ReplyKO puts in the session's log.
// m_command must still be the refused command. The constant FALSE lets a caller refuse and return
// in one statement.
BOOL CSockZServerSession::Refuse(const CString& text) {
  CLogger* service = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc");
  LOG_IF_ENABLED(service, PRIORITY_WARN, "[%u] %s refused to %s: %s", GetConnectionNumber(),
                 GetCommandName(m_command), m_access.Peer().Describe().GetString(), text.GetString());
  ReplyKO("[%u] %s", text);
  return FALSE;
}

// The last error is set and the KO is sent whatever the log level; only the log line depends on
// it. label must take the connection number first and the text second.
void CSockZServerSession::ReplyKO(const char* label, const CString& text, BOOL noCompression) {
  m_error = text;
  if (m_log && m_log->GetLevel() >= PRIORITY_ERROR) {
    CString line;
    line.Format(label, GetConnectionNumber(), text.GetString());
    m_log->Error(line);
  }
  SendFrameText(SOCKZ_CMD_KO, text, nullptr, noCompression);
}

void CSockZServerSession::ReplyOK(const CString& text, BOOL noCompression) {
  SendFrameText(SOCKZ_CMD_OK, text, nullptr, noCompression);
}

void CSockZServerSession::ReplyEmptyOK() { SendFrame(SOCKZ_CMD_OK, nullptr, 0, nullptr, TRUE); }

void CSockZServerSession::ReplyNotServed(int command) {
  ReplyKO("[%u] %s", FormatString("command %d not served", command));
}

void CSockZServerSession::CloseAll() {
  // Released before the close, so that the wake list does not keep a socket this session has
  // already closed. The IsOpen tests let a second run skip what the first one closed.
  m_netPrinterEntry.Release();
  if (m_netPrinter.IsOpen()) m_netPrinter.Close();
  if (m_printer.IsOpen()) m_printer.ClosePrinter();
  if (m_file.IsOpen()) m_file.Abort();
}

// ---- session control

void CSockZServerSession::ServeRemoteExit() {
  // atoi gives 0 for text that is not a number, which ends in the unknown-code reply below.
  UINT exitCode = static_cast<UINT>(atoi(Field(0)));
  if (FieldCount() > 1) m_restartHidden = atoi(Field(1)) != 0;
  Log(PRIORITY_INFO, "Server/remote exit (ExitCode:%u,RestartHidden:%u)...", exitCode,
      static_cast<unsigned>(m_restartHidden));
  CString reply = "OK";
  // Only a flag is set here, so the OK can still go out; the session's owner reads it through
  // IsExitRequested. Code 2 works the same way through IsRestartRequested.
  if (exitCode == 1) {
    m_exitRequested = TRUE;
    Log(PRIORITY_INFO, "Stop event has been triggered.");
  } else if (exitCode == 2) {
    m_restartRequested = TRUE;
    Log(PRIORITY_INFO, "Restart event has been triggered.");
  }
  if (exitCode == 1 || exitCode == 2) {
    ReplyOK(reply, FALSE);
  } else {
    reply.Format("Unknown remote exit code %u", exitCode);
    ReplyKO("[%u] %s", reply, FALSE);
  }
  Log(PRIORITY_INFO, "Server/remote exit (%s).", reply.GetString());
}

void CSockZServerSession::ServeVersion() {
  Log(PRIORITY_INFO, "Server/get version...");
  // Four "|" fields: the version, the module's file date, the computer name and the seconds since
  // the start.
  CString version = FormatString("%s|%s|%s|%u", TROVANEL_SVC_VERSION, GetModuleFileDate(nullptr, TRUE).GetString(),
                                 GetEnvVar("COMPUTERNAME").GetString(), GetServiceUpTime());
  ReplyOK(version, FALSE);
  Log(PRIORITY_INFO, "Server/get version returns:'%s'.", version.GetString());
}

void CSockZServerSession::ServeSetUserName() {
  // Dispatch has already judged the whole text as a user; an empty name passes for a known
  // account. The name stays until the next such command.
  m_userName = m_request;
  Log(PRIORITY_INFO, "Server/set username '%s'...", m_userName.GetString());
  ReplyOK("OK", FALSE);
  Log(PRIORITY_INFO, "Server/set username (%s).", "OK");
}

void CSockZServerSession::ServeGetUserName() {
  Log(PRIORITY_INFO, "Server/get username...");
  ReplyOK(m_userName, FALSE);
  Log(PRIORITY_INFO, "Server/get username returns:'%s'.", m_userName.GetString());
}

void CSockZServerSession::ServeExecute() {
  CString commandLine = Field(0), folder = Field(1);
  int wait = FieldCount() > 2 ? atoi(Field(2)) : 0;
  // A missing show counts as 1, as a missing wait counts as 0. The WORD cast keeps the low 16
  // bits, so "65537" also gives 1.
  int show = FieldCount() > 3 ? static_cast<WORD>(atoi(Field(3))) : 1;
  Log(PRIORITY_INFO, "Server/Execute command '%s[%s]' (Wait:%d, Show:%d)...", commandLine.GetString(),
      folder.GetString(), wait, show);
  Log(PRIORITY_INFO, "Executing command '%s', start directory: '%s'...", commandLine.GetString(), folder.GetString());
  CString start = folder;
  if (start.IsEmpty()) {
    start = GetCurrentDir();
    Log(PRIORITY_INFO, "No starting directory provided, defaulting to '%s'...", start.GetString());
  }
  // An empty command line never reaches ExecuteProgram, so the last error is set by hand;
  // otherwise the reply would carry the text of some earlier failure.
  if (commandLine.IsEmpty()) SetLastError(ERROR_INVALID_PARAMETER);
  if (commandLine.IsEmpty() || !ExecuteProgram(commandLine, start, wait != 0, show)) {
    // Taken before the logging below, whose own calls could replace the last error.
    CString error = GetLastErrorText();
    Log(PRIORITY_ERROR, "Server/Execute command '%s[%s]' Error:%s.", commandLine.GetString(), folder.GetString(),
        error.GetString());
    ReplyKO("[%u] %s", FormatString("Unable to execute '%s' [from:%s] (%s)", commandLine.GetString(),
                                    folder.GetString(), error.GetString()));
    return;
  }
  Log(PRIORITY_DEBUG, "Server/Execute command '%s[%s]' executed.", commandLine.GetString(), folder.GetString());
  ReplyOK("OK", TRUE);
}

// ---- texts

CString CSockZServerSession::GetPrintableText(LPCTSTR text) {
  // A null text goes on with length 0, so nothing is read through the pointer.
  return GetPrintableText(text, text ? static_cast<int>(strlen(text)) : 0);
}

CString CSockZServerSession::GetPrintableText(const char* bytes, int length) {
  CString shown;
  auto append = [&shown](char c) {
    if (c == '\n') {
      shown += "<LF>";
    } else if (c == '\r') {
      shown += "<CR>";
    } else if (c == '\t') {
      shown += "<TAB>";
    } else {
      shown += c;
    }
  };
  // The limit counts input bytes, so markers such as "<TAB>" can make the shown text longer than
  // 120.
  if (length <= 120) {
    for (int i = 0; i < length; ++i) append(bytes[i]);
    return shown;
  }
  for (int i = 0; i < 120; ++i) append(bytes[i]);
  shown += "...";
  // Keeps the tail from overlapping the first 120: of 130 bytes the last 10 follow the dots, of
  // 200 the bytes 160 to 199, with 40 left out.
  int tail = length - 120 < 40 ? length - 120 : 40;
  for (int i = length - tail; i < length; ++i) append(bytes[i]);
  return shown;
}

CString CSockZServerSession::ResolvePath(LPCTSTR path) {
  // Gives "" when there is no log file, which ConfinePath refuses even for the alias. Nothing is
  // confined here; the result still has to pass that check.
  if (CString(path).CompareNoCase("TROVANELSVCCURRENTLOG") == 0) return GetCurrentLogFileName();
  return ExpandEnvVars(path, FALSE);
}
