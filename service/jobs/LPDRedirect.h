// The raw print port: every connection accepted on it is one RAW print job of the printer named by
// TrovanelSvcLPDRedirectPrinter (any printer of the spooler: a CUPS queue, a file, a TCP printer).
// No protocol: the bytes the peer sends until it closes are the job. The job opens with the first byte,
// so a connection closed before it (a port check) leaves the printer's last output alone. Only an
// orderly close by the peer ends a job; a receive error, a failed write, a peer silent for the time-out
// or the service's stop abort it (the document is never ended, so nothing truncated is printed), and so
// does a job that outlasts its time or passes its size (a peer trickling a byte now and then, or
// sending without end, holds its place for that long at most).
// A connection waits for its data in a blocking wait: the service's stop shuts its socket down.
#pragma once

#include "commonlibcpp/net/Sock.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// What the listener hands to the thread of one connection; the thread owns it and frees it.
struct LPDConnectionRecord {
  UINT connection = 0;
  SOCKET socket = INVALID_SOCKET;
  HANDLE stopEvent = nullptr;
  // The catalogue language of the service's log.
  WORD language = 9;
  // Seconds the peer has for its first byte, and then between two receives.
  DWORD firstByteTimeout = 5;
  DWORD idleTimeout = 300;
  // Seconds and bytes a whole job may take: far beyond a real job, which is sent in one go.
  DWORD jobTimeout = 4 * 3600;
  ULONGLONG jobMaxBytes = 4ull << 30;
};

// The printer of the raw port's jobs, read anew for every connection.
CString GetLPDRedirectPrinter();

// The thread routine of one connection: the catalogue lines around LPDRedirect, then the socket closes.
UINT LPDConnectionThread(LPDConnectionRecord* record);

// TRUE when a print job was opened (whatever happened to it later), FALSE when none was: no printer,
// one that cannot be opened, or no byte from the peer.
BOOL LPDRedirect(const LPDConnectionRecord& record, CSock& socket);
