// The logger of MonitorManager ("net.brevok.Trovanel.MonitorManager").
#pragma once

#include "commonlibcpp/log/Logger.h"

CLogger* MonitorManagerLog();

#define MM_LOG(level, method, ...) \
  if (MonitorManagerLog()->GetLevel() >= (level)) MonitorManagerLog()->method(__VA_ARGS__)
