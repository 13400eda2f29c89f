// The configuration record of one appender, merged from the configuration texts.
#pragma once

#include "commonlibcpp/log/Priority.h"
#include "commonlibcpp/log/NodeParam.h"
#include "platform/Array.h"
#include "platform/String.h"

struct CAppenderConfiguration {
  CString name;
  CString className;
  int threshold = PRIORITY_NOTSET;
  CString layoutClass;
  CNodeParamArray layoutParams;
  CNodeParamArray appenderParams;
};

typedef CArray<CAppenderConfiguration> CAppenderConfigurationArray;
