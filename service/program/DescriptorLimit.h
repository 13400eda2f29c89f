// The print service's open-file limit. A service starts with a soft limit of 1,024 descriptors
// (systemd's default for a unit, and a shell's), which its connection budgets (a thousand connections
// a listener, each holding several descriptors) cannot fit: at start the soft limit is raised to the
// hard one, and each listener's budget is cut, in proportion, to what the limit leaves beside a reserve
// for the service's files, its database and the converters it starts; a source's share is cut with it,
// so that as few sources as before are needed to fill a listener.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

// One listener's budget: the setting (or constant) it comes from, its connections and a source's share.
struct ListenerBudget {
  CString setting;
  DWORD connections = 0;
  DWORD perSource = 0;
};

// Descriptors kept out of every budget: log files, the database, spool files of the PDF queue, converters.
constexpr ULONGLONG kReservedDescriptors = 256;

// Raises the soft limit of open files to the hard limit (both logged); the soft limit in force.
ULONGLONG RaiseDescriptorLimit();
// Cuts the budgets so that their descriptors fit in the limit less the reserve, and each share with its
// budget (each cut logged once).
void FitBudgetsToDescriptorLimit(std::vector<ListenerBudget*> budgets, ULONGLONG limit);
