/*
 * Keeps the list of held print jobs on disk, with nothing remembered between calls, so each answer
 * reflects the folder as it is at that moment. Record stores the text made by Format, and Held
 * walks the folder, turns each record back into a job through Parse and sorts the result. Held
 * also cleans up: it passes a job whose process is gone to Cancel. Format and Parse must agree on
 * field names and escaping, and every path is derived from the job id alone.
 */
#include "platform/SpoolerJobs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/Module.h"
#include "platform/WinError.h"

namespace {

CString RecordPath(DWORD id) { return FormatString("%s/%05u.SHD", SpoolerJobs::Folder().GetString(), id); }

// '%' is escaped too, so that a name holding the literal text "%0A" is stored as "%250A" and comes
// back unchanged instead of as a line feed.
CString Escape(const CString& text) {
  CString out;
  for (char c : text.str()) {
    if (c == '%') out += "%25";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

CString Unescape(const CString& text) {
  CString out;
  const std::string& s = text.str();
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two characters after it is kept as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool ReadFile(const CString& path, CString& text) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() > 65536) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  text = CString(bytes);
  return true;
}

bool WriteAll(int fd, const CString& text) {
  size_t done = 0;
  while (done < static_cast<size_t>(text.GetLength())) {
    ssize_t n = write(fd, text.GetString() + done, text.GetLength() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Signal 0 delivers nothing and only tests that the process exists; EPERM means it exists under
// another user. Zero and negative ids are excluded because kill would take them as process groups.
bool ProcessRuns(pid_t process) { return process > 0 && (kill(process, 0) == 0 || errno == EPERM); }

}  // namespace

CString SpoolerJobs::Folder() { return TrovanelRootPath("var/spool/trovanel"); }

CString SpoolerJobs::SpoolPath(DWORD id) { return FormatString("%s/%05u.SPL", Folder().GetString(), id); }

CString SpoolerJobs::Format(const HeldJob& job) {
  return FormatString("id=%u\nprinter=%s\ndocument=%s\nowner=%u\nprocess=%d\nsubmitted=%lld\nstatus=%u\n", job.id,
                      Escape(job.printer).GetString(), Escape(job.document).GetString(),
                      static_cast<unsigned>(job.owner), static_cast<int>(job.process),
                      static_cast<long long>(job.submitted), job.status);
}

HeldJob SpoolerJobs::Parse(const CString& text) {
  HeldJob job;
  bool named = false;
  int pos = 0;
  for (CString line = text.Tokenize("\n", pos); pos >= 0; line = text.Tokenize("\n", pos)) {
    // Splits at the first '=', so a document named "a=b" keeps its whole name.
    int equal = line.Find('=');
    if (equal <= 0) continue;
    CString name = line.Left(equal), value = line.Mid(equal + 1);
    unsigned long long number = std::strtoull(value, nullptr, 10);
    if (name == "id") job.id = static_cast<DWORD>(number);
    else if (name == "printer") job.printer = Unescape(value), named = true;
    else if (name == "document") job.document = Unescape(value);
    else if (name == "owner") job.owner = static_cast<uid_t>(number);
    else if (name == "process") job.process = static_cast<pid_t>(number);
    else if (name == "submitted") job.submitted = static_cast<time_t>(number);
    else if (name == "status") job.status = static_cast<DWORD>(number);
  }
  // A text without a printer line is no record; id 0 tells Held to skip it.
  if (!named) job.id = 0;
  return job;
}

DWORD SpoolerJobs::Record(const HeldJob& job) {
  // The text goes to a ".new" file that is then renamed over the record, so a reader finds the old
  // record or the new one, never half of one. Held passes over the ".new" name because it does not
  // end in ".SHD".
  CString path = RecordPath(job.id), next = path + ".new";
  unlink(next);  // a leftover of an interrupted write of this job's record
  // The record names the document: the spooling user's alone, like the spool file.
  int fd = open(next, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Win32ErrorFromErrno(errno);
  bool written = WriteAll(fd, Format(job));
  DWORD rc = written && close(fd) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno ? errno : EIO);
  // After a full write the condition above has already closed the descriptor; a second close could
  // hit a reused number.
  if (!written) close(fd);
  if (rc == ERROR_SUCCESS && rename(next, path) != 0) rc = Win32ErrorFromErrno(errno);
  if (rc != ERROR_SUCCESS) unlink(next);
  return rc;
}

std::vector<HeldJob> SpoolerJobs::Held(const CString& printer) {
  std::vector<HeldJob> jobs;
  DIR* folder = opendir(Folder());
  if (!folder) return jobs;
  while (dirent* entry = readdir(folder)) {
    CString name(entry->d_name);
    if (name.GetLength() < 5 || name.Right(4) != ".SHD") continue;
    CString text;
    if (!ReadFile(Folder() + "/" + name, text)) continue;
    HeldJob job = Parse(text);
    // Job 12 is accepted only from "00012.SHD", so a misnamed record cannot make Cancel remove
    // another job's files.
    if (job.id == 0 || name != FormatString("%05u.SHD", job.id)) continue;
    // Tested before the printer filter, so listing one printer also clears dead jobs of the
    // others.
    if (!ProcessRuns(job.process)) {
      Cancel(job);  // its process has gone: nobody will deliver it
      continue;
    }
    if (printer.IsEmpty() || job.printer.CompareNoCase(printer) == 0) jobs.push_back(job);
  }
  closedir(folder);
  std::sort(jobs.begin(), jobs.end(), [](const HeldJob& a, const HeldJob& b) {
    // Submission times are whole seconds, so the id settles ties.
    return a.submitted != b.submitted ? a.submitted < b.submitted : a.id < b.id;
  });
  return jobs;
}

DWORD SpoolerJobs::Cancel(const HeldJob& job) {
  // The spool file goes first: if that fails, the record stays and the job is still listed. A file
  // already gone counts as removed.
  if (unlink(SpoolPath(job.id)) != 0 && errno != ENOENT) return Win32ErrorFromErrno(errno);
  if (unlink(RecordPath(job.id)) != 0 && errno != ENOENT) return Win32ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

void SpoolerJobs::Forget(DWORD id) { unlink(RecordPath(id)); }
