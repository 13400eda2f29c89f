// The raw print port: every connection accepted on it is one RAW print job of the printer named by
// TrovanelSvcLPDRedirectPrinter (any printer of the spooler: a CUPS queue, a file, a TCP printer).
// No protocol: the bytes the peer sends until it closes are the job. Only an orderly close by the peer
// ends a job; a receive error, a failed write or the service's stop abort it (the document is never
// ended, so nothing truncated is printed).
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
};

// The printer of the raw port's jobs, read anew for every connection.
CString GetLPDRedirectPrinter();

// The thread routine of one connection: the catalogue lines around LPDRedirect, then the socket closes.
UINT LPDConnectionThread(LPDConnectionRecord* record);

// TRUE when a print job was opened (whatever happened to it later), FALSE when none could be.
BOOL LPDRedirect(UINT connection, CSock& socket, HANDLE stopEvent);
