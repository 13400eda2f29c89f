// Log priorities: a smaller number is more severe; a level admits every priority <= it.
#pragma once

#include "platform/String.h"

#define PRIORITY_UNDEFINED (-3)
#define PRIORITY_OFF (-2)
#define PRIORITY_FATAL 0
#define PRIORITY_ALERT 100
#define PRIORITY_CRITICAL 200
#define PRIORITY_ERROR 300
#define PRIORITY_WARN 400
#define PRIORITY_NOTICE 500
#define PRIORITY_INFO 600
#define PRIORITY_DEBUG 700
#define PRIORITY_TRACE 800
#define PRIORITY_NOTSET 900
#define PRIORITY_ALL 1000
#define PRIORITY_FORCE 9998
// An event of this priority is written as its bare message, without layout.
#define PRIORITY_RAW 9999

// The printed name: "FATAL", "ERROR" ...; "" for Force, "Unconditional" for any value without a name.
const char* GetPriorityName(int priority);

// The priority of a name ("Info", "critic", "OFF" ... any case); PRIORITY_UNDEFINED for any other text.
int ParsePriority(const char* text);
