// Helpers of the product common layer.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CTrovanelCommon {
 public:
  // "host[:port[:...]]": the port is the second piece when there is one, else the default.
  static void SplitHostPort(LPCTSTR text, LPCTSTR defaultPort, CString& host, CString& port);
  // The name of a virtual-channel command code for log lines: "GetVersion" for 9 ..., "" for 0xFFFF,
  // "[Unknown VC command]" for a code without a name.
  static LPCTSTR GetVCCommandName(WORD command);
};
