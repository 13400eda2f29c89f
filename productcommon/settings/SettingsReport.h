// The settings report: for nineteen per-session printing options of the thin-client key, the
// machine value, the per-user value (read straight from each hive, so a missing one shows as
// "[not defined]") and the effective value, one CR LF line each, then an empty line.
#pragma once

#include "platform/String.h"

CString GetSettingsReport();
