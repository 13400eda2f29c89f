/*
 * Watches a port monitor from outside, in two independent ways. The log check reads the end of the
 * monitor's log and, when a marker is still there after a wait, starts a configured script; it
 * runs in its caller's thread and blocks it during that wait. The ports check is a thread of its
 * own that counts the monitor's ports for the log until its stop event is set. The two share no
 * state.
 */
#include "service/jobs/TrovanelMonCheckers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Process.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"
#include "service/jobs/JobsLog.h"

namespace {

// Must stay in lower case, because ReadLogTail lowers the log text before searching it.
constexpr const char* kHangMarker = "trying to open printer '";
constexpr off_t kTailBytes = 150;
constexpr ULONGLONG kFirstPortsCheck = 4000;
constexpr ULONGLONG kPortsCheckPeriod = 120000;

enum class Read { NoFile, Marker, NoMarker };

// The last bytes of the log, its lines joined without their line ends.
Read ReadLogTail(const CString& path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    JOBS_LOG(PRIORITY_WARN, "TrovanelMonLogChecker: unable to open file '%s' (%s)", path.GetString(), GetLastErrorText());
    return Read::NoFile;
  }
  struct stat info{};
  if (fstat(fd, &info) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    JOBS_LOG(PRIORITY_ERROR, "TrovanelMonLogChecker: unable to get file size (%s)", GetLastErrorText());
    close(fd);
    return Read::NoMarker;
  }
  // A log of 1000 bytes is read from offset 850, one of 100 bytes from its start.
  off_t from = info.st_size > kTailBytes ? info.st_size - kTailBytes : 0;
  std::string tail(static_cast<size_t>(info.st_size - from), '\0');
  ssize_t got = pread(fd, tail.data(), tail.size(), from);
  close(fd);
  // The file may have shrunk since fstat, so the text keeps the bytes really read; a failed read
  // leaves it empty, which counts as no marker.
  tail.resize(got > 0 ? static_cast<size_t>(got) : 0);
  std::string joined;
  // Dropping the line ends lets the marker be found even when it is broken across two lines.
  for (char c : tail) {
    if (c != '\r' && c != '\n') joined += c;
  }
  JOBS_LOG(PRIORITY_TRACE, "TrovanelMon.log, lastRead: '%s'", joined.c_str());
  CString lower = joined.c_str();
  lower.MakeLower();
  return lower.Find(kHangMarker) >= 0 ? Read::Marker : Read::NoMarker;
}

void RunCheckerScript(const CString& script) {
  JOBS_LOG(PRIORITY_WARN, "TrovanelMonLogChecker: TrovanelMon hangs, '%s' script will be executed...",
          script.GetString());
  HANDLE process = StartProcess({script}, nullptr);
  if (!process) {
    JOBS_LOG(PRIORITY_ERROR, "TrovanelMonLogChecker: unable to execute '%s' (%s)", script.GetString(),
            GetLastErrorText());
    return;
  }
  // This gives up the handle without waiting: the script runs on by itself and its result is not
  // looked at.
  CloseHandle(process);
}

}  // namespace

BOOL IsTrovanelMonLogCheckerOn() {
  return !RegGetHKLMTrovanelSvcTrovanelMonLogCheckerScript().IsEmpty() &&
         RegGetHKLMTrovanelSvcTrovanelMonLogCheckerInterval() != 0;
}

void TrovanelMonLogChecker(BOOL& hang) {
  CString path = RegGetHKLMTrovanelSvcTrovanelMonLogAlternateFilePath();
  if (path.IsEmpty()) path = CTrovanelCommon::GetMonLogFileName(0);
  JOBS_LOG(PRIORITY_INFO, "Checking for TrovanelMon health on '%s'...", path.GetString());
  hang = FALSE;
  DWORD retrigger = RegGetHKLMTrovanelSvcTrovanelMonLogRetriggerTime();
  // The script needs the marker at both reads. Marker then none clears hang. None then marker
  // leaves it FALSE, since the second pass breaks out before setting it; in that case the second
  // read follows the first without a wait.
  for (int pass = 0; pass < 2; ++pass) {
    Read read = ReadLogTail(path);
    if (read == Read::NoFile) return;
    if (read == Read::NoMarker) {
      hang = FALSE;
      continue;
    }
    if (pass == 1) break;
    JOBS_LOG(PRIORITY_WARN, "TrovanelMonLogChecker: TrovanelMon seems hanging, check will be triggered again in %u ms...",
            retrigger);
    hang = TRUE;
    Sleep(retrigger);
  }
  if (hang) RunCheckerScript(RegGetHKLMTrovanelSvcTrovanelMonLogCheckerScript());
}

UINT TrovanelMonPortsCheckerThread(CheckerRecord* owned) {
  // Deletes the record when the thread returns, so the starter hands over ownership.
  std::unique_ptr<CheckerRecord> record(owned);
  JOBS_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(record->language, 95, record->connection));
  // Checks fall due 4 s, 124 s and 244 s after the start, by the tick count; dueTime follows in
  // step as clock time for the log.
  ULONGLONG due = GetTickCount64() + kFirstPortsCheck;
  time_t dueTime = time(nullptr) + static_cast<time_t>(kFirstPortsCheck / 1000);
  while (WaitForSingleObject(record->stopEvent, 10) == WAIT_TIMEOUT) {
    if (GetTickCount64() >= due) {
      CStringArray ports;
      // A failed enumeration is logged and changes nothing else: the next check stays due at its
      // usual time.
      if (CPortConfig::EnumMonitorPortNames(ports, TROVANEL_MONITOR_NAME)) {
        JOBS_LOG(PRIORITY_DEBUG, "[%u] TrovanelMon ports checker : %u ports", record->connection,
                static_cast<UINT>(ports.GetSize()));
      } else {
        JOBS_LOG(PRIORITY_ERROR, "[%u] TrovanelMon ports checker : Unable to enumerate ports (%s)", record->connection,
                GetLastErrorText());
      }
      due += kPortsCheckPeriod;
      dueTime += static_cast<time_t>(kPortsCheckPeriod / 1000);
      JOBS_LOG(PRIORITY_INFO, "[%u] TrovanelMon ports checker : next %s", record->connection,
              LocalTimeText(dueTime).GetString());
    }
    Sleep(100);
  }
  JOBS_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(record->language, 96, record->connection));
  return 0;
}
