// One direct-print identification: the identifier a print service announced and its address (the
// host, or host, ':' and port, as received).
#pragma once

#include "platform/String.h"

class CHalqordEntry {
 public:
  CString Identifier;
  CString Address;
};
