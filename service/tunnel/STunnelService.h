// The HTTPS tunnel in front of the print service's HTTP daemon: Debian's stunnel4 run as a child of
// the service, accepting TLS on the HTTPS address and forwarding each connection to the daemon on
// loopback with a PROXY line (`CProxyLine`) that names the client.
//
// Start writes the configuration file (0600, in a folder that only the service's account may write,
// since stunnel takes its certificate, key and log paths from it) and starts stunnel with it in the
// foreground, so it stays the service's child; stunnel writes its process id to the file beside the
// configuration ("pid ="). Stop, on this object or on a new one built the same way, reads that file
// and ends the process with SIGTERM, once it has checked that the process runs the tunnel program.
// stunnel on Linux has no service mode: the service-control members answer FALSE and log why.
//
// Used by the service's worker thread only; no lock. The object holds no process handle.
#pragma once

#include <sys/types.h>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CLogger;

class CSTunnelService {
 public:
  // The configuration and program file names are taken in the folder of the service program; an
  // absolute name stays as it is.
  CSTunnelService(const char* serviceName, const char* displayName, const char* description, const char* configFileName,
                  const char* programFileName);

  void SetProgramPath(const char* path);
  void SetConfigPath(const char* path);
  void SetDebugLevel(const char* level) { m_debugLevel = level; }
  const CString& GetProgramPath() const { return m_programPath; }
  const CString& GetConfigPath() const { return m_configPath; }
  // The file stunnel writes its process id to: the configuration path with ".pid" in place of ".conf".
  CString GetPidPath() const;

  BOOL Start(const char* listenAddress, const char* connectAddress, const char* logFile, const char* certFile,
             CString& error);
  BOOL Stop(CString& error);
  BOOL WriteConfigFile(const char* listenAddress, const char* connectAddress, const char* logFile,
                       const char* certFile, CString& error);

  // Service control has no Linux form for stunnel (Debian's has no service options).
  BOOL QueryServiceState(DWORD& state, CString& error);
  static CString GetServiceStateText(DWORD state);
  BOOL IsServiceRunning();
  BOOL IsServiceStopped();
  void LogServiceState();
  BOOL InstallService(BOOL autoStart, BOOL interactive, CString& error);
  BOOL InstallAsService(const char* listenAddress, const char* connectAddress, const char* logFile,
                        const char* certFile, BOOL autoStart, CString& error);
  BOOL StartService(CString& error);
  BOOL StopService(CString& error);
  BOOL RemoveService(CString& error);

  static CLogger* Log();

 private:
  void BuildCommandLine();
  BOOL NoServiceControl(const char* member, CString& error);
  // The process id in the pid file when that process runs the tunnel program, else 0 with the reason.
  pid_t FindTunnelProcess(CString& error) const;
  // Waits for the child to write its pid file or to end; FALSE with the reason when it ended.
  BOOL WaitStarted(HANDLE process, DWORD processId, CString& error) const;

  CString m_serviceName;
  CString m_displayName;
  CString m_description;
  // The program and configuration paths, quoted, for the log and error texts.
  CString m_commandLine;
  CString m_programPath;
  CString m_configPath;
  CString m_debugLevel = "err";
};
