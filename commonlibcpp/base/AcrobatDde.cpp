/*
 * Turns reader operations into bracketed command strings, sends them as synchronous DDE
 * transactions and reports failure as FALSE plus a stored text. The steps depend on each other:
 * Initialize obtains the DDEML instance, Connect launches the reader and sets m_conversation, and
 * Execute refuses to run without both. Document commands pass through Command, which fills in the
 * quoted arguments, and then through Execute, which sends and retries. The whole-conversation
 * methods put these commands between Start and Finish and stop at the first step that fails.
 */
#include "commonlibcpp/base/AcrobatDde.h"

#include <cstring>
#include <string>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/TextUtils.h"
#include "platform/Shell.h"
#include "platform/SystemTime.h"

namespace {

// A freshly launched reader needs time before its DDE service answers, so Connect polls at this
// short pause until the budget is spent.
constexpr DWORD kConnectBudgetMs = 30000;
constexpr DWORD kConnectPauseMs = 10;
// Counts the tries after the first one, so a command is sent at most 11 times, with 10 pauses
// adding about one second.
constexpr int kExecuteRetries = 10;
constexpr DWORD kExecutePauseMs = 100;

// DdeInitialize demands a callback. This client offers no data and uses synchronous transactions,
// so there is nothing to handle and null answers every call.
HDDEDATA NoData(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

struct DdeErrorRow {
  UINT code;
  const char* text;
};

// Searched from top to bottom by GetDdeErrorText; the order carries no meaning, and a code without
// a row is still reported by its number.
const DdeErrorRow kDdeErrors[] = {
    {DMLERR_NO_ERROR, "No DDE Error."},
    {DMLERR_ADVACKTIMEOUT, "A request for a synchronous advise transaction has timed out."},
    {DMLERR_BUSY, "The response to the transaction caused the DDE_FBUSY flag to be set."},
    {DMLERR_DATAACKTIMEOUT, "A request for a synchronous data transaction has timed out."},
    {DMLERR_DLL_NOT_INITIALIZED,
     "A DDEML function was called without first calling the DdeInitialize function, or an invalid instance "
     "identifier was passed to a DDEML function."},
    {DMLERR_DLL_USAGE,
     "An application initialized as APPCLASS_MONITOR has attempted to perform a Dynamic Data Exchange (DDE) "
     "transaction, or an application initialized as APPCMD_CLIENTONLY has attempted to perform server "
     "transactions."},
    {DMLERR_EXECACKTIMEOUT, "A request for a synchronous execute transaction has timed out."},
    {DMLERR_INVALIDPARAMETER,
     "A parameter failed to be validated by the DDEML. Some of the possible causes follow:\n"
     "The application used a data handle initialized with a different item name handle than was required by the "
     "transaction.\n"
     "The application used a data handle that was initialized with a different clipboard data format than was "
     "required by the transaction.\n"
     "The application used a client-side conversation handle with a server-side function or vice versa.\n"
     "The application used a freed data handle or string handle.\n"
     "More than one instance of the application used the same object."},
    {DMLERR_LOW_MEMORY,
     "A DDEML application has created a prolonged race condition (in which the server application outruns the "
     "client), causing large amounts of memory to be consumed."},
    {DMLERR_MEMORY_ERROR, "A memory allocation has failed."},
    {DMLERR_NOTPROCESSED, "A transaction has failed."},
    {DMLERR_NO_CONV_ESTABLISHED, "A client's attempt to establish a conversation has failed."},
    {DMLERR_POKEACKTIMEOUT, "A request for a synchronous poke transaction has timed out."},
    {DMLERR_POSTMSG_FAILED, "An internal call to the PostMessage function has failed."},
    {DMLERR_REENTRANCY,
     "An application instance with a synchronous transaction already in progress attempted to initiate another "
     "synchronous transaction, or the DdeEnableCallback function was called from within a DDEML callback "
     "function."},
    {DMLERR_SERVER_DIED,
     "A server-side transaction was attempted on a conversation terminated by the client, or the server "
     "terminated before completing a transaction."},
    {DMLERR_SYS_ERROR, "An internal error has occurred in the DDEML."},
    {DMLERR_UNADVACKTIMEOUT, "A request to end an advise transaction has timed out."},
    {DMLERR_UNFOUND_QUEUE_ID,
     "An invalid transaction identifier was passed to a DDEML function. Once the application has returned from an "
     "XTYP_XACT_COMPLETE callback, the transaction identifier for that callback function is no longer valid."},
};

}  // namespace

CString GetDdeErrorText(UINT code) {
  for (const DdeErrorRow& row : kDdeErrors) {
    if (row.code == code) return CString(row.text);
  }
  // A code that is not in the table keeps its number: 5 gives "DDE Error 5".
  CString text;
  text.Format("DDE Error %u", code);
  return text;
}

// The conversation has to end before the instance it belongs to. On an object that never got that
// far, both calls just return FALSE.
CAcrobatDde::~CAcrobatDde() {
  Disconnect();
  Uninitialize();
}

// Returns FALSE so that a caller can store the text and leave in one statement. A later success
// does not clear the text, so it only has meaning after a call that returned FALSE.
BOOL CAcrobatDde::Fail(const CString& text) {
  m_lastError = text;
  return FALSE;
}

BOOL CAcrobatDde::Initialize() {
  UINT error = DdeInitialize(&m_instance, NoData, APPCMD_CLIENTONLY, 0);
  if (error == DMLERR_NO_ERROR) return TRUE;
  // IsInitialized looks at this value alone, so a failed start must leave it zero.
  m_instance = 0;
  CString text;
  text.Format("Unable to initialize DDE (%s)", GetDdeErrorText(error).GetString());
  return Fail(text);
}

BOOL CAcrobatDde::Uninitialize() {
  if (!IsInitialized()) return Fail("DDE not yet initialized");
  DdeUninitialize(m_instance);
  m_instance = 0;
  m_conversation = nullptr;  // the instance's conversations end with it
  return TRUE;
}

CString CAcrobatDde::GetServiceName(const char* readerPath) {
  const char* path = readerPath ? readerPath : "";
  bool reader = FindString(path, "AcroRd32.exe", TRUE) != nullptr;
  for (const char* version : {"10.", "11.", "12.", "13.", "14."}) {
    if (!FindString(path, version, FALSE)) continue;
    CString name;
    name.Format("AcroView%c%.2s", reader ? 'R' : 'A', version);
    return name;
  }
  return CString("acroview");
}

BOOL CAcrobatDde::Connect(const char* readerPath) {
  if (!IsInitialized()) return Fail("DDE not yet initialized");
  HINSTANCE started = ShellExecute(nullptr, "open", readerPath, nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute returns a status number typed as a handle, hence the comparison as an integer.
  if (reinterpret_cast<INT_PTR>(started) < 32) {
    CString text;
    text.Format("Unable to execute DDE server %s (%s)", readerPath ? readerPath : "", GetLastErrorText());
    return Fail(text);
  }
  // Both string handles belong to this method and are needed for every connection attempt, so they
  // are freed only after the loop.
  HSZ service = DdeCreateStringHandle(m_instance, GetServiceName(readerPath), 0);
  HSZ topic = DdeCreateStringHandle(m_instance, "control", 0);
  DWORD start = GetTickCount();
  m_conversation = DdeConnect(m_instance, service, topic, nullptr);
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms. The first attempt is made before the loop, so a reader that is already running is reached
  // without a pause.
  while (!m_conversation && GetTickCount() - start < kConnectBudgetMs) {
    Sleep(kConnectPauseMs);
    m_conversation = DdeConnect(m_instance, service, topic, nullptr);
  }
  if (!m_conversation) {
    CString text;
    text.Format("Unable to connect to DDE server (%s)", GetDdeErrorText(DdeGetLastError(m_instance)).GetString());
    // No return here, because the string handles below must be freed on this path too; the result
    // then comes from IsConnected.
    Fail(text);
  }
  DdeFreeStringHandle(m_instance, service);
  DdeFreeStringHandle(m_instance, topic);
  return IsConnected();
}

// The handle is cleared only when DDEML confirms the end. After a failure the object still counts
// as connected.
BOOL CAcrobatDde::Disconnect() {
  if (!IsConnected()) return Fail("Not yet connected to DDE server");
  if (DdeDisconnect(m_conversation)) {
    m_conversation = nullptr;
    return TRUE;
  }
  CString text;
  text.Format("Unable to disconnect from DDE server (%s)", GetDdeErrorText(DdeGetLastError(m_instance)).GetString());
  return Fail(text);
}

// Every failure, a conversation that is not (yet) there included, is retried a bounded number of
// times, so a reader that has gone cannot hold the caller.
BOOL CAcrobatDde::Execute(const char* command) {
  if (!IsInitialized()) return Fail("DDE not yet initialized");
  if (!IsConnected()) return Fail("DDE server not yet connected");
  const char* text = command ? command : "";
  // Attempts run from 0 to 10. The loop has no condition of its own and is left only through the
  // returns inside it.
  for (int attempt = 0;; ++attempt) {
    // A data handle created without the application-owned flag becomes invalid once it is passed
    // to a transaction, so each attempt makes a new one. The length includes the terminating zero
    // that CF_TEXT requires.
    HDDEDATA data = DdeCreateDataHandle(m_instance, reinterpret_cast<const BYTE*>(text),
                                        static_cast<DWORD>(strlen(text) + 1), 0, nullptr, CF_TEXT, 0);
    if (!data) {
      CString failure;
      failure.Format("Unable to alloc data handle for '%s'", text);
      return Fail(failure);
    }
    // The length 0xFFFFFFFF tells DDEML that the first argument is a data handle and not a plain
    // buffer. The call blocks until the reader answers or m_transactionTimeout passes, which is
    // 3600000 ms or one hour per attempt. Its result is not used; the error code read next
    // decides.
    DdeClientTransaction(reinterpret_cast<const BYTE*>(data), 0xFFFFFFFFu, m_conversation, nullptr, 0, XTYP_EXECUTE,
                         m_transactionTimeout, nullptr);
    UINT error = DdeGetLastError(m_instance);
    if (error == DMLERR_NO_ERROR) return TRUE;
    if (attempt >= kExecuteRetries) {
      CString failure;
      failure.Format("Unable to execute DDE transaction '%s' (%s)", text, GetDdeErrorText(error).GetString());
      return Fail(failure);
    }
    Sleep(kExecutePauseMs);
  }
}

// Replaces each "%s" in turn with the next argument, so format must hold one slot per argument.
// "[DocOpen("%s")]" with a.pdf becomes "[DocOpen("a.pdf")]".
BOOL CAcrobatDde::Command(const char* format, std::initializer_list<const char*> arguments) {
  for (const char* argument : arguments) {
    // A quote would end the quoted argument early and change the command. All arguments are
    // checked before any text is built; a null one passes and is written as an empty string.
    if (!argument || !strchr(argument, '"')) continue;
    CString text;
    text.Format("The argument '%s' holds a double quote, which a DDE command cannot carry", argument);
    return Fail(text);
  }
  std::string command;
  const char* rest = format;
  for (const char* argument : arguments) {
    const char* slot = strstr(rest, "%s");
    command.append(rest, slot - rest).append(argument ? argument : "");
    // The search goes on behind the slot in format and never in inserted text, so a file name that
    // itself contains "%s" is sent as it stands.
    rest = slot + 2;
  }
  // Adds what follows the last slot; without arguments, as in AppExit, this is the whole format.
  command += rest;
  return Execute(command.c_str());
}

BOOL CAcrobatDde::DocOpen(const char* file) { return Command("[DocOpen(\"%s\")]", {file}); }
BOOL CAcrobatDde::DocClose(const char* file) { return Command("[DocClose(\"%s\")]", {file}); }
BOOL CAcrobatDde::FilePrint(const char* file) { return Command("[FilePrint(\"%s\")]", {file}); }
BOOL CAcrobatDde::FilePrintSilent(const char* file) { return Command("[FilePrintSilent(\"%s\")]", {file}); }

BOOL CAcrobatDde::FilePrintTo(const char* file, const char* printer, const char* driver, const char* port) {
  return Command("[FilePrintTo(\"%s\",\"%s\",\"%s\",\"%s\")]", {file, printer, driver, port});
}

BOOL CAcrobatDde::AppExit() { return Command("[AppExit()]", {}); }
BOOL CAcrobatDde::AppHide() { return Command("[AppHide()]", {}); }
BOOL CAcrobatDde::AppShow() { return Command("[AppShow()]", {}); }

BOOL CAcrobatDde::OpenAndPrintTo(const char* file, const char* printer, const char* driver, const char* port) {
  m_busy = TRUE;
  // The result is kept in a variable so that the busy flag is cleared on failure as well. Printing
  // is not tried when the document could not be opened.
  BOOL ok = DocOpen(file) && FilePrintTo(file, printer, driver, port);
  m_busy = FALSE;
  return ok;
}

BOOL CAcrobatDde::OpenPrintToAndClose(const char* file, const char* printer, const char* driver, const char* port) {
  m_busy = TRUE;
  // The close is reached only after a successful print command, so a document whose printing
  // failed stays open in the reader.
  BOOL ok = DocOpen(file) && FilePrintTo(file, printer, driver, port) && DocClose(file);
  m_busy = FALSE;
  return ok;
}

// A null file stops after the connection, which AcrobatHideReader uses to talk to the reader
// without opening a document.
BOOL CAcrobatDde::Start(const char* readerPath, const char* file) {
  return Initialize() && Connect(readerPath) && (!file || DocOpen(file));
}

// With keepOpen the document stays in the reader and file is not used. A failed close returns
// early with the conversation still open, leaving it to the destructor. The results of the two
// shutdown calls are ignored, so TRUE says only that the document step succeeded.
BOOL CAcrobatDde::Finish(BOOL keepOpen, const char* file) {
  if (!keepOpen && !DocClose(file)) return FALSE;
  Disconnect();
  Uninitialize();
  return TRUE;
}

BOOL CAcrobatDde::AcrobatOpenDocument(const char* readerPath, const char* file) {
  return Start(readerPath, file) && Finish(TRUE, file);
}

BOOL CAcrobatDde::AcrobatPrintDocument(const char* readerPath, const char* file, BOOL keepOpen) {
  return Start(readerPath, file) && FilePrint(file) && Finish(keepOpen, file);
}

BOOL CAcrobatDde::AcrobatPrintDocumentSilent(const char* readerPath, const char* file, BOOL keepOpen) {
  return Start(readerPath, file) && FilePrintSilent(file) && Finish(keepOpen, file);
}

BOOL CAcrobatDde::AcrobatPrintDocumentTo(const char* readerPath, const char* file, BOOL keepOpen,
                                         const char* printer) {
  // The command takes four arguments, but the caller chooses only the printer; driver and port are
  // fixed texts.
  return Start(readerPath, file) && FilePrintTo(file, printer, "Driver", "LPT1") && Finish(keepOpen, file);
}

BOOL CAcrobatDde::AcrobatOpenPrintDocument(const char* readerPath, const char* file, BOOL keepOpen, BOOL print,
                                           BOOL silent) {
  if (!Start(readerPath, file)) return FALSE;
  // silent matters only when print is set; without print the document is just opened and then
  // closed or kept.
  if (print && !(silent ? FilePrintSilent(file) : FilePrint(file))) return FALSE;
  return Finish(keepOpen, file);
}

BOOL CAcrobatDde::AcrobatHideReader(const char* readerPath) {
  // Passing TRUE for keepOpen avoids a DocClose command for a document that was never opened.
  return Start(readerPath, nullptr) && AppHide() && Finish(TRUE, nullptr);
}
