// The HTTP daemon's logger "net.brevok.Trovanel.TrovanelHTTPD", fetched once per process, and a line
// on it when its level admits it. Every line of the daemon and its routes goes there.
#pragma once

#include "commonlibcpp/log/Logger.h"

CLogger* MobileLog();
#define MOBILE_LOG(priority, ...) LOG_IF_ENABLED(MobileLog(), priority, __VA_ARGS__)
// Whether the daemon's level admits the priority: what is worked out only for a line or dump (a masked
// body) is worked out only then.
bool MobileAdmits(int priority);
// A dump of the bytes when the level admits it.
void MobileDump(int priority, const char* title, const char* data, size_t length);
