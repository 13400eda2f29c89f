// What the whole print service shares with its sessions: the version, the start time, the current
// log file and the stop of the process. The start-up sets them before it accepts the first connection;
// afterwards they are only read (the log file name and the start time under their lock).
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define TROVANEL_SVC_NAME "TrovanelSvc"
#define TROVANEL_SVC_VERSION "4.7.0220"

// The "File" of the default rolling appender ("" when the configuration has none).
CString GetCurrentLogFileName();
void SetCurrentLogFileName(LPCTSTR path);
// The moment the service's loggers were ready, and the whole seconds since then.
void SetServiceStartTime();
DWORD GetServiceUpTime();
