// The directory library's logging categories, each fetched once on first use.
#pragma once

#include "commonlibcpp/log/Logger.h"

enum ADsLogCategory {
  ADS_LOG_SERVICES,
  ADS_LOG_SEARCH,
  ADS_LOG_OBJECT,
  ADS_LOG_IADS,
  ADS_LOG_CONTAINER,
  ADS_LOG_GROUP,
  ADS_LOG_USER,
  ADS_LOG_ATTRINFO,
  ADS_LOG_COUNT
};

CLogger* ADsLog(ADsLogCategory category);
