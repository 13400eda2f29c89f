/*
 * Lifts the process's soft limit of open files to the hard one, and scales the listeners'
 * connection numbers down until their descriptors fit a given limit. The cut changes the
 * ListenerBudget objects in place, so it has to come before a CConnectionBudget is built from
 * them, whose totals are fixed at construction.
 */
#include "service/program/DescriptorLimit.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "service/program/ConnectionBudget.h"
#include "service/program/ServiceWorker.h"

namespace {

CString LimitText(rlim_t value) {
  return value == RLIM_INFINITY ? CString("unlimited") : FormatString("%llu", static_cast<unsigned long long>(value));
}

}  // namespace

ULONGLONG RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    SVC_LOG(PRIORITY_ERROR, "The open files limit cannot be read (%s)", strerror(errno));
    // Assumed when the limit is unreadable: less the reserve it leaves 768 descriptors, or 256
    // connections for all listeners together.
    return 1024;
  }
  rlim_t soft = limit.rlim_cur;
  if (soft == limit.rlim_max) {
    SVC_LOG(PRIORITY_INFO, "Open files limit: soft %s, hard %s", LimitText(soft).GetString(),
            LimitText(limit.rlim_max).GetString());
    return soft;
  }
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    SVC_LOG(PRIORITY_ERROR, "The open files limit cannot be raised from %s to %s (%s)", LimitText(soft).GetString(),
            LimitText(limit.rlim_max).GetString(), strerror(errno));
    return soft;
  }
  SVC_LOG(PRIORITY_INFO, "Open files limit: soft %s raised to the hard limit %s", LimitText(soft).GetString(),
          LimitText(limit.rlim_max).GetString());
  return limit.rlim_max;
}

// Two listeners of 1,000 connections want 6,000 descriptors; a limit of 4,096 leaves 3,840, so
// each gets 1000 * 3840 / 6000 = 640, and a share of 250 becomes 160.
void FitBudgetsToDescriptorLimit(std::vector<ListenerBudget*> budgets, ULONGLONG limit) {
  const ULONGLONG perConnection = CConnectionBudget::kDescriptorsPerConnection;
  ULONGLONG wanted = 0;
  for (const ListenerBudget* budget : budgets) wanted += budget->connections * perConnection;
  ULONGLONG room = limit > kReservedDescriptors ? limit - kReservedDescriptors : 0;
  // Also returns when nothing is wanted, so the division by wanted below never meets zero.
  if (wanted <= room) return;
  for (ListenerBudget* budget : budgets) {
    // In proportion to what each asked, one connection at least.
    DWORD fitted = static_cast<DWORD>(std::max<ULONGLONG>(1, budget->connections * room / wanted));
    SVC_LOG(PRIORITY_WARN,
            "%s: %u connections cut to %u to fit the open files limit (%llu, %llu kept for files, %llu a connection)",
            budget->setting.GetString(), budget->connections, fitted, static_cast<unsigned long long>(limit),
            static_cast<unsigned long long>(kReservedDescriptors), static_cast<unsigned long long>(perConnection));
    // Keeps the divisor above zero for a listener that asked for no connections.
    ULONGLONG asked = std::max<DWORD>(1, budget->connections);
    DWORD share = static_cast<DWORD>(std::max<ULONGLONG>(1, ULONGLONG{budget->perSource} * fitted / asked));
    if (share < budget->perSource) {
      SVC_LOG(PRIORITY_WARN, "%s: a source's share of %u connections cut to %u with it", budget->setting.GetString(),
              budget->perSource, share);
      budget->perSource = share;
    }
    budget->connections = fitted;
  }
}
