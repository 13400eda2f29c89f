// A listener's connection budget: its total, each source's share, administrators counted in the total
// only, places given back by their holders, and one refusal line per source and second.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "service/program/ConnectionBudget.h"

namespace {

using Refusal = CConnectionBudget::Refusal;

TEST(ConnectionBudget, TotalAndShareOfEachSource) {
  auto budget = std::make_shared<CConnectionBudget>(5, 2);
  struct Step {
    const char* source;
    Refusal expected;
  } steps[] = {
      {"10.0.0.1", Refusal::None},   {"10.0.0.1", Refusal::None}, {"10.0.0.1", Refusal::Source},
      {"uid 65534", Refusal::None},  {"", Refusal::None},         {"", Refusal::None},
      {"uid 65535", Refusal::Listener}, {"", Refusal::Listener},
  };
  std::vector<std::unique_ptr<CConnectionBudget::CPlace>> places;
  for (const Step& step : steps) {
    Refusal refusal = budget->Take(step.source);
    EXPECT_EQ(refusal, step.expected) << step.source << " after " << places.size();
    if (refusal == Refusal::None) places.push_back(std::make_unique<CConnectionBudget::CPlace>(budget, step.source));
  }
  EXPECT_EQ(budget->GetCount(), 5u);
  EXPECT_EQ(budget->GetCount("10.0.0.1"), 2u);
  // The first place of 10.0.0.1 goes: that source and the listener have one place again.
  places.erase(places.begin());
  EXPECT_EQ(budget->GetCount("10.0.0.1"), 1u);
  EXPECT_EQ(budget->Take("10.0.0.1"), Refusal::None);
  budget->Give("10.0.0.1");
  places.clear();
  EXPECT_EQ(budget->GetCount(), 0u);
  EXPECT_EQ(budget->GetCount("uid 65534"), 0u);
}

TEST(ConnectionBudget, SourcesOfPeers) {
  SessionPeer account;
  account.address = "127.0.0.1";
  account.local = account.accountKnown = TRUE;
  account.uid = 1000;
  SessionPeer unknown = account;
  unknown.accountKnown = FALSE;
  SessionPeer remote;
  remote.address = "10.77.0.3";
  EXPECT_STREQ(CConnectionBudget::SourceOf(account).GetString(), "uid 1000");
  unknown.address = "127.9.9.9";
  EXPECT_STREQ(CConnectionBudget::SourceOf(unknown).GetString(), SessionPeer::kLocalWithoutAccount);
  EXPECT_STREQ(CConnectionBudget::SourceOf(remote).GetString(), "10.77.0.3");
}

TEST(ConnectionBudget, ARefusalIsLoggedOnceASecondPerSource) {
  CConnectionBudget budget(1, 1);
  struct Case {
    const char* source;
    ULONGLONG at;
    BOOL logged;
  } cases[] = {
      {"10.0.0.1", 1000, TRUE}, {"10.0.0.1", 1999, FALSE}, {"uid 7", 1999, TRUE},
      {"10.0.0.1", 2000, TRUE}, {"uid 7", 2500, FALSE},    {"uid 7", 3000, TRUE},
  };
  for (const Case& c : cases) EXPECT_EQ(budget.MayLogRefusal(c.source, c.at), c.logged) << c.source << " at " << c.at;
}

}  // namespace
