// The event log: each entry goes to syslog(3) under the program's name as ident, a message
// "<source>: <line>" for each non-empty line of its strings (so that the journal shows lines), and as
// one line to $TROVANEL_ROOT/var/log/trovanel/events.log:
//   YYYY/MM/DD HH:MM:SS<TAB>TYPE<TAB>source<TAB>category<TAB>event id<TAB>strings
// TYPE is ERROR, WARNING, INFORMATION, AUDIT_SUCCESS or AUDIT_FAILURE; the insertion strings are
// joined with "|", and backslash, CR, LF, tab and '|' in them are written \\ \r \n \t \|.
#pragma once

#include "platform/Win32Types.h"

#define EVENTLOG_SUCCESS 0x0000
#define EVENTLOG_ERROR_TYPE 0x0001
#define EVENTLOG_WARNING_TYPE 0x0002
#define EVENTLOG_INFORMATION_TYPE 0x0004
#define EVENTLOG_AUDIT_SUCCESS 0x0008
#define EVENTLOG_AUDIT_FAILURE 0x0010

// A server name other than NULL, "" or "." fails with ERROR_BAD_NETPATH.
HANDLE RegisterEventSource(const char* serverName, const char* sourceName);
BOOL DeregisterEventSource(HANDLE eventLog);
BOOL ReportEvent(HANDLE eventLog, WORD type, WORD category, DWORD eventId, void* userSid, WORD numStrings,
                 DWORD dataSize, const char** strings, void* rawData);
