// Helpers of the product common layer.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CTrovanelCommon {
 public:
  // "host[:port[:...]]": the port is the second piece when there is one, else the default.
  static void SplitHostPort(LPCTSTR text, LPCTSTR defaultPort, CString& host, CString& port);
};
