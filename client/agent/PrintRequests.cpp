/*
 * Turns the host's print messages into calls of the PDF printer. Both message forms are split into
 * fields and their path is checked by LocalFile before anything prints. ParseDatasV10 prints at
 * once with the user's settings; ParsePrintCommand lets ResolveOptions settle the options, then
 * prints on the calling thread or queues the request for the worker. Start loads the defaults that
 * parsing begins with and runs the worker; Stop ends it after it has dealt with the queue.
 */
#include "client/agent/PrintRequests.h"

#include <cstdlib>
#include <cstring>

#include "client/agent/ClientCommon.h"
#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/CodePage.h"
#include "platform/SystemTime.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// Enqueue does not wake the worker, so this is about the longest an idle worker takes to notice a
// request. It is also the pause between two queued requests, as a pass takes one.
const int kWorkerPassMs = 100;
// How long the stop goes on printing the requests received before it.
const ULONGLONG kStopPrintMs = 20000;

// The fields between the separators; an empty field counts, and the text after the last one is a field.
CStringArray Split(const CString& text, char separator) {
  // There is always at least one field: "a>>b" gives "a", an empty field and "b", and an empty
  // text gives one empty field. ParsePrintCommand relies on this when it reads fields[0].
  CStringArray fields;
  int start = 0;
  for (int at = text.Find(separator); at >= 0; at = text.Find(separator, start)) {
    fields.Add(text.Mid(start, at - start));
    start = at + 1;
  }
  fields.Add(text.Mid(start));
  return fields;
}

// A field past the end reads as empty, so a short message needs no check of its size; through
// Number it becomes 0.
CString Item(const CStringArray& items, int index) {
  return index < items.GetSize() ? items[index] : CString();
}

// Reads the leading digits and gives 0 when there are none: "12x" is 12.
int Number(const CString& text) { return std::atoi(text.GetString()); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // A character that is no hexadecimal digit counts as 0, like '0' itself.
  return 0;
}

// The message as text, up to its first NUL.
CString MessageText(const BYTE* data, WORD length) {
  const char* text = reinterpret_cast<const char*>(data);
  // The message need not hold a NUL, so the search for one stops at its length.
  return AnsiToText(std::string_view(text, strnlen(text, length)));
}

}  // namespace

CPrintRequests::CPrintRequests(CClientContext& context, CPdfPrinter& printer, LPCTSTR v1Prefix)
    : m_context(context), m_printer(printer), m_v1Prefix(v1Prefix) {}

// A std::thread destroyed while still joinable ends the program, so the worker is joined first.
CPrintRequests::~CPrintRequests() { Stop(); }

CString CPrintRequests::ActionName(int action) const {
  return CTrovanelCommon::GetPrintModeText(m_context.GetLanguage(), action);
}

// The fallbacks are a preview, action 2 (the user chooses the printer), reader 89 and a wait of
// 2000 ms. Start keeps the values in m_defaults, while ResolveOptions reads them afresh.
BOOL CPrintRequests::GetModuleIniPrintOptions(int& preview, int& action, int& reader, int& wait) const {
  preview = m_context.getProfileInt("Trovanel", "DefaultPreview", 1);
  action = m_context.getProfileInt("Trovanel", "DefaultPrint", 2);
  reader = m_context.getProfileInt("Trovanel", "DefaultReader", 89);
  wait = m_context.getProfileInt("Trovanel", "DefaultParam1", 2000);
  return TRUE;
}

// Maps the host's path to a file of the work folder and gives its local path; local is set only
// when each check has passed.
BOOL CPrintRequests::LocalFile(const CString& hostPath, CString& local) const {
  CString relative;
  if (hostPath.Find('"') >= 0) {
    m_context.Log(PRIORITY_ERROR, "Print request refused: the path '%s' holds a double quote", hostPath.GetString());
    return FALSE;
  }
  const CWorkFolder& folder = m_context.GetWorkFolder();
  // IsOpen is asked before the folder is used, and an empty relative path is refused because it
  // names no file in the folder.
  if (!folder.IsOpen() || !folder.Locate(hostPath, relative) || relative.IsEmpty()) {
    m_context.Log(PRIORITY_ERROR, "Print request refused: '%s' lies outside the client work folder",
                  hostPath.GetString());
    return FALSE;
  }
  // Readers and print commands open the file by its path: it must be a file of the folder itself, never a
  // link (to /etc/hostname, say) or a file beneath a linked folder.
  CFile file;
  if (!folder.OpenFile(file, relative, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
    m_context.Log(PRIORITY_ERROR, "Print request refused: '%s' does not open as a file of the client work folder (%s)",
                  hostPath.GetString(), GetLastErrorText());
    return FALSE;
  }
  // The open file served as a test only; the caller gets the path, for instance /w/a.pdf for the
  // folder /w and the relative path a.pdf.
  local = folder.GetPath() + "/" + relative;
  return TRUE;
}

int CPrintRequests::ParseDatasV10(const BYTE* data, WORD length) {
  WORD language = m_context.GetLanguage();
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 103));
  CString text = MessageText(data, length);
  CStringArray items = Split(text, '&');
  m_context.Log(PRIORITY_DEBUG, "%s",
                CClientMessages::FormatMessageNoLevel(language, 81, text.GetString(), static_cast<int>(length),
                                                      Item(items, 0).GetString(), Item(items, 1).GetString()));
  int index = Number(Item(items, 0));
  CString folder = Item(items, 1);
  if (m_context.IsDebug()) {
    m_context.Log(PRIORITY_DEBUG, "IndexPDF :%d", index);
    m_context.Log(PRIORITY_DEBUG, "PDFPath  :%s", folder.GetString());
  }
  CString hostFile, file;
  // The message holds a number and a folder. With the prefix P, "7&C:\tmp" becomes C:\tmp\P7.pdf,
  // a host path that LocalFile then maps.
  hostFile.Format("%s\\%s%d.pdf", folder.GetString(), m_v1Prefix.GetString(), index);
  if (!LocalFile(hostFile, file)) return FALSE;
  // This form carries no options, so they come from the settings; there is no printer filter, and
  // the print runs on the calling thread.
  return m_printer.PrintWithReader(FALSE, RegGetHKCUTrovanelClientPreview(), RegGetHKCUTrovanelClientPrintingMode(),
                                   RegGetHKCUTrovanelClientReader(), RegGetHKCUTrovanelClientWait(), 0, file, "");
}

int CPrintRequests::ParseDatasV20(const BYTE* data, WORD length) {
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 104));
  return ParsePrintCommand(MessageText(data, length), length);
}

// The fields are option characters, print data, client data, then optionally wait, mode, reader
// delay and printer. "00?2>1?89>C:\w\a.pdf?500?1?0?Office" asks for action 2 with preview 1,
// reader 89, the file C:\w\a.pdf, a wait of 500, DDE, no delay and the printer Office, which turns
// the action into 5. The length is only logged.
BOOL CPrintRequests::ParsePrintCommand(LPCTSTR request, int length) {
  WORD language = m_context.GetLanguage();
  CString text = request;
  CStringArray fields = Split(text, '?');
  CString options = fields[0];
  m_context.Log(PRIORITY_DEBUG, "%s",
                CClientMessages::FormatMessageNoLevel(language, 82, request, length, options.GetString(),
                                                      Item(fields, 1).GetString(), Item(fields, 2).GetString()));
  if (options.IsEmpty()) {
    m_context.Log(PRIORITY_ERROR, "Print request refused: it has no option characters");
    return FALSE;
  }
  int printOptions = HexDigit(options[0]);
  int clientOptions = options.GetLength() > 1 ? HexDigit(options[1]) : 0;
  // The first character may be 0 to 2, the second 0, 2 or absent; "3" or "01" is refused.
  if (printOptions > 2 || (clientOptions != 0 && clientOptions != 2)) {
    m_context.Log(PRIORITY_ERROR, "%s", CClientMessages::FormatMessageNoLevel(language, 90, clientOptions, printOptions));
    return FALSE;
  }
  if (m_context.IsDebug()) {
    m_context.Log(PRIORITY_DEBUG, "PrintOptions :%d", printOptions);
    m_context.Log(PRIORITY_DEBUG, "ClientOptions:%d", clientOptions);
    m_context.Log(PRIORITY_DEBUG, "PrintData    :%s", Item(fields, 1).GetString());
    m_context.Log(PRIORITY_DEBUG, "ClientData   :%s", Item(fields, 2).GetString());
  }
  CStringArray clientData = Split(Item(fields, 2), '>');
  // The defaults matter most for the wait: print options 0 and 2 replace the action, the preview
  // and the reader but leave the wait as it is here. They hold the module's values once Start has
  // run.
  TOptions resolved = m_defaults;
  BOOL previewDelayGiven = FALSE, dde = FALSE, direct = FALSE;
  int readerDelay = 0;
  CString printer;
  if (fields.GetSize() > 3) {
    resolved.wait = Number(fields[3]);
    previewDelayGiven = TRUE;
    m_context.Log(PRIORITY_INFO, "Preview temporisation:%u", static_cast<UINT>(resolved.wait));
  }
  if (fields.GetSize() > 4) {
    // One field carries both modes: 1 is DDE, 2 is direct, and another number is neither.
    dde = Number(fields[4]) == 1;
    direct = Number(fields[4]) == 2;
    m_context.Log(PRIORITY_INFO, "DDE printing:%d", dde);
    m_context.Log(PRIORITY_INFO, "Direct printing:%d", direct);
  }
  if (fields.GetSize() > 5) {
    readerDelay = Number(fields[5]);
    m_context.Log(PRIORITY_INFO, "AR temporisation:%u", static_cast<UINT>(readerDelay));
  }
  if (fields.GetSize() > 6) {
    printer = fields[6];
    m_context.Log(PRIORITY_INFO, "Mapped printer:%s", printer.GetString());
  }
  if (!ResolveOptions(printOptions, Item(fields, 1), clientData, previewDelayGiven, resolved)) return FALSE;
  if (!printer.IsEmpty()) {
    // This must follow ResolveOptions, which would otherwise overwrite the action; a named printer
    // wins over whatever action was asked for.
    resolved.action = 5;
    m_context.Log(PRIORITY_INFO, "%s action forced has printer mapping set", ActionName(5).GetString());
  }
  if (printer.Find('"') >= 0) {
    m_context.Log(PRIORITY_ERROR, "Print request refused: the printer '%s' holds a double quote", printer.GetString());
    return FALSE;
  }
  CString file;
  // Variables are expanded before the check, so LocalFile judges the path that will really be
  // used.
  if (!LocalFile(ExpandEnvVars(Item(clientData, 1), FALSE), file)) return FALSE;
  // Direct and DDE prints go to the worker. The rest run here and hold the caller, including the
  // wait after a preview. The specific reader is not queued for DDE, because PrintWithReader does
  // not use DDE with it.
  if (direct || (dde && resolved.reader != CLIENT_READER_SPECIFIC)) {
    return Enqueue(file, printer, resolved, direct, readerDelay);
  }
  return m_printer.PrintWithReader(FALSE, resolved.preview, resolved.action, resolved.reader, resolved.wait,
                                   readerDelay, file, printer);
}

BOOL CPrintRequests::ResolveOptions(int printOptions, const CString& printData, const CStringArray& clientData,
                                    BOOL previewDelayGiven, TOptions& options) const {
  WORD language = m_context.GetLanguage();
  CStringArray items = Split(printData, '>');
  // Print options 0 and 2 carry the values themselves: the print data "2>1" means action 2 with
  // preview 1, and the reader is the first item of the client data. Print option 1 instead names a
  // source: 0 for the module's settings, 1 for the client's.
  if (printOptions != 1) {
    options.action = Number(Item(items, 0));
    options.preview = Number(Item(items, 1));
    options.reader = Number(Item(clientData, 0));
    m_context.Log(PRIORITY_INFO, "%s",
                  CClientMessages::FormatMessageNoLevel(language, printOptions == 0 ? 93 : 94,
                                                        ActionName(options.action).GetString(), options.preview,
                                                        options.reader));
    return TRUE;
  }
  int printConfig = Number(printData);
  if (printConfig == 0) {
    GetModuleIniPrintOptions(options.preview, options.action, options.reader, options.wait);
    m_context.Log(PRIORITY_INFO, "%s",
                  CClientMessages::FormatMessageNoLevel(language, 95, ActionName(options.action).GetString(),
                                                        options.preview, options.reader, options.wait));
    return TRUE;
  }
  if (printConfig != 1) {
    m_context.Log(PRIORITY_ERROR, "%s", CClientMessages::FormatMessageNoLevel(language, 91, printConfig));
    return FALSE;
  }
  options.preview = RegGetHKCUTrovanelClientPreview();
  options.action = RegGetHKCUTrovanelClientPrintingMode();
  // A reader set for the whole machine wins; the user's own setting counts only when that query
  // finds none.
  if (!RegQueryHKLMTrovanelClientReader(options.reader)) options.reader = RegGetHKCUTrovanelClientReader();
  // A wait sent with the request has already been stored and takes precedence over the setting.
  if (!previewDelayGiven) options.wait = RegGetHKCUTrovanelClientWait();
  m_context.Log(PRIORITY_INFO, "%s",
                CClientMessages::FormatMessageNoLevel(language, 96, ActionName(options.action).GetString(),
                                                      options.preview, options.reader, options.wait));
  return TRUE;
}

BOOL CPrintRequests::Enqueue(const CString& file, const CString& printer, const TOptions& options, BOOL direct,
                             int readerDelay) {
  CPrintDatas::CPrintData request;
  // The wait has no place in the record, and the worker prints with 0. TRUE from Enqueue means
  // queued, not printed.
  if (!request.Set(file, printer, options.preview, options.action, options.reader, direct, readerDelay)) {
    m_context.Log(PRIORITY_ERROR, "Print request refused: the path (%d characters, at most %d) or the printer (%d, at "
                  "most %d) does not fit the print queue", file.GetLength(), PRINT_DATA_PATH_MAX,
                  printer.GetLength(), PRINT_DATA_PRINTER_MAX);
    return FALSE;
  }
  if (!m_queue.Append(request)) {
    m_context.Log(PRIORITY_ERROR, "Print request refused: the print queue is full (%u requests)",
                  static_cast<UINT>(CPrintDatas::kMaxRequests));
    return FALSE;
  }
  return TRUE;
}

void CPrintRequests::Start() {
  if (m_worker.joinable()) return;
  // The defaults and m_stop are set before the thread exists, so the worker sees them without a
  // lock.
  GetModuleIniPrintOptions(m_defaults.preview, m_defaults.action, m_defaults.reader, m_defaults.wait);
  m_stop = false;
  m_worker = std::thread(&CPrintRequests::PrintRequestsThread, this);
}

void CPrintRequests::Stop() {
  if (!m_worker.joinable()) return;
  {
    // Setting the flag under the lock keeps the worker from missing the wake-up between testing
    // m_stop and starting to wait.
    std::lock_guard<std::mutex> hold(m_stopLock);
    m_stop = true;
  }
  m_wake.notify_all();
  // Returns only when the worker has printed or logged what was queued, so a stop can take a
  // while.
  m_worker.join();
}

void CPrintRequests::PrintRequestsThread() {
  std::unique_lock<std::mutex> hold(m_stopLock);
  while (!m_stop) {
    // The lock is released while printing; otherwise Stop could not set its flag until the print
    // was over.
    hold.unlock();
    CPrintDatas::CPrintData request;
    if (m_queue.TakeFirst(request)) PrintRequest(request);
    hold.lock();
    m_wake.wait_for(hold, std::chrono::milliseconds(kWorkerPassMs), [this] { return m_stop; });
  }
  hold.unlock();
  PrintReceivedRequests();
}

void CPrintRequests::PrintRequest(const CPrintDatas::CPrintData& request) {
  m_context.Log(PRIORITY_INFO, "---------------------------------------");
  m_context.Log(PRIORITY_INFO, "New printing request %s...",
                request.m_direct ? "using direct printing" : "using selected reader to print");
  // A copy, because PrintWithReader may change the file name while the record stays constant. The
  // results of both calls are not used: the host's call returned when the request was queued.
  CString file = request.m_path;
  if (request.m_direct) {
    m_printer.PrintDirect(request.m_action, file, request.m_printer);
  } else {
    m_printer.PrintWithReader(TRUE, request.m_preview, request.m_action, request.m_reader, 0, request.m_readerDelay,
                              file, request.m_printer);
  }
}

// At the stop (the session's end) the requests the host sent are printed before the module may go, for
// a bounded time; each one still queued then is named in the log.
void CPrintRequests::PrintReceivedRequests() {
  ULONGLONG end = GetTickCount64() + kStopPrintMs;
  CPrintDatas::CPrintData request;
  while (m_queue.TakeFirst(request)) {
    // The time is checked before each request, not during one: a print begun after 19 seconds
    // still runs to its end, and those after the 20 seconds are only logged.
    if (GetTickCount64() < end) {
      PrintRequest(request);
    } else {
      m_context.Log(PRIORITY_ERROR, "Print request for '%s' not printed: the session ended", request.m_path);
    }
  }
}
