/*
 * Writes stunnel's configuration file, starts stunnel with it as a child process and ends it
 * again. The pid file links these steps: its path is derived from the configuration path, the
 * configuration tells stunnel to write it, WaitStarted watches for it and Stop finds the process
 * through it. The configuration path must therefore be the same at Start and at Stop, and the
 * program path must still name the running program. The service-control requests end in
 * NoServiceControl, which fills the error and answers FALSE.
 */
#include "service/tunnel/STunnelService.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/Logger.h"
#include "platform/CodePage.h"
#include "platform/Handle.h"
#include "platform/Process.h"
#include "platform/WinError.h"

#define TUNNEL_LOG(priority, ...) LOG_IF_ENABLED(CSTunnelService::Log(), priority, __VA_ARGS__)

namespace {

// Each suite pairs an ephemeral key exchange (ECDHE or DHE) with an authenticated cipher (AES-GCM
// or ChaCha20-Poly1305). Keep that when changing the list, and keep the names in OpenSSL's
// spelling, joined by colons.
const char* const kCiphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384";
// How long stunnel may take to write its pid file, and to end after SIGTERM.
const int kWaitSteps = 500;
// In microseconds: 500 steps of 10 ms make about 5 seconds for each wait.
const useconds_t kWaitStep = 10000;

CString InFolderOf(const CString& folder, const char* name) {
  return name[0] == '/' ? CString(name) : CombinePath(folder, name);
}

CString Quoted(const CString& text) { return "\"" + text + "\""; }

// "/etc/x/t.conf" gives "/etc/x", "/t.conf" gives "/", and a bare "t.conf" gives ".".
CString FolderOf(const CString& path) {
  int slash = path.ReverseFind('/');
  return slash <= 0 ? CString(slash == 0 ? "/" : ".") : path.Left(slash);
}

// The configuration's folder must be one that only this account may write: made 0700 when missing,
// refused when it belongs to another account or others may write it.
BOOL CheckPrivateFolder(const CString& folder, CString& reason) {
  std::error_code ignored;
  // An error here needs no report of its own: without its parent the folder cannot be made, and
  // mkdir below gives the reason.
  std::filesystem::create_directories(std::filesystem::path(folder.GetString()).parent_path(), ignored);
  if (mkdir(folder, 0700) != 0 && errno != EEXIST) {
    reason = strerror(errno);
    return FALSE;
  }
  struct stat status{};
  // lstat does not follow a link, so a symbolic link in the folder's place is refused even when it
  // leads to a folder.
  if (lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) {
    reason.Format("'%s' is not a folder", folder.GetString());
    return FALSE;
  }
  // Only the write bits of group and others count: an existing folder with 0755 passes, one with
  // 0775 does not. Its mode is not changed.
  if (status.st_uid != geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    reason.Format("the folder '%s' may be written by another account", folder.GetString());
    return FALSE;
  }
  return TRUE;
}

// The configuration holds one option on each line, so a line break inside a value would begin an
// option of its own.
BOOL HoldsLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

CString RealPath(const char* path) {
  char resolved[PATH_MAX];
  // An empty result means that the path could not be resolved; a caller that compares two results
  // must rule out the empty one first.
  return realpath(path, resolved) ? CString(resolved) : CString();
}

// TRUE once the process has ended, reaping it when it is our child.
BOOL HasEnded(pid_t pid) {
  int status = 0;
  // WNOHANG keeps this from blocking: 0 is a child of ours still running, and -1 (not our child,
  // or already reaped) goes on to the checks below.
  pid_t reaped = waitpid(pid, &status, WNOHANG);
  if (reaped == pid) return TRUE;
  if (reaped == 0) return FALSE;
  if (kill(pid, 0) != 0 && errno == ESRCH) return TRUE;
  // Not our child: a zombie of another parent has ended too.
  std::ifstream stat(("/proc/" + std::to_string(pid) + "/stat").c_str());
  std::string line;
  std::getline(stat, line);
  // The state letter follows the program name in brackets, as in "4711 (stunnel4) Z 1". The name
  // may hold a ')' itself, so the last one is searched. No ')' at all means that the entry could
  // not be read, which counts as ended.
  size_t close = line.rfind(')');
  return close == std::string::npos || (close + 2 < line.size() && line[close + 2] == 'Z');
}

}  // namespace

CLogger* CSTunnelService::Log() {
  static CLogger* logger = CLogFactory::Instance().GetLogger("net.brevok.common.STunnelService");
  return logger;
}

CSTunnelService::CSTunnelService(const char* serviceName, const char* displayName, const char* description,
                                 const char* configFileName, const char* programFileName)
    : m_serviceName(serviceName), m_displayName(displayName), m_description(description) {
  CString folder = GetModuleDirectory();
  m_programPath = InFolderOf(folder, programFileName);
  m_configPath = InFolderOf(folder, configFileName);
  // Needs both paths, so it comes last here; each setter of a path calls it again.
  BuildCommandLine();
}

void CSTunnelService::SetProgramPath(const char* path) {
  m_programPath = path;
  BuildCommandLine();
}

void CSTunnelService::SetConfigPath(const char* path) {
  m_configPath = path;
  BuildCommandLine();
}

void CSTunnelService::BuildCommandLine() { m_commandLine = Quoted(m_programPath) + " " + Quoted(m_configPath); }

CString CSTunnelService::GetPidPath() const {
  CString path = m_configPath;
  int dot = path.ReverseFind('.');
  // The dot counts only within the file name: "/x/t.conf" gives "/x/t.pid", while "/x.d/tunnel"
  // gives "/x.d/tunnel.pid".
  if (dot > path.ReverseFind('/')) path = path.Left(dot);
  return path + ".pid";
}

BOOL CSTunnelService::WriteConfigFile(const char* listenAddress, const char* connectAddress, const char* logFile,
                                      const char* certFile, CString& error) {
  CString reason;
  int file = -1;
  // The pid path is built from the configuration path and is written into the file as well, so it
  // is checked with the others.
  if (HoldsLineBreak(listenAddress) || HoldsLineBreak(connectAddress) || HoldsLineBreak(logFile) ||
      HoldsLineBreak(certFile) || HoldsLineBreak(m_debugLevel) || HoldsLineBreak(GetPidPath())) {
    reason = "a value holds a line break";
  } else if (CheckPrivateFolder(FolderOf(m_configPath), reason)) {
    // O_NOFOLLOW refuses a symbolic link as the file itself. The mode given to open counts only
    // for a new file, so fchmod narrows one that was there before.
    file = open(m_configPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0 || fchmod(file, 0600) != 0) {
      SetLastErrorFromErrno();
      reason = GetLastErrorText();
    }
  }
  if (!reason.IsEmpty()) {
    if (file >= 0) close(file);
    error.Format("Unable to create config file '%s' (%s)", m_configPath.GetString(), reason.GetString());
    return FALSE;
  }
  CString text;
  // "foreground = yes" keeps stunnel from detaching, so the process started is the one that
  // WaitStarted and HasEnded look at. "protocol = proxy" makes it send the line that CProxyLine
  // reads.
  text.Format("; Debugging level\r\ndebug = %s\r\noutput = %s\r\npid = %s\r\nforeground = yes\r\n\r\n"
              "[bk-ssl]\r\naccept = %s\r\nconnect = %s\r\ncert = %s\r\nprotocol = proxy\r\nciphers = %s\r\n",
              m_debugLevel.GetString(), logFile, GetPidPath().GetString(), listenAddress, connectAddress, certFile,
              kCiphers);
  std::string bytes = TextToAnsi(text.str());
  // A short write counts as a failure too, since stunnel would read half a configuration.
  BOOL written = write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (!written) SetLastErrorFromErrno();
  // close may report a write error that came late. After a failed write its own error is not
  // recorded, so the first reason stays.
  if (close(file) != 0 && written) {
    SetLastErrorFromErrno();
    written = FALSE;
  }
  if (!written) error.Format("Unable to create config file '%s' (%s)", m_configPath.GetString(), GetLastErrorText());
  return written;
}

BOOL CSTunnelService::Start(const char* listenAddress, const char* connectAddress, const char* logFile,
                            const char* certFile, CString& error) {
  TUNNEL_LOG(PRIORITY_INFO, "Creating STunnel config file '%s'...", m_configPath.GetString());
  if (!WriteConfigFile(listenAddress, connectAddress, logFile, certFile, error)) {
    TUNNEL_LOG(PRIORITY_ERROR, "%s", error.GetString());
    return FALSE;
  }
  TUNNEL_LOG(PRIORITY_INFO, "STunnel config file '%s' created.", m_configPath.GetString());
  // A tunnel left by a former run would keep the port: it is ended first.
  CString reason;
  if (FindTunnelProcess(reason) != 0) {
    TUNNEL_LOG(PRIORITY_WARN, "STunnel of a former start still running, stopping it...");
    if (!Stop(error)) return FALSE;
  }
  // With the old file gone, a pid file seen from here on comes from a later writer than the former
  // tunnel.
  unlink(GetPidPath());
  DWORD processId = 0;
  // The arguments go as a list, so paths with blanks need no quotes; the quoted m_commandLine
  // serves the messages only.
  HANDLE process = StartProcess({m_programPath, m_configPath}, GetCurrentDir(), &processId);
  if (!process) {
    error.Format("Unable to execute '%s' (%s)", m_commandLine.GetString(), GetLastErrorText());
    TUNNEL_LOG(PRIORITY_ERROR, "%s", error.GetString());
    return FALSE;
  }
  BOOL started = WaitStarted(process, processId, reason);
  // The handle is needed for the wait alone. Closing it does not end the process, which Stop finds
  // again by the pid file.
  CloseHandle(process);
  if (!started) {
    error.Format("Unable to execute '%s' (%s)", m_commandLine.GetString(), reason.GetString());
    TUNNEL_LOG(PRIORITY_ERROR, "%s", error.GetString());
  }
  return started;
}

BOOL CSTunnelService::WaitStarted(HANDLE process, DWORD processId, CString& error) const {
  for (int step = 0; step < kWaitSteps; ++step) {
    DWORD exitCode = STILL_ACTIVE;
    // The exit code is looked at before the pid file, so a child that wrote its id and then ended
    // is reported as a failure.
    if (GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE) {
      error.Format("stunnel ended at once with exit code %u, see its log", exitCode);
      return FALSE;
    }
    std::ifstream pidFile(GetPidPath().GetString());
    unsigned long written = 0;
    // The id must match the child's: a number read while only half written, such as 47 of 4711, or
    // one from another process just leads to the next step.
    if (pidFile >> written && written == processId) return TRUE;
    usleep(kWaitStep);
  }
  // Still running without a pid file: it works, but Stop will not find it.
  TUNNEL_LOG(PRIORITY_WARN, "STunnel (pid %u) has not written '%s' yet", processId, GetPidPath().GetString());
  return TRUE;
}

pid_t CSTunnelService::FindTunnelProcess(CString& error) const {
  std::ifstream pidFile(GetPidPath().GetString());
  long pid = 0;
  // The range matters to kill, where 0 and negative numbers address process groups; the upper
  // bound keeps the cast to pid_t below from changing the number.
  if (!(pidFile >> pid) || pid <= 0 || pid > INT_MAX) {
    error.Format("no process id in '%s'", GetPidPath().GetString());
    return 0;
  }
  // A process id read from a file is believed only for a process that runs the tunnel program, so a
  // stale file never ends another program.
  CString running = RealPath(("/proc/" + std::to_string(pid) + "/exe").c_str());
  // An empty path comes from a process that is gone or whose program link may not be read. It is
  // refused before the comparison, as two unresolved paths would be equal.
  if (running.IsEmpty() || running != RealPath(m_programPath)) {
    error.Format("process %ld of '%s' is not a running '%s'", pid, GetPidPath().GetString(),
                 m_programPath.GetString());
    return 0;
  }
  return static_cast<pid_t>(pid);
}

BOOL CSTunnelService::Stop(CString& error) {
  CString reason;
  pid_t pid = FindTunnelProcess(reason);
  if (pid == 0) {
    error.Format("Unable to stop STunnel (%s)", reason.GetString());
    TUNNEL_LOG(PRIORITY_ERROR, "%s", error.GetString());
    return FALSE;
  }
  if (kill(pid, SIGTERM) != 0) {
    error.Format("Unable to stop STunnel process %d (%s)", pid, strerror(errno));
    TUNNEL_LOG(PRIORITY_ERROR, "%s", error.GetString());
    return FALSE;
  }
  for (int step = 0; step < kWaitSteps; ++step) {
    // The pid file is removed only once the process has ended; until then it is the way to find it
    // again.
    if (HasEnded(pid)) {
      unlink(GetPidPath());
      TUNNEL_LOG(PRIORITY_INFO, "STunnel process %d ended.", pid);
      return TRUE;
    }
    usleep(kWaitStep);
  }
  // No tunnel may outlive the service that started it.
  kill(pid, SIGKILL);
  // Waits once more after SIGKILL, because HasEnded also reaps the child, which would otherwise
  // remain as a zombie.
  for (int step = 0; step < kWaitSteps && !HasEnded(pid); ++step) usleep(kWaitStep);
  // The answer is FALSE although the process was killed, so a Start that called Stop for a former
  // tunnel gives up here and launches nothing.
  error.Format("STunnel process %d did not end after SIGTERM and was killed", pid);
  TUNNEL_LOG(PRIORITY_ERROR, "%s", error.GetString());
  return FALSE;
}

// The numbers are those of the Win32 service states. 0, which QueryServiceState leaves, gives
// "Unknown status".
CString CSTunnelService::GetServiceStateText(DWORD state) {
  switch (state) {
    case 1: return "The service is not running.";
    case 2: return "The service is starting.";
    case 3: return "The service is stopping.";
    case 4: return "The service is running.";
    case 5: return "The service continue is pending.";
    case 6: return "The service pause is pending.";
    case 7: return "The service is paused.";
    default: return "Unknown status";
  }
}

BOOL CSTunnelService::NoServiceControl(const char* member, CString& error) {
  error.Format("%s: stunnel has no service mode on Linux; the print service runs it as its child (service '%s', %s)",
               member, m_serviceName.GetString(), m_displayName.GetString());
  TUNNEL_LOG(PRIORITY_ERROR, "%s", error.GetString());
  return FALSE;
}

BOOL CSTunnelService::QueryServiceState(DWORD& state, CString& error) {
  state = 0;
  return NoServiceControl("QueryServiceState", error);
}

// FALSE even while a tunnel begun by Start is running, because the query below cannot succeed; it
// says nothing about the child process.
BOOL CSTunnelService::IsServiceRunning() {
  DWORD state = 0;
  CString error;
  return QueryServiceState(state, error) && state == 4;
}

// A failed query counts as stopped, so this answers TRUE here whatever the child process does.
BOOL CSTunnelService::IsServiceStopped() {
  DWORD state = 0;
  CString error;
  return !QueryServiceState(state, error) || state == 1;
}

void CSTunnelService::LogServiceState() {
  DWORD state = 0;
  CString error;
  if (QueryServiceState(state, error)) {
    TUNNEL_LOG(PRIORITY_INFO, "'%s': %s", m_serviceName.GetString(), GetServiceStateText(state).GetString());
  } else {
    TUNNEL_LOG(PRIORITY_ERROR, "Status error %s.", error.GetString());
  }
}

BOOL CSTunnelService::InstallService(BOOL, BOOL, CString& error) {
  TUNNEL_LOG(PRIORITY_INFO, "Service '%s' (%s) not installed", m_serviceName.GetString(), m_description.GetString());
  return NoServiceControl("InstallService", error);
}

BOOL CSTunnelService::InstallAsService(const char* listenAddress, const char* connectAddress, const char* logFile,
                                       const char* certFile, BOOL autoStart, CString& error) {
  // The configuration is written before the installation is refused, so the file stays behind
  // although the answer is FALSE.
  if (!WriteConfigFile(listenAddress, connectAddress, logFile, certFile, error) ||
      !InstallService(autoStart, FALSE, error)) {
    TUNNEL_LOG(PRIORITY_ERROR, "Unable to install Stunnel service '%s' (%s)", m_serviceName.GetString(),
               error.GetString());
    return FALSE;
  }
  return TRUE;
}

BOOL CSTunnelService::StartService(CString& error) { return NoServiceControl("StartService", error); }

BOOL CSTunnelService::StopService(CString& error) { return NoServiceControl("StopService", error); }

BOOL CSTunnelService::RemoveService(CString& error) { return NoServiceControl("RemoveService", error); }
