// The configuration record of one logger (the root's is named "root"), merged from the configuration texts.
#pragma once

#include "commonlibcpp/log/Priority.h"
#include "platform/Array.h"
#include "platform/String.h"

struct CLoggerConfiguration {
  CString name;
  int level = PRIORITY_INFO;
  CStringArray appenderRefs;
  BOOL additivity = TRUE;
};

typedef CArray<CLoggerConfiguration> CLoggerConfigurationArray;
