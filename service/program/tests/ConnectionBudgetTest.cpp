// A listener's connection budget: its total, each source's share, the strangers' part and their
// prefixes, the room kept for administrators, places given back by their holders, and one refusal line
// per source and second.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "service/program/ConnectionBudget.h"

namespace {

using Kind = CConnectionBudget::PeerKind;
using Refusal = CConnectionBudget::Refusal;

struct Step {
  const char* source;
  Kind kind;
  Refusal expected;
};

// Takes the steps' places in order; the places taken stay held until the vector goes.
std::vector<std::unique_ptr<CConnectionBudget::CPlace>> Play(const std::shared_ptr<CConnectionBudget>& budget,
                                                             const std::vector<Step>& steps) {
  std::vector<std::unique_ptr<CConnectionBudget::CPlace>> places;
  for (const Step& step : steps) {
    Refusal refusal = budget->Take(step.source, step.kind);
    EXPECT_EQ(refusal, step.expected) << step.source << " after " << places.size();
    if (refusal == Refusal::None) {
      places.push_back(std::make_unique<CConnectionBudget::CPlace>(budget, step.source, step.kind));
    }
  }
  return places;
}

TEST(ConnectionBudget, TotalAndShareOfEachSource) {
  auto budget = std::make_shared<CConnectionBudget>(9, 2);
  auto places = Play(budget, {{"10.0.0.1", Kind::Known, Refusal::None},
                              {"10.0.0.1", Kind::Known, Refusal::None},
                              {"10.0.0.1", Kind::Known, Refusal::Source},
                              {"uid 65534", Kind::Known, Refusal::None},
                              {"uid 65534", Kind::Known, Refusal::None},
                              {"uid 65535", Kind::Known, Refusal::None},
                              {"uid 65535", Kind::Known, Refusal::None},
                              {"uid 65536", Kind::Known, Refusal::None},
                              {"uid 65536", Kind::Known, Refusal::None},
                              {"uid 65537", Kind::Known, Refusal::Listener},
                              {"root", Kind::Administrator, Refusal::None},
                              {"root", Kind::Administrator, Refusal::Listener}});
  EXPECT_EQ(budget->GetCount(), 9u);
  EXPECT_EQ(budget->GetCount("10.0.0.1"), 2u);
  // The first place of 10.0.0.1 goes: that source has one place again.
  places.erase(places.begin());
  EXPECT_EQ(budget->GetCount("10.0.0.1"), 1u);
  EXPECT_EQ(budget->Take("10.0.0.1", Kind::Known), Refusal::None);
  budget->Give("10.0.0.1", Kind::Known);
  places.clear();
  EXPECT_EQ(budget->GetCount(), 0u);
  EXPECT_EQ(budget->GetCount("uid 65534"), 0u);
}

// Strangers fill their quarter and no more, each prefix a quarter of that; known peers and
// administrators are served beside them, and an eighth stays for administrators alone.
TEST(ConnectionBudget, StrangersNeverTakeTheKnownPeersOrTheAdministratorsRoom) {
  auto budget = std::make_shared<CConnectionBudget>(16, 64);
  EXPECT_EQ(budget->GetStrangersTotal(), 4u);
  EXPECT_EQ(budget->GetShare(Kind::Stranger), 1u);
  EXPECT_EQ(budget->GetShare(Kind::Known), 4u);
  std::vector<Step> steps;
  for (const char* prefix : {"10.0.1.0/24", "10.0.2.0/24", "10.0.3.0/24"}) {
    steps.push_back({prefix, Kind::Stranger, Refusal::None});
    steps.push_back({prefix, Kind::Stranger, Refusal::Source});
  }
  steps.push_back({"10.0.4.0/24", Kind::Stranger, Refusal::None});
  steps.push_back({"10.0.5.0/24", Kind::Stranger, Refusal::Strangers});
  for (const char* account : {"uid 1", "uid 2"}) {
    for (int i = 0; i < 4; ++i) steps.push_back({account, Kind::Known, Refusal::None});
  }
  steps.push_back({"uid 3", Kind::Known, Refusal::None});
  steps.push_back({"uid 3", Kind::Known, Refusal::None});
  steps.push_back({"uid 4", Kind::Known, Refusal::Listener});
  steps.push_back({"10.0.5.0/24", Kind::Stranger, Refusal::Listener});
  steps.push_back({"root", Kind::Administrator, Refusal::None});
  steps.push_back({"root", Kind::Administrator, Refusal::None});
  steps.push_back({"root", Kind::Administrator, Refusal::Listener});
  auto places = Play(budget, steps);
  EXPECT_EQ(budget->GetCount(), 16u);
}

TEST(ConnectionBudget, SourcesOfPeers) {
  SessionPeer account;
  account.address = "127.0.0.1";
  account.local = account.accountKnown = TRUE;
  account.uid = 1000;
  SessionPeer unknown = account;
  unknown.accountKnown = FALSE;
  unknown.address = "127.9.9.9";
  SessionPeer stranger, stranger6, printPeer, administrator;
  stranger.address = "10.77.0.3";
  stranger6.address = "2001:db8:1:2:3:4:5:6";
  printPeer.address = "10.77.0.2";
  printPeer.printPeer = TRUE;
  administrator = printPeer;
  administrator.administrator = TRUE;
  struct Case {
    const SessionPeer& peer;
    const char* source;
    Kind kind;
  } cases[] = {
      {account, "uid 1000", Kind::Known},
      {unknown, SessionPeer::kLocalWithoutAccount, Kind::Known},
      {stranger, "10.77.0.0/24", Kind::Stranger},
      {stranger6, "2001:db8:1:2::/64", Kind::Stranger},
      {printPeer, "10.77.0.2", Kind::Known},
      {administrator, "10.77.0.2", Kind::Administrator},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(CConnectionBudget::SourceOf(c.peer).GetString(), c.source);
    EXPECT_EQ(CConnectionBudget::KindOf(c.peer), c.kind) << c.source;
  }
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
