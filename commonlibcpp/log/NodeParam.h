// One (name, value) parameter of an appender or layout in the logging configuration.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"

struct CNodeParam {
  CString name;
  CString value;
};

typedef CArray<CNodeParam> CNodeParamArray;
