// The start-up settings of the print service, read once; the connection and background threads get a
// pointer to them and only read them.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CServiceConfig {
 public:
  CServiceConfig();
  void Load();

  // Host and port of each listen address ("host:port"; the port of its kind when absent).
  CString GetDiscoverDHost() const;
  CString GetDiscoverDPort() const;
  CString GetHTTPDHost() const;
  CString GetHTTPDPort() const;
  CString GetLPDHost() const;
  CString GetLPDPort() const;
  CString GetSVCHost() const;
  CString GetSVCPort() const;

  DWORD UploadMaxFileSize = 1;
  CString DiscoverDListenAddr;
  CString HTTPDListenAddr;
  CString SVCListenAddr;
  CString LPDListenAddr;
  BOOL LPDActivated = FALSE;
  BOOL TrovanelDIdentActivated = FALSE;
  BOOL TrovanelMonCheckingActivated = FALSE;
  BOOL DebugMode = FALSE;
  BOOL ConsoleMode = FALSE;
  // English: the catalogue language of every catalogue line of the service's log.
  WORD Language = 9;
};
