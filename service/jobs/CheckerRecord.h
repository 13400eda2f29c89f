// What the service hands to each of its checker threads (identification, monitor ports); the thread
// owns it and frees it.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

struct CheckerRecord {
  UINT connection = 0;
  HANDLE stopEvent = nullptr;
  WORD language = 9;
  // The port of the service protocol, announced with the identifier.
  CString svcPort;
  // The next process-wide connection number, one for each connection made.
  UINT (*nextConnection)() = nullptr;
};
