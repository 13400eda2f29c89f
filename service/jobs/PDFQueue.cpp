/*
 * Keeps PDF print jobs as '*'-separated texts in a queue mirrored to disk, and prints them one
 * after another on a single thread. AddJob writes the list before it returns; PrintPDFThread
 * alternates due purges with PrintNextJob, which moves the head of the queue into m_current,
 * checks it and hands it to one of three ways of printing. m_lock guards the queue, m_current and
 * the list file but is not held during a print, so jobs can arrive meanwhile. A job leaves the
 * list only after its attempt, or when SavePDFJobs leaves the current one out.
 */
#include "service/jobs/PDFQueue.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/FileText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/PrinterJob.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/Handle.h"
#include "platform/Process.h"
#include "platform/Spooler.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/ToolLocations.h"
#include "service/jobs/JobsLog.h"

namespace {

constexpr const char* kJobListName = "Trovanel-pdf-jobs.dat";
constexpr const char* kCommandFileName = "__TrovanelCommandFile.cmd";
// Seconds from the thread's start to the first purge; later purges follow the configured interval.
constexpr int kFirstPurgeSeconds = 5;
// The reader setting that makes GetDefaultReaderPath look up the registered reader.
constexpr int kRegisteredReader = 89;

CLogger* Log() { return CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc"); }

#define PDF_LOG(priority, ...) LOG_IF_ENABLED(Log(), priority, __VA_ARGS__)

// Returns at least one field, so callers may read element 0 unchecked: an empty text gives one
// empty field, and "a.pdf*Office*2*ann" gives four. Empty fields are kept, since dropping one
// would move the later fields to the wrong position.
std::vector<CString> SplitFields(const CString& entry) {
  std::vector<CString> fields;
  std::string text = entry.GetString();
  for (size_t at = 0;;) {
    size_t star = text.find('*', at);
    fields.emplace_back(text.substr(at, star == std::string::npos ? std::string::npos : star - at).c_str());
    if (star == std::string::npos) return fields;
    at = star + 1;
  }
}

// Resolves links and ".." to an absolute path. The result is empty when the path does not exist or
// cannot be resolved, and IsInWorkFolder refuses an empty result.
CString RealPath(const CString& path) {
  char resolved[PATH_MAX];
  return realpath(path.GetString(), resolved) ? CString(resolved) : CString();
}

CString BaseName(const CString& path) {
  int slash = path.ReverseFind('/');
  return slash < 0 ? path : path.Mid(slash + 1);
}

// Every empty quoted pair of the setting goes before the split, as in the Windows form ("""%2" is "%2");
// then "%1" and "%2" take the file and the printer inside one argument, "%3" to "%9" nothing, and an
// argument that held only placeholders without value is left out (the Windows form's emptied pair).
std::vector<CString> ExpandCommand(const CString& commandLine, const CString& file, const CString& printer) {
  std::vector<CString> argv;
  CString setting = commandLine;
  setting.Replace("\"\"", "");
  // Splitting comes before the replacing, so a space in a file or printer name cannot break an
  // argument in two. With the file "/w/my doc.pdf", the setting viewer /p "%1" %3 gives three
  // arguments: viewer, /p and /w/my doc.pdf.
  for (CString argument : CommandLineToArgv(setting)) {
    // Noted before the replacements, because afterwards an emptied placeholder looks the same as
    // an argument that was empty from the start.
    BOOL hadPlaceholder = argument.Find('%') >= 0;
    argument.Replace("%1", file);
    argument.Replace("%2", printer);
    for (char digit = '3'; digit <= '9'; ++digit) argument.Replace(FormatString("%%%c", digit), "");
    if (!argument.IsEmpty() || !hadPlaceholder) argv.push_back(argument);
  }
  return argv;
}

// For log lines only: quotes inside an argument are not escaped, and the programs are started from
// the argument vector, not from this text.
CString ArgvText(const std::vector<CString>& argv) {
  CString text;
  for (const CString& argument : argv) text += (text.IsEmpty() ? "" : " ") + ("\"" + argument + "\"");
  return text;
}

// The port of a printer the spooler knows; FALSE for any other name.
BOOL GetPrinterPort(const CString& printer, CString& port) {
  HANDLE handle = nullptr;
  if (!OpenPrinter(printer, &handle, nullptr)) return FALSE;
  DWORD needed = 0;
  // The first call passes no buffer and only asks for the size needed; the second one fills a
  // buffer of that size.
  GetPrinter(handle, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  BOOL known = needed > 0 && GetPrinter(handle, 2, buffer.data(), needed, &needed);
  if (known) {
    const PRINTER_INFO_2* info = reinterpret_cast<const PRINTER_INFO_2*>(buffer.data());
    // pPortName is a pointer inside the record, so the text is taken into the caller's string
    // while the buffer still exists.
    port = info->pPortName ? info->pPortName : "";
  }
  ClosePrinter(handle);
  return known;
}

// A single write may take only part of the data, so the loop goes on from where it stopped: of 10
// bytes with 6 taken, the next call offers the last 4. A result of zero or less counts as failure,
// and the file may then hold a partial text.
BOOL WriteAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    ssize_t written = write(fd, bytes.data() + at, bytes.size() - at);
    if (written <= 0) return FALSE;
    at += static_cast<size_t>(written);
  }
  return TRUE;
}

std::string ReadWholeFile(const CString& path) {
  std::ifstream file(path.GetString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A folder that only this account can write (its owner, no group or other write).
BOOL IsPrivateFolder(const CString& folder) {
  struct stat info{};
  // lstat does not follow a link, so a symbolic link fails the S_ISDIR test even when it points to
  // a suitable folder.
  return lstat(folder.GetString(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

CPDFQueue::CPDFQueue(const CString& workFolder, WORD language) : m_workFolder(workFolder), m_language(language) {}

CString CPDFQueue::GetJobListPath() const { return m_workFolder + "/" + kJobListName; }

BOOL CPDFQueue::AddJob(const PDFJobEntry& entry, UINT connection) {
  // The list holds one job a line, so a line end inside a job would read back as two jobs. The
  // size comparison finds a NUL: the std::string made from the C text stops at the first one,
  // while GetLength counts the whole text, so "a", NUL, "b" gives 1 against 3.
  if (entry.Find('\r') >= 0 || entry.Find('\n') >= 0 ||
      std::string(entry.GetString()).size() != static_cast<size_t>(entry.GetLength())) {
    PDF_LOG(PRIORITY_ERROR, "[%u] PrintPDF : Refusing job [%s]: a field holds a line end or a NUL", connection,
            entry.GetString());
    return FALSE;
  }
  // A list left by the previous run is taken in first, so that writing this one never replaces it.
  RestorePDFJobs();
  // Taken only after RestorePDFJobs, which locks the same non-recursive mutex itself; holding it
  // across that call would deadlock.
  std::lock_guard<std::mutex> hold(m_lock);
  m_queue.Push(entry);
  WriteJobList();
  return TRUE;
}

// Counts the waiting jobs only; the one being printed has already moved to m_current. It takes
// m_lock, so it must not be called with the lock held.
INT_PTR CPDFQueue::GetCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_queue.GetCount();
}

void CPDFQueue::PrintPDFThread(UINT connection, HANDLE stopEvent) {
  time_t nextPurge = time(nullptr) + kFirstPurgeSeconds;
  PDF_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(m_language, 89, connection));
  // Published before the first job, so that RunAndWait can notice the stop while it waits for a
  // print command.
  m_stopEvent = stopEvent;
  // The 10 ms wait both paces the polling of the queue and checks for the stop. Each pass takes at
  // most one job, so a stop is seen between two jobs and the rest of the queue stays in the list
  // file.
  while (WaitForSingleObject(stopEvent, 10) != WAIT_OBJECT_0) {
    if (time(nullptr) >= nextPurge) {
      PDF_LOG(PRIORITY_DEBUG, "[%u] PrintPDF : checking for PDF files to purge...", connection);
      PurgeOldPDFFiles(connection);
      nextPurge = time(nullptr) + static_cast<time_t>(RegGetTrovanelSvcCheckPDFFilesToRemoveInterval());
      PDF_LOG(PRIORITY_DEBUG, "[%u] PrintPDF : next purge : %s", connection, LocalTimeText(nextPurge).GetString());
    }
    PrintNextJob(connection);
  }
  PDF_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(m_language, 90, connection));
}

// Works in three steps: take the job under the lock, check and print it without the lock, then
// strike it from the list under the lock. A job refused by CheckJob is struck off as well, so it
// is not tried again.
BOOL CPDFQueue::PrintNextJob(UINT connection) {
  CString entry;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_queue.HasItems()) return FALSE;
    PDF_LOG(PRIORITY_INFO, "[%u] PrintPDF : Job(s) ready to be printed (%u job(s) in queue)", connection,
            static_cast<UINT>(m_queue.GetCount()));
    // Pop and the setting of m_current share one lock hold. An AddJob during the print rewrites
    // the list and still finds this job in m_current; between the two steps it would be in neither
    // place and would drop out of the file.
    entry = m_current = m_queue.Pop(0);
  }
  CString file, printer;
  UINT copies = 1;
  if (CheckJob(connection, entry, file, printer, copies)) {
    PrintPDFJob(connection, ++m_jobCounter, file, printer, copies);
    PDF_LOG(PRIORITY_INFO, "[%u] PrintPDF : Job printed (%u job(s) in queue)", connection,
            static_cast<UINT>(GetCount()));
  }
  // Leaves m_current and the list file as they are, so the interrupted job is still listed for the
  // next run. That run prints it from its first copy again.
  if (m_endedAtStop) return TRUE;
  std::lock_guard<std::mutex> hold(m_lock);
  m_current.Empty();
  WriteJobList();
  return TRUE;
}

// "a.pdf*Office*2*ann" gives 2 copies for ann; "a.pdf*Office" gives 1 copy and FALSE, as the user
// is missing. The outputs are filled in either case. A copies field that does not start with a
// number becomes 0, and fields after the fourth are ignored.
BOOL CPDFQueue::ParseJobText(const PDFJobEntry& entry, CString& file, CString& printer, UINT& copies, CString& user) {
  std::vector<CString> fields = SplitFields(entry);
  file = fields[0];
  printer = fields.size() >= 2 ? fields[1] : CString();
  copies = fields.size() >= 3 ? static_cast<UINT>(atoi(fields[2].GetString())) : 1;
  user = fields.size() > 3 ? fields[3] : CString();
  return !user.IsEmpty();
}

// The checks run from the text outwards: user present, file in the work folder, printer known. On
// success the caller gets the file with its environment variables expanded, and that is the path
// the printing methods use.
BOOL CPDFQueue::CheckJob(UINT connection, const CString& entry, CString& file, CString& printer, UINT& copies) {
  CString user;
  if (!ParseJobText(entry, file, printer, copies, user)) {
    PDF_LOG(PRIORITY_ERROR,
            "[%u] PrintPDF : Unable to print job [%s]. UserName is missing in query (maybe your TrovanelUSR is too old < 4.7)",
            connection, entry.GetString());
    return FALSE;
  }
  file = ExpandEnvVars(file, FALSE);
  if (!IsInWorkFolder(file)) {
    PDF_LOG(PRIORITY_ERROR, "[%u] PrintPDF : Unable to print job [%s]. '%s' is not a file of the work folder '%s'",
            connection, entry.GetString(), file.GetString(), m_workFolder.GetString());
    return FALSE;
  }
  CString port;
  if (!GetPrinterPort(printer, port)) {
    PDF_LOG(PRIORITY_ERROR, "[%u] PrintPDF : Unable to print job [%s]. Unknown printer '%s'", connection,
            entry.GetString(), printer.GetString());
    return FALSE;
  }
  return TRUE;
}

// A regular file whose real path lies below the real path of the work folder.
BOOL CPDFQueue::IsInWorkFolder(const CString& file) const {
  // Both sides are resolved first, so neither ".." nor a link can lead out of the folder. The
  // compared prefix includes the slash: for the folder "/w", the file "/w2/a.pdf" yields "/w2",
  // which differs from "/w/".
  CString folder = RealPath(m_workFolder), real = RealPath(file);
  struct stat info{};
  return !folder.IsEmpty() && !real.IsEmpty() && real.Left(folder.GetLength() + 1) == folder + "/" &&
         stat(real.GetString(), &info) == 0 && S_ISREG(info.st_mode);
}

// Tries the ways in order: configured command, registered reader, then the system's default. The
// settings are read for every job, so a change applies from the next job on.
void CPDFQueue::PrintPDFJob(UINT connection, UINT job, const CString& file, const CString& printer, UINT copies) {
  PDF_LOG(PRIORITY_INFO, "%s",
          CTrovanelCommon::FormatMessageNoLevel(m_language, 101, connection, file.GetString(), printer.GetString(), copies));
  CString commandLine = RegGetTrovanelSvcPDFReaderCommandLine();
  if (!commandLine.IsEmpty()) {
    PrintWithCommand(connection, job, file, printer, copies, commandLine);
  } else {
    CString reader = GetDefaultReaderPath();
    if (!reader.IsEmpty()) {
      PrintWithReader(connection, job, file, printer, copies, reader);
      // The reader has only been started at this point, not waited for, so the closing log line
      // below is left out.
      return;
    }
    PrintByDefault(connection, job, file, printer, copies);
  }
  PDF_LOG(PRIORITY_INFO, "%s",
          CTrovanelCommon::FormatMessageNoLevel(m_language, 104, connection, file.GetString(), printer.GetString()));
}

// The command has no placeholder for the number of copies, so it runs once per copy, each run
// waiting for the one before. The first failure gives up the remaining copies, and 0 copies run
// nothing.
void CPDFQueue::PrintWithCommand(UINT connection, UINT job, const CString& file, const CString& printer, UINT copies,
                                 const CString& commandLine) {
  PDF_LOG(PRIORITY_INFO, "[%u] {%u} Printing '%s' on '%s' with pdf reader (command line is '%s')", connection, job,
          file.GetString(), printer.GetString(), commandLine.GetString());
  std::vector<CString> argv = ExpandCommand(commandLine, file, printer);
  PDF_LOG(PRIORITY_INFO, "[%u] {%u} PDF reader command line: %s", connection, job, ArgvText(argv).GetString());
  for (UINT copy = 0; copy < copies; ++copy) {
    ULONGLONG started = GetTickCount64();
    // Marks the command as running for GetLastPrintingStartTime. Each way out of this copy must
    // set it back to 0, or an idle queue would look like a print that never ends.
    m_lastPrintingStart = time(nullptr);
    PDF_LOG(PRIORITY_INFO, "[%u] {%u} Executing PDF print command: '%s' (printing start time:%s)...", connection, job,
            ArgvText(argv).GetString(), LocalTimeText(m_lastPrintingStart).GetString());
    if (!RunAndWait(connection, job, argv)) {
      m_lastPrintingStart = 0;
      PDF_LOG(PRIORITY_ERROR, "[%u] Unable to execute [%s]", connection, ArgvText(argv).GetString());
      return;
    }
    DWORD testTimeOut = RegGetTrovanelSvcPrintPDFTestTimeOut();
    if (testTimeOut != 0) {
      PDF_LOG(PRIORITY_INFO, "[%u] {%u} PDF reader test timeout set, sleeping for %u seconds...", connection, job,
              testTimeOut);
      // The pause lies before the reset of m_lastPrintingStart, so a long test value looks like a
      // slow print command to whoever reads the start time.
      Sleep(testTimeOut * 1000);
    }
    PDF_LOG(PRIORITY_INFO, "[%u] {%u} Execution of pdf reader OK (%0.3lf s.) for '%s' !", connection, job,
            static_cast<double>(GetTickCount64() - started) / 1000.0, file.GetString());
    m_lastPrintingStart = 0;
  }
}

// Starts one process per copy without waiting for it: closing the handle does not end the reader.
// Copies may therefore run side by side, and neither their exit codes nor the service's stop are
// looked at here.
void CPDFQueue::PrintWithReader(UINT connection, UINT job, const CString& file, const CString& printer, UINT copies,
                                const CString& reader) {
  PDF_LOG(PRIORITY_INFO, "[%u] {%u} Printing '%s' with PDF reader [DDE:%u] (path is '%s')", connection, job,
          file.GetString(), 0u, reader.GetString());
  std::vector<CString> argv{reader, "/t", file, printer};
  CString temp = ExpandEnvVars("%TEMP%", FALSE);
  for (UINT copy = 0; copy < copies; ++copy) {
    PDF_LOG(PRIORITY_INFO, "[%u] {%u} Executing PDF print command: '%s'...", connection, job, ArgvText(argv).GetString());
    HANDLE process = StartProcess(argv, temp);
    if (!process) {
      PDF_LOG(PRIORITY_ERROR, "Unable to execute print command '%s' (%s)", ArgvText(argv).GetString(),
              GetLastErrorText());
      return;
    }
    CloseHandle(process);
  }
}

// Linux's own: `lp` for a CUPS queue (copies as its -n), a RAW spooler job of the file for any other port.
void CPDFQueue::PrintByDefault(UINT connection, UINT job, const CString& file, const CString& printer, UINT copies) {
  CString port;
  GetPrinterPort(printer, port);
  if (copies == 0) return;
  // A port "CUPS:office" is sent to the queue "office": the 5 characters of the prefix are cut
  // off. The "--" ends the options of lp, so a file name starting with a dash is not taken for
  // one.
  if (port.Left(5) == "CUPS:") {
    std::vector<CString> argv{"lp", "-d", port.Mid(5), "-n", FormatString("%u", copies), "-t", BaseName(file),
                              "--", file};
    PDF_LOG(PRIORITY_INFO, "[%u] {%u} Executing PDF print command: '%s'...", connection, job, ArgvText(argv).GetString());
    if (!RunAndWait(connection, job, argv)) PDF_LOG(PRIORITY_ERROR, "[%u] Unable to execute [%s]", connection, ArgvText(argv).GetString());
    return;
  }
  std::string bytes = ReadWholeFile(file);
  // The file is read once, and every copy becomes a spooler document of its own. The calls are
  // chained, so EndDocPrinter is reached only after a successful write; a failure skips the
  // remaining copies.
  for (UINT copy = 0; copy < copies; ++copy) {
    CPrinterJob spool;
    DWORD written = 0;
    if (!spool.OpenPrinter(printer, nullptr) || !spool.StartDocPrinter(BaseName(file), nullptr, "RAW") ||
        !spool.WritePrinter(bytes.data(), static_cast<DWORD>(bytes.size()), &written) || !spool.EndDocPrinter()) {
      PDF_LOG(PRIORITY_ERROR, "[%u] {%u} Unable to print '%s' on '%s' (%s)", connection, job, file.GetString(),
              printer.GetString(), spool.GetLastErrorText().GetString());
      return;
    }
    spool.ClosePrinter();
  }
}

// TRUE when the program ran to its end with exit code 0.
BOOL CPDFQueue::RunAndWait(UINT connection, UINT job, const std::vector<CString>& argv) {
  if (argv.empty()) return FALSE;
  DWORD pid = 0;
  HANDLE process = StartProcess(argv, nullptr, &pid);
  if (!process) return FALSE;
  HANDLE stopEvent = m_stopEvent;
  // Waits in slices of 50 ms so that the stop event is looked at between them; one endless wait on
  // the process would hold up the service's stop for as long as the command runs.
  while (WaitForSingleObject(process, 50) == WAIT_TIMEOUT) {
    if (stopEvent && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0) {
      PDF_LOG(PRIORITY_WARN, "[%u] {%u} '%s' still runs at the stop: it is ended", connection, job, argv[0].GetString());
      kill(static_cast<pid_t>(pid), SIGTERM);
      // Waits for the process to react to the signal. After that the loop's own wait finds it
      // ended, and its exit code is read as usual.
      WaitForSingleObject(process, INFINITE);
      m_endedAtStop = true;
    }
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process, &exitCode);
  CloseHandle(process);
  if (exitCode != 0) PDF_LOG(PRIORITY_WARN, "[%u] {%u} '%s' ended with exit code %u", connection, job, argv[0].GetString(), exitCode);
  return exitCode == 0;
}

// The files a purge must spare: the one being printed and those queued. They are expanded and
// resolved as in the job check, so that different spellings of one file compare equal.
std::vector<CString> CPDFQueue::ActiveFiles() {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<CString> files;
  if (!m_current.IsEmpty()) files.push_back(RealPath(ExpandEnvVars(SplitFields(m_current)[0], FALSE)));
  for (const CString& entry : m_queue) files.push_back(RealPath(ExpandEnvVars(SplitFields(entry)[0], FALSE)));
  return files;
}

void CPDFQueue::PurgeOldPDFFiles(UINT connection) {
  // The setting is in minutes. With 30 and a current time of 10000 the limit is 8200: a file last
  // changed at 8200 is deleted, one changed at 8201 stays.
  time_t limit = time(nullptr) - static_cast<time_t>(RegGetTrovanelSvcRemovePDFFilesOlderThan()) * 60;
  std::vector<CString> active = ActiveFiles();
  DIR* folder = opendir(m_workFolder);
  if (!folder) return;
  for (dirent* item; (item = readdir(folder)) != nullptr;) {
    std::string name = item->d_name;
    // The length test comes first because size() - 4 would wrap around for a shorter name. The
    // comparison is case-sensitive, so "A.PDF" is left alone.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pdf") != 0) continue;
    CString path = m_workFolder + "/" + name.c_str();
    struct stat info{};
    // lstat looks at the entry itself, so links are skipped along with folders, whatever they
    // point to.
    if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_mtime > limit) continue;
    if (std::find(active.begin(), active.end(), RealPath(path)) != active.end()) continue;
    PDF_LOG(PRIORITY_INFO, "[%u] PrintPDF : Deleting file '%s'. %s <= %s...", connection, path.GetString(),
            LocalTimeText(info.st_mtime).GetString(), LocalTimeText(limit).GetString());
    if (unlink(path) != 0) {
      PDF_LOG(PRIORITY_ERROR, "Unable to delete file '%s' (%s)", path.GetString(), GetLastErrorText());
    }
  }
  closedir(folder);
}

void CPDFQueue::SavePDFJobs() {
  std::lock_guard<std::mutex> hold(m_lock);
  // The job whose print command is stuck stays out: printed again after the restart, it would hang again.
  if (!m_queue.HasItems()) {
    PDF_LOG(PRIORITY_DEBUG, "%s", "No any PDF job to be saved.");
    WriteJobList(FALSE);
    return;
  }
  PDF_LOG(PRIORITY_INFO, "Creating '%s' PDF jobs file (%u job(s) in queue)...", GetJobListPath().GetString(),
          static_cast<UINT>(m_queue.GetCount()));
  WriteJobList(FALSE);
  PDF_LOG(PRIORITY_INFO, "%u PDF job(s) saved.", static_cast<UINT>(m_queue.GetCount()));
}

// The current job goes first, so a restart prints in the original order. The text is written to a
// second file and renamed over the list, which leaves either the whole old list or the whole new
// one; on a failure the old list stays.
void CPDFQueue::WriteJobList(BOOL withCurrent) {
  CString path = GetJobListPath();
  if ((!withCurrent || m_current.IsEmpty()) && !m_queue.HasItems()) {
    // With nothing to list the file is removed, and RestorePDFJobs takes its absence as nothing to
    // restore.
    unlink(path);
    return;
  }
  std::string lines;
  if (withCurrent && !m_current.IsEmpty()) lines += TextToAnsi(m_current.GetString()) + "\r\n";
  for (const CString& entry : m_queue) {
    PDF_LOG(withCurrent ? PRIORITY_DEBUG : PRIORITY_INFO, "  Saving Job queued: %s...", entry.GetString());
    lines += TextToAnsi(entry.GetString()) + "\r\n";
  }
  // Made new: a ".new" someone else left there would become the job list under its owner.
  CString temporary = path + ".new";
  unlink(temporary);
  int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // fsync comes before the rename, so the new content has reached the disk before it takes the
  // place of the old list.
  BOOL written = fd >= 0 && WriteAll(fd, lines) && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!written || rename(temporary, path) != 0) {
    PDF_LOG(PRIORITY_ERROR, "Unable to create PDF jobs file '%s' (%s).", path.GetString(), GetLastErrorText());
    unlink(temporary);
  }
}

void CPDFQueue::RestorePDFJobs() {
  // The atomic exchange lets one caller through, even when AddJob and a start-up call arrive
  // together. The flag stays set when the list is absent or refused, so there is no second
  // attempt.
  if (m_restored.exchange(true)) return;
  CString path = GetJobListPath();
  CFileText file;
  if (access(path, F_OK) != 0) {
    PDF_LOG(PRIORITY_DEBUG, "%s", "No any PDF jobs to be restored.");
    return;
  }
  PDF_LOG(PRIORITY_INFO, "%s", "Restoring enqueued PDF jobs...");
  PDF_LOG(PRIORITY_INFO, "Opening '%s' file...", path.GetString());
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
    PDF_LOG(PRIORITY_DEBUG, "%s", "No any PDF jobs to be restored.");
    return;
  }
  // Only a list this service wrote: one another account made could queue that account's choice of files.
  if (!IsOwnRegularFile(FileHandleDescriptor(file.m_hFile))) {
    PDF_LOG(PRIORITY_ERROR, "PDF jobs file '%s' refused: the service did not write it.", path.GetString());
    file.Close();
    return;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  CString line;
  UINT length = 0;
  for (INT_PTR index = 0; file.Gets(line, 4096, length); ++index) {
    if (line.IsEmpty()) continue;
    PDF_LOG(PRIORITY_INFO, " Restoring PDF Job: %s", line.GetString());
    // Inserting at the line's index puts the restored jobs ahead of those already queued, in file
    // order: a list of A and B with C waiting becomes A, B, C.
    m_queue.InsertAt(index, line);
  }
  file.Close();
  PDF_LOG(PRIORITY_INFO, "%u PDF job(s) restored.", static_cast<UINT>(m_queue.GetCount()));
  // Writes the merged queue back, so the file also covers jobs that were queued before the
  // restore.
  WriteJobList();
}

void CPDFQueue::ExecuteAutoRestart() {
  PDF_LOG(PRIORITY_INFO, "%s", "Executing auto restart procedure...");
  CString script = RegGetTrovanelSvcPrintPDFAutoRestartScript();
  if (script.IsEmpty()) {
    PDF_LOG(PRIORITY_INFO, "%s", "No specific auto restart script defined, restarting the service...");
    if (m_restart) m_restart();
    return;
  }
  std::vector<CString> reader = CommandLineToArgv(RegGetTrovanelSvcPDFReaderCommandLine());
  // Set in the service's own environment before the start, so the script can inherit it. The value
  // is the first argument of the configured reader command, or empty when there is none.
  setenv("PDF_READER_PATH", reader.empty() ? "" : reader[0].GetString(), 1);
  PDF_LOG(PRIORITY_INFO, "Executing auto restart command '%s'...", script.GetString());
  HANDLE process = StartProcess({script}, nullptr);
  if (!process) {
    PDF_LOG(PRIORITY_ERROR, "Unable to execute command '%s' (%s)", script.GetString(), GetLastErrorText());
    return;
  }
  // The script is not waited for: the line below reports its start, not its result.
  CloseHandle(process);
  PDF_LOG(PRIORITY_INFO, "Auto restart command '%s' has been executed.", script.GetString());
}

// TRUE means that the script was started and has ended; its exit code is not looked at. The call
// blocks for the wait and for all the lines, with no time limit.
BOOL CPDFQueue::RunCommandFile(const CString& folder, const CStringArray& lines, UINT waitSeconds) {
  CString path = folder + "/" + kCommandFileName;
  if (!IsPrivateFolder(folder)) {
    PDF_LOG(PRIORITY_ERROR, "Unable to create '%s' (%s)", path.GetString(), "the folder is not the service's own");
    return FALSE;
  }
  // A file left by an earlier run would make the O_EXCL open fail, so it is removed first.
  unlink(path);
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    PDF_LOG(PRIORITY_ERROR, "Unable to create '%s' (%s)", path.GetString(), GetLastErrorText());
    return FALSE;
  }
  // For 5 seconds the file starts with "#!/bin/sh", "echo Waiting for 5 seconds..." and "sleep 5";
  // the caller's lines follow unchanged, one a line.
  std::string text = "#!/bin/sh\n" + std::string(FormatString("echo Waiting for %u seconds...\n", waitSeconds)) +
                     GetWaitCommand(waitSeconds).GetString() + "\n";
  for (const CString& line : lines) text += std::string(line.GetString()) + "\n";
  BOOL written = WriteAll(fd, text);
  // Must come before the start: Linux refuses to execute a file that is still open for writing.
  close(fd);
  PDF_LOG(PRIORITY_INFO, "Executing '%s'...", path.GetString());
  HANDLE process = written ? StartProcess({path}, nullptr) : nullptr;
  if (!process) {
    PDF_LOG(PRIORITY_ERROR, "Unable to execute '%s' (%s)", path.GetString(), GetLastErrorText());
    unlink(path);
    return FALSE;
  }
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  PDF_LOG(PRIORITY_INFO, "'%s' successfully executed", path.GetString());
  // Deleted only after the process has ended, since a shell reads its script while running it.
  unlink(path);
  return TRUE;
}

CString CPDFQueue::GetWaitCommand(UINT seconds) { return FormatString("sleep %u", seconds); }

// An empty result makes PrintPDFJob fall back to PrintByDefault. The error text of the lookup is
// not passed on.
CString CPDFQueue::GetDefaultReaderPath() {
  if (RegGetTrovanelSvcReader() != kRegisteredReader) return "";
  CString error;
  return GetReaderPathFromHKeyClassesRoot(error);
}
