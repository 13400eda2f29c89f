// What the print service's background jobs share for their log lines: the service's logger and the
// local-time text of a due time ("year/month/day hour:minute:second").
#pragma once

#include <ctime>

#include "commonlibcpp/log/Logger.h"
#include "platform/String.h"

CLogger* JobsLog();
#define JOBS_LOG(priority, ...) LOG_IF_ENABLED(JobsLog(), priority, __VA_ARGS__)

CString LocalTimeText(time_t seconds);
