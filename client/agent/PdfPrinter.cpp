/*
 * Carries out one print request on a PDF file along one of two paths. PrintDirect picks a printer
 * and copies the file's bytes into a spooler job. PrintWithReader settles the printer name and the
 * reader first, then saves or copies the file if asked, then previews it, and last prints it by a
 * started command or by DDE, or hands it to the mail program; later steps use the file name that
 * the earlier ones left. PrintCommand decides which command line suits the reader and the action,
 * and an empty argument vector from it means that there is no process to start.
 */
#include "client/agent/PdfPrinter.h"

#include "client/agent/ClientCommon.h"
#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "client/agent/PrinterNameFilter.h"
#include "commonlibcpp/base/AcrobatDde.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PrinterJob.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/base/TextUtils.h"
#include "platform/Handle.h"
#include "platform/WinError.h"
#include "platform/Process.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/ProgramLookup.h"

namespace {

// The file reaches the spooler in blocks of 4096 bytes, each with its Debug line; the spooler gathers
// such writes into large ones of its own.
const UINT kBlockSize = 4096;
// These only name the show mode in the log line of the print command; Start takes no such value.
const int kShowNormal = 1, kShowMinimized = 2;

// Placeholders of the command templates: the reader, the file, the printer.
const char* const kReader = "\x01R";
const char* const kFile = "\x01F";
const char* const kPrinter = "\x01P";

// The arguments in their order, the program first. Build turns each entry into exactly one
// argument.
struct TCommandTemplate {
  std::vector<const char*> args;
};
const TCommandTemplate kOpen = {{kReader, kFile}};
// Against kPrintDialog this adds "/h"; PrintCommand uses it for action 1 with a reader that is not
// foxit.
const TCommandTemplate kPrintSilent = {{kReader, "/p", "/h", kFile}};
const TCommandTemplate kPrintDialog = {{kReader, "/p", kFile}};
const TCommandTemplate kPrintTo = {{kReader, "/t", kFile, kPrinter}};
// The longer form of kPrintTo, for readers that PrintCommand does not count as modern.
const TCommandTemplate kPrintToDriver = {{kReader, "/t", kFile, kPrinter, "Driver", "LPT1"}};

// The reader, the file and the printer stand in double quotes in the text, as in the Windows command lines.
TPrintCommand Build(const TCommandTemplate& command, const CString& reader, const CString& file,
                    const CString& printer) {
  TPrintCommand built;
  for (const char* arg : command.args) {
    // The placeholders are recognised by address, not by their characters, so a template must name
    // the constants themselves; an equal literal written out in a template could go through as
    // plain text.
    bool placeholder = arg == kReader || arg == kFile || arg == kPrinter;
    CString value = arg == kReader ? reader : arg == kFile ? file : arg == kPrinter ? printer : CString(arg);
    // The argument goes in without quotes, so a blank in a file name cannot split it. With
    // kPrintTo, the file "/w/a b.pdf" stays the third of four arguments, while the text shows it
    // in quotes.
    built.argv.push_back(value);
    if (!built.text.IsEmpty()) built.text += " ";
    built.text += placeholder ? "\"" + value + "\"" : value;
  }
  return built;
}

// Through CUPS, for a viewer that takes no switches; CUPS's default queue when no printer is named.
// The text quotes the arguments that hold a blank.
TPrintCommand Lp(const CString& printer, const CString& file) {
  TPrintCommand lp{{"lp"}, {}};
  if (!printer.IsEmpty()) lp.argv.insert(lp.argv.end(), {"-d", printer});
  // The "--" ends the options of lp, so a file name that starts with a dash is still taken as a
  // file. Printer "Office 2" and file /w/a.pdf give the text: lp -d "Office 2" -- /w/a.pdf.
  lp.argv.insert(lp.argv.end(), {"--", file});
  for (const CString& arg : lp.argv) {
    if (!lp.text.IsEmpty()) lp.text += " ";
    lp.text += arg.Find(' ') >= 0 || arg.IsEmpty() ? "\"" + arg + "\"" : arg;
  }
  return lp;
}

// The ".pdf" class of the store names a reader.
BOOL PdfClassInStore() {
  CRegistry pdf(HKEY_CLASSES_ROOT, ".pdf", nullptr, KEY_READ);
  CString className;
  return pdf.Open() && pdf.QueryValue("", className) && !className.IsEmpty();
}

}  // namespace

CPdfPrinter::CPdfPrinter(CClientContext& context) : m_context(context), m_windows(context), m_files(context) {}

CString CPdfPrinter::ActionName(int action) const {
  return CTrovanelCommon::GetPrintModeText(m_context.GetLanguage(), action);
}

BOOL CPdfPrinter::OpenWorkFile(CFile& file, LPCTSTR path) const {
  CString relative;
  const CWorkFolder& folder = m_context.GetWorkFolder();
  if (!folder.Locate(path, relative)) {
    // Locate's refusal gets an error code here because PrintDirect reports a failed opening
    // through GetLastErrorText.
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return folder.OpenFile(file, relative, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
}

// Action 1 takes the default printer, 2 asks the user, 5 takes the printer that matches the filter
// or, without a filter, the one from the settings; other actions are refused. The file is opened
// before the printer, so a file that does not open leaves no job behind.
BOOL CPdfPrinter::PrintDirect(int action, LPCTSTR path, LPCTSTR printerFilter) {
  WORD language = m_context.GetLanguage();
  CString printer;
  if (action == 1) {
    printer = CTrovanelCommon::GetDefaultPrinter();
  } else if (action == 2) {
    if (!ChoosePrinter(printer)) return FALSE;
  } else if (action == 5) {
    printer = *printerFilter ? CPrinterNameFilter(m_context).MatchPrinterName(printerFilter)
                             : RegGetHKCUTrovanelClientPrinterTo();
  } else {
    m_context.ShowMessage(CClientMessages::FormatMessageNoLevel(language, 74, ActionName(action).GetString()));
    return FALSE;
  }
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 127, printer.GetString()));
  CFile file;
  if (!OpenWorkFile(file, path)) {
    m_context.ShowMessage(CClientMessages::FormatMessageNoLevel(language, 37, path, GetLastErrorText()));
    return FALSE;
  }
  CPrinterJob job;
  if (!job.OpenPrinter(printer, nullptr)) {
    m_context.ShowMessage(CClientMessages::FormatMessageNoLevel(language, 130, printer.GetString(), GetLastErrorText()));
    return FALSE;
  }
  if (!job.StartDocPrinter("TrovanelClient", nullptr, "RAW")) {
    m_context.Log(PRIORITY_ERROR, "Unable to StartDocPrinter (%s)", job.GetLastErrorText().GetString());
    return FALSE;
  }
  m_context.Log(PRIORITY_DEBUG, "StartDocPrinter [datatype:%s] OK", "RAW");
  DWORD total = 0;
  BOOL wrote = SendFile(file, job, total);
  // A job the spooler did not take whole is no finished print: one that missed a block is dropped
  // (closed without EndDocPrinter) rather than printed with a gap.
  BOOL ended = wrote && job.EndDocPrinter();
  if (ended) {
    m_context.Log(PRIORITY_DEBUG, "EndDocPrinter OK");
  } else if (wrote) {
    m_context.Log(PRIORITY_ERROR, "Unable to EndDocPrinter (%s)", job.GetLastErrorText().GetString());
  }
  // The printer is closed after a failed job too, and a failure to close is only logged: the
  // result depends on whether the job was ended.
  if (job.ClosePrinter()) {
    m_context.Log(PRIORITY_DEBUG, "ClosePrinter OK");
  } else {
    m_context.Log(PRIORITY_ERROR, "Unable to ClosePrinter (%s)", job.GetLastErrorText().GetString());
  }
  if (!ended) return FALSE;
  // An empty file passes SendFile without a single block, so the job ends with a total of 0. That
  // case gets its own log line and still returns TRUE.
  if (total > 0) {
    m_context.Log(PRIORITY_INFO, "%s",
                  CClientMessages::FormatMessageNoLevel(language, 128, printer.GetString(), static_cast<UINT>(total)));
  } else {
    m_context.Log(PRIORITY_INFO, "Error while printing on '%s' (total written:%d)", printer.GetString(),
                  static_cast<int>(total));
  }
  return TRUE;
}

BOOL CPdfPrinter::SendFile(CFile& file, CPrinterJob& job, DWORD& total) const {
  std::vector<BYTE> block(kBlockSize);
  // The last block may be shorter: a file of 10000 bytes goes out as 4096, 4096 and 1808. Only the
  // bytes read are passed on, since the rest of the buffer still holds the block before.
  for (UINT read; (read = file.Read(block.data(), kBlockSize)) > 0;) {
    DWORD written = 0;
    if (!job.WritePrinter(block.data(), read, &written)) {
      m_context.Log(PRIORITY_ERROR, "Unable to WritePrinter (%s)", job.GetLastErrorText().GetString());
      return FALSE;
    }
    m_context.Log(PRIORITY_DEBUG, "WritePrinter returns OK (written:%d)", static_cast<int>(written));
    total += written;
  }
  return TRUE;
}

BOOL CPdfPrinter::ChoosePrinter(CString& printer) const {
  // The callback may be unset; that counts as a cancelled choice.
  if (m_context.choosePrinter && m_context.choosePrinter(printer)) return TRUE;
  m_context.Log(PRIORITY_INFO, "Choose printer cancelled by user.");
  return FALSE;
}

// Fills found for the later steps. It must get the reader number of the request, because the path
// lookup and inStore both depend on it.
BOOL CPdfPrinter::FindReader(int reader, TReader& found) const {
  WORD language = m_context.GetLanguage();
  CString error;
  BOOL ok = CClientCommon::GetReaderPath(language, reader, found.path, error);
  // The specific reader counts as taking the switches whatever the store holds; other readers need
  // the ".pdf" class.
  found.inStore = reader == CLIENT_READER_SPECIFIC || PdfClassInStore();
  // The desktop's opener stands in only when the lookup itself succeeded but gave no path, and
  // only for the registered reader.
  if (ok && found.path.IsEmpty() && reader == CLIENT_READER_REGISTERED) {
    found.path = CProgramLookup::FindProgram("xdg-open");
  }
  if (!ok || found.path.IsEmpty()) {
    m_context.Log(PRIORITY_ERROR, "%s", CClientMessages::FormatMessageNoLevel(language, 102, reader));
    m_context.Log(PRIORITY_ERROR, "%s", error.GetString());
    return FALSE;
  }
  // Both names are searched in the whole path without regard to case, so a folder name can set the
  // flag as well.
  found.foxit = FindStringNoCase(found.path, "Foxit") != nullptr;
  found.acroRd32 = FindStringNoCase(found.path, "AcroRd32.exe") != nullptr;
  return TRUE;
}

BOOL CPdfPrinter::ReaderIsVersion10(const CString& path) const {
  DWORD fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
  if (!CTrovanelCommon::GetFileVersion(path, fileMS, fileLS, productMS, productLS)) {
    m_context.Log(PRIORITY_ERROR, "Unable to determine AcroRead version '%s' (%s)", path.GetString(),
                  GetLastErrorText());
    return FALSE;
  }
  // The major version is in the upper 16 bits of fileMS, of which the low byte is compared:
  // 0x000A0001 gives 10 and passes, 0x00090005 gives 9 and does not. An unreadable version has
  // returned FALSE above, which leads PrintCommand to the longer kPrintToDriver.
  return ((fileMS >> 16) & 0xFF) >= 10;
}

BOOL CPdfPrinter::PrintCommand(int reader, int action, BOOL dde, const TReader& found, const CString& file,
                               const CString& printer, TPrintCommand& command) const {
  // Starting from an empty command matters: the branches that have nothing to start return TRUE
  // and leave it so.
  command = TPrintCommand();
  if (reader == CLIENT_READER_SPECIFIC) {
    // The specific reader is given no print switches: action 1 just opens the file in it, and
    // actions 2 and 5 end in a warning.
    if (action == 1) command = Build(kOpen, found.path, file, printer);
    if (action == 2 || action == 5) {
      WORD language = m_context.GetLanguage();
      m_context.Log(PRIORITY_WARN, "%s",
                    CClientMessages::FormatMessageNoLevel(language, 114,
                                                          CTrovanelCommon::GetReaderName(language, reader).GetString(),
                                                          ActionName(action).GetString()));
    }
    return TRUE;
  }
  CString chosen = printer;
  // The user is asked here only when the command itself must name the printer: "/t" for a foxit
  // reader, or "-d" for lp. Other store readers get kPrintDialog without a printer, and with dde
  // the lp command would not be started, so no question is needed.
  if (action == 2 && (found.foxit || (!found.inStore && !dde))) {
    m_context.Log(PRIORITY_INFO, "Requesting user to choose his printer...");
    if (!ChoosePrinter(chosen)) return FALSE;
    // PrintWithReader has checked only the printer it passed in, so a name chosen here needs the
    // same test; a quote within it would end the quoted name early in the command text.
    if (chosen.Find('"') >= 0) {
      m_context.Log(PRIORITY_ERROR, "Printer '%s' refused: its name holds a double quote", chosen.GetString());
      return FALSE;
    }
  }
  // Actions such as 0, 3 and 4 have no print command.
  if (action != 1 && action != 2 && action != 5) return TRUE;
  if (!found.inStore) {
    command = Lp(action == 1 ? CTrovanelCommon::GetDefaultPrinter() : chosen, file);
  } else if (action == 1) {
    command = Build(found.foxit ? kPrintDialog : kPrintSilent, found.path, file, chosen);
  } else if (action == 2) {
    command = Build(found.foxit ? kPrintTo : kPrintDialog, found.path, file, chosen);
  } else {
    // The version is read only for an acroRd32 reader that is not foxit, as the conditions stop at
    // the first answer.
    BOOL modern = found.foxit || (found.acroRd32 && ReaderIsVersion10(found.path));
    command = Build(modern ? kPrintTo : kPrintToDriver, found.path, file, chosen);
  }
  return TRUE;
}

void CPdfPrinter::RunDde(int action, BOOL preview, const CString& readerPath, const CString& file,
                         const CString& printer) const {
  // Without a preview only the three print actions have work here. With one, action 0 opens the
  // document, while actions 3 and 4 get no further than the log line.
  if (action != 1 && action != 2 && action != 5 && !preview) return;
  m_context.Log(PRIORITY_INFO, "DDE Printing AcrobatPath:'%s'...", readerPath.GetString());
  CAcrobatDde dde;
  BOOL ok = TRUE;
  // Each text holds one %s for the DDE error and stands ready for the single Log call at the end;
  // this first one serves action 0.
  const char* failure = "DDEPrint Preview error: %s";
  if (action == 1) {
    ok = dde.AcrobatPrintDocumentSilent(readerPath, file, preview);
    failure = "DDEPrint PrintDefault error: %s";
  } else if (action == 2) {
    ok = dde.AcrobatPrintDocument(readerPath, file, preview);
    failure = "DDEPrint PrintChoose error: %s";
  } else if (action == 5) {
    ok = dde.AcrobatPrintDocumentTo(readerPath, file, preview, printer);
    failure = "DDEPrint PrintTo error: %s";
  } else if (action == 0) {
    ok = dde.AcrobatOpenDocument(readerPath, file);
  }
  if (!ok) m_context.Log(PRIORITY_ERROR, failure, dde.GetLastErrorString().GetString());
}

// TRUE means that the process was started, not that it printed: the handle is closed at once and
// nobody waits for the exit. The failure message must take the command text and the error text, as
// 100 (preview) and 101 (print) do.
BOOL CPdfPrinter::Start(const TPrintCommand& command, UINT failureMessage) const {
  HANDLE process = StartProcess(command.argv, GetEnvVar("TEMP"));
  if (!process) {
    m_context.Log(PRIORITY_ERROR, "%s",
                  CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), failureMessage,
                                                        command.text.GetString(), GetLastErrorText()));
    return FALSE;
  }
  CloseHandle(process);
  return TRUE;
}

// The file is both input and output: actions 3 and 4 may put another name into it, which the
// caller then sees.
BOOL CPdfPrinter::PrintWithReader(BOOL dde, int preview, int action, int reader, int wait, int readerDelay,
                                  CString& file, LPCTSTR printerFilter) {
  WORD language = m_context.GetLanguage();
  // The setting can only switch DDE on; it does not take back a request for it.
  if (RegGetHKCUTrovanelClientForceDDEPrint()) dde = TRUE;
  CString printer = *printerFilter ? CPrinterNameFilter(m_context).MatchPrinterName(printerFilter)
                                   : RegGetHKCUTrovanelClientPrinterTo();
  // The printer name is worked out whatever the action is, so a double quote in the saved name
  // refuses even a request that would not use it.
  if (printer.Find('"') >= 0) {
    m_context.Log(PRIORITY_ERROR, "Printer '%s' refused: its name holds a double quote", printer.GetString());
    return FALSE;
  }
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 85, dde ? "(DDEPrint)" : "",
                                                                          file.GetString()));
  m_context.Log(PRIORITY_INFO, "%s",
                CClientMessages::FormatMessageNoLevel(language, 87,
                                                      CTrovanelCommon::GetPreviewModeText(language, preview).GetString()));
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 88, ActionName(action).GetString()));
  if (action == 5) m_context.Log(PRIORITY_INFO, "%s '%s'", ActionName(5).GetString(), printer.GetString());
  m_context.Log(PRIORITY_INFO, "Getting reader path for '%s'...",
                CTrovanelCommon::GetReaderName(language, reader).GetString());
  TReader found;
  // The reader is needed for each action, so without one a save or a mail ends here as well.
  if (!FindReader(reader, found)) return FALSE;
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 83, found.path.GetString()));
  m_context.Log(PRIORITY_DEBUG, "%s",
                CClientMessages::FormatMessageNoLevel(language, 89, ActionName(action).GetString(), preview, wait, reader,
                                                      found.path.GetString(), file.GetString()));
  if (action == 3) {
    CString folder = ExpandEnvVars(RegGetHKCUTrovanelClientSaveAsDir(), FALSE);
    m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 86, folder.GetString()));
    CString chosen;
    // A save that did not succeed leaves the received file in place, and a preview then shows that
    // one.
    if (m_files.SaveFileAs(folder, file, chosen)) file = chosen;
  } else if (action == 4) {
    // The same variable is source and result, so the preview and the mail below use the name found
    // in it afterwards.
    m_files.AskDocumentNameAndCopy(file, file);
  }
  // A specific reader known by its path is treated as the registered one from here on, which gives
  // it previews, print switches and DDE. This has to follow FindReader, which looked up the path
  // and set inStore by the original number.
  if (reader == CLIENT_READER_SPECIFIC && (found.foxit || found.acroRd32)) {
    m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 84, found.path.GetString()));
    reader = CLIENT_READER_REGISTERED;
  }
  BOOL useDde = dde && reader != CLIENT_READER_SPECIFIC;
  BOOL previewStarted = FALSE;
  if (preview && reader == CLIENT_READER_SPECIFIC) {
    m_context.Log(PRIORITY_WARN, "%s",
                  CClientMessages::FormatMessageNoLevel(language, 114,
                                                        CTrovanelCommon::GetReaderName(language, reader).GetString(),
                                                        CTrovanelCommon::GetPreviewModeText(language, preview).GetString()));
  } else if (preview && !useDde) {
    // With DDE the preview is left to RunDde; here it is a process of its own, and if it does not
    // start the print is not tried.
    TPrintCommand command = Build(kOpen, found.path, file, printer);
    m_context.Log(PRIORITY_INFO, "Preview:'%s'", command.text.GetString());
    if (!Start(command, 100)) return FALSE;
    previewStarted = TRUE;
    if (readerDelay) m_windows.ShowReaderWindow("preview", readerDelay, FALSE);
    m_context.Log(PRIORITY_DEBUG, "Preview timeout:%d", wait);
    // Holds the calling thread for the wait, in milliseconds, before the print command follows the
    // preview.
    Sleep(static_cast<DWORD>(wait));
  }
  TPrintCommand command;
  // A cancelled printer choice ends the request with TRUE, like a print that was started.
  if (!PrintCommand(reader, action, useDde, found, file, printer, command)) return TRUE;
  if (useDde) {
    RunDde(action, preview, found.path, file, printer);
    if (readerDelay) m_windows.ShowReaderWindow("dde", readerDelay, action != 2 && !preview);
  }
  if (action == 4) {
    m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 109, file.GetString()));
    m_files.SendFileByMail(file);
    return TRUE;
  }
  // With DDE the command may be filled although RunDde has already done the work; starting it too
  // would print a second time.
  if (action == 3 || useDde || command.argv.empty()) return TRUE;
  int show = action == 1 || action == 5 ? kShowMinimized : kShowNormal;
  m_context.Log(PRIORITY_INFO, "Print:'%s' TempoWaitForARWindow=%u ShowWindow=%s", command.text.GetString(),
                static_cast<UINT>(readerDelay), CReaderWindow::GetShowWindowName(show).GetString());
  if (!Start(command, 101)) return FALSE;
  // The preview has already dealt with the reader's window, so it is not handled twice.
  if (readerDelay && !previewStarted) m_windows.ShowReaderWindow("print", readerDelay, action != 2);
  return TRUE;
}
