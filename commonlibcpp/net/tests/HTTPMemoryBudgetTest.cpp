// The request-memory budget's total and each source's share of it.
#include <gtest/gtest.h>

#include "commonlibcpp/net/HTTPMemoryBudget.h"

namespace {

TEST(HTTPMemoryBudgetTest, ASourceHoldsItsShareAndAllTogetherTheTotal) {
  CHTTPMemoryBudget budget(250, 100);
  struct Step {
    const char* source;
    long long bytes;  // negative: released
    BOOL taken;
  } steps[] = {
      {"10.0.0.1", 60, TRUE},  {"10.0.0.1", 41, FALSE}, {"10.0.0.1", 40, TRUE},  {"10.0.0.1", 1, FALSE},
      {"uid 1000", 100, TRUE}, {"10.0.0.2", 51, FALSE}, {"10.0.0.2", 50, TRUE},  {"10.0.0.3", 1, FALSE},
      {"10.0.0.1", -60, 0},    {"10.0.0.3", 60, TRUE},  {"10.0.0.1", 1, FALSE},  {"10.0.0.2", -50, 0},
      {"10.0.0.1", 50, TRUE},
  };
  for (const Step& step : steps) {
    if (step.bytes < 0) {
      budget.Release(step.source, static_cast<ULONGLONG>(-step.bytes));
      continue;
    }
    EXPECT_EQ(budget.Reserve(step.source, static_cast<ULONGLONG>(step.bytes)), step.taken)
        << step.source << " " << step.bytes;
  }
  EXPECT_EQ(budget.GetReserved(), 250u);
  EXPECT_EQ(budget.GetReserved("10.0.0.1"), 90u);
  EXPECT_EQ(budget.GetReserved("10.0.0.2"), 0u);
  EXPECT_FALSE(budget.Reserve("10.0.0.9", ~0ull));
  // Without a share, or with one above the total, a source may take the whole total.
  for (ULONGLONG share : {0ull, 1000ull}) {
    CHTTPMemoryBudget whole(250, share);
    EXPECT_EQ(whole.GetShare(), 250u);
    EXPECT_TRUE(whole.Reserve("", 250));
    EXPECT_FALSE(whole.Reserve("", 1));
  }
}

}  // namespace
