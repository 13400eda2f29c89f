// A listener's connection budget: its total, each source's share, the strangers' part, their networks
// and addresses, the room kept for administrators, places given back by their holders, strangers'
// places awaiting a request that go to newcomers (idle ones; one whose request is arriving only when
// its address is its network's busiest, two places more than the newcomer's, or lost a place just
// before), and one refusal line per source and second.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/SystemTime.h"
#include "service/program/ConnectionBudget.h"

namespace {

using Kind = CConnectionBudget::PeerKind;
using Refusal = CConnectionBudget::Refusal;

struct Step {
  const char* source;
  Kind kind;
  Refusal expected;
  // A stranger's own address (its source is then the prefix).
  const char* address = "";
};

using Places = std::vector<std::unique_ptr<CConnectionBudget::CPlace>>;

// Takes the steps' places in order; the places taken stay held until the vector goes.
Places Play(const std::shared_ptr<CConnectionBudget>& budget, const std::vector<Step>& steps) {
  Places places;
  for (const Step& step : steps) {
    ULONGLONG id = 0;
    Refusal refusal = budget->Take({step.source, step.kind, step.address, ""}, GetTickCount64(), id);
    EXPECT_EQ(refusal, step.expected) << step.source << " " << step.address << " after " << places.size();
    if (refusal == Refusal::None) places.push_back(std::make_unique<CConnectionBudget::CPlace>(budget, id, 0));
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
  ULONGLONG id = 0;
  EXPECT_EQ(budget->Take({"10.0.0.1", Kind::Known, "", ""}, GetTickCount64(), id), Refusal::None);
  budget->Give(id);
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
  std::vector<Step> steps{{"10.0.1.0/24", Kind::Stranger, Refusal::None, "10.0.1.1"},
                          {"10.0.1.0/24", Kind::Stranger, Refusal::Source, "10.0.1.2"},
                          {"10.0.2.0/24", Kind::Stranger, Refusal::None, "10.0.2.1"},
                          {"10.0.2.0/24", Kind::Stranger, Refusal::Source, "10.0.2.2"},
                          {"10.0.3.0/24", Kind::Stranger, Refusal::None, "10.0.3.1"},
                          {"10.0.3.0/24", Kind::Stranger, Refusal::Source, "10.0.3.2"}};
  steps.push_back({"10.0.4.0/24", Kind::Stranger, Refusal::None, "10.0.4.1"});
  steps.push_back({"10.0.5.0/24", Kind::Stranger, Refusal::Strangers, "10.0.5.1"});
  for (const char* account : {"uid 1", "uid 2"}) {
    for (int i = 0; i < 4; ++i) steps.push_back({account, Kind::Known, Refusal::None});
  }
  steps.push_back({"uid 3", Kind::Known, Refusal::None});
  steps.push_back({"uid 3", Kind::Known, Refusal::None});
  steps.push_back({"uid 4", Kind::Known, Refusal::Listener});
  steps.push_back({"10.0.5.0/24", Kind::Stranger, Refusal::Listener, "10.0.5.1"});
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
  SessionPeer stranger, stranger6, printPeer, administrator, vouched;
  stranger.address = "10.77.0.3";
  vouched.address = "10.77.0.5";
  stranger6.address = "2001:db8:1:2:3:4:5:6";
  printPeer.address = "10.77.0.2";
  printPeer.printPeer = TRUE;
  administrator = printPeer;
  administrator.administrator = TRUE;
  // The listener vouches for 10.77.0.5 (as the HTTP daemon for a source that signed an account in).
  CConnectionBudget budget(64, 8, [](const CString& address) { return address == "10.77.0.5"; });
  struct Case {
    const SessionPeer& peer;
    const char* source;
    Kind kind;
    const char* address;
    const char* network = "";
  } cases[] = {
      {account, "uid 1000", Kind::Known, ""},
      {unknown, SessionPeer::kLocalWithoutAccount, Kind::Known, ""},
      {stranger, "10.77.0.0/24", Kind::Stranger, "10.77.0.3"},
      // An IPv6 stranger is its /64, within its /56, within its /48.
      {stranger6, "2001:db8:1::/48", Kind::Stranger, "2001:db8:1:2::/64", "2001:db8:1::/56"},
      {printPeer, "10.77.0.2", Kind::Known, ""},
      {administrator, "10.77.0.2", Kind::Administrator, ""},
      {vouched, "10.77.0.5", Kind::Known, ""},
  };
  for (const Case& c : cases) {
    CConnectionBudget::Claim claim = budget.ClaimOf(c.peer);
    EXPECT_STREQ(claim.source.GetString(), c.source);
    EXPECT_EQ(claim.kind, c.kind) << c.source;
    EXPECT_STREQ(claim.address.GetString(), c.address) << c.source;
    EXPECT_STREQ(claim.network.GetString(), c.network) << c.source;
  }
}

// A peer of the arrival's text: "uid <n>" a local account, else a remote stranger of that address.
SessionPeer PeerOf(const std::string& text) {
  SessionPeer peer;
  peer.address = text.rfind("uid ", 0) == 0 ? "127.0.0.1" : text.c_str();
  peer.local = peer.accountKnown = text.rfind("uid ", 0) == 0;
  if (peer.local) peer.uid = static_cast<uid_t>(std::stoul(text.substr(4)));
  return peer;
}

// What a connection has done when the next one comes: its request came whole (it awaits none), or it
// awaits one and has sent nothing, nothing for the arriving time, or bytes within it.
enum class Awaits { No, Silent, Stale, Arriving };

// Connections arrive in order; those that await a request have a socket the budget may shut down when a
// newcomer takes their place.
TEST(ConnectionBudget, StrangersPlacesAwaitingARequestGoToNewcomersAndOneAddressHoldsHalfItsShare) {
  const ULONGLONG now = 1000000;
  struct Arrival {
    const char* peer;
    Awaits awaits;
    Refusal expected;
    // The arrival whose place this one takes, -1 for none.
    int takes = -1;
  };
  struct Scenario {
    const char* name;
    DWORD total;
    std::vector<Arrival> arrivals;
    UINT heldAtEnd;
  } scenarios[] = {
      // 64 connections: 16 for strangers, 4 a prefix, 2 an address.
      {"one address holds half its prefix's share",
       64,
       {{"10.1.0.1", Awaits::No, Refusal::None}, {"10.1.0.1", Awaits::No, Refusal::None},
        {"10.1.0.1", Awaits::Silent, Refusal::Address}, {"10.1.0.2", Awaits::No, Refusal::None},
        {"10.1.0.3", Awaits::No, Refusal::None}, {"10.1.0.4", Awaits::Silent, Refusal::Source}},
       4},
      {"a newcomer of a full prefix takes the oldest place of it that awaits a request",
       64,
       {{"10.1.0.1", Awaits::Silent, Refusal::None}, {"10.1.0.1", Awaits::Silent, Refusal::None},
        {"10.1.0.2", Awaits::No, Refusal::None}, {"10.1.0.2", Awaits::Silent, Refusal::None},
        {"10.2.0.1", Awaits::Silent, Refusal::None}, {"10.1.0.3", Awaits::No, Refusal::None, 0},
        {"10.1.0.3", Awaits::No, Refusal::None, 1}, {"10.1.0.4", Awaits::No, Refusal::None, 3},
        {"10.1.0.4", Awaits::No, Refusal::Source}},
       5},
      // 16 connections: 4 for strangers, 1 a prefix and an address.
      {"a newcomer takes the oldest stranger's place that awaits a request when the strangers' part is full",
       16,
       {{"10.1.0.1", Awaits::No, Refusal::None}, {"10.2.0.1", Awaits::Silent, Refusal::None},
        {"10.3.0.1", Awaits::Silent, Refusal::None}, {"10.4.0.1", Awaits::No, Refusal::None},
        {"10.5.0.1", Awaits::No, Refusal::None, 1}, {"10.6.0.1", Awaits::Silent, Refusal::None, 2},
        {"10.7.0.1", Awaits::No, Refusal::None, 5}, {"10.8.0.1", Awaits::No, Refusal::Strangers}},
       4},
      {"a newcomer takes an idle place before an older one whose request is arriving, and none of its own address's "
       "that is arriving",
       64,
       {{"10.1.0.1", Awaits::Arriving, Refusal::None}, {"10.1.0.2", Awaits::Stale, Refusal::None},
        {"10.1.0.2", Awaits::Arriving, Refusal::None}, {"10.1.0.3", Awaits::Arriving, Refusal::None},
        {"10.1.0.4", Awaits::Arriving, Refusal::None, 1}, {"10.1.0.4", Awaits::Arriving, Refusal::Source},
        {"10.1.0.5", Awaits::No, Refusal::Source}},
       4},
      {"with the strangers' part full, idle places go and arriving ones stay",
       16,
       {{"10.1.0.1", Awaits::Arriving, Refusal::None}, {"10.2.0.1", Awaits::Silent, Refusal::None},
        {"10.3.0.1", Awaits::Stale, Refusal::None}, {"10.4.0.1", Awaits::Arriving, Refusal::None},
        {"10.5.0.1", Awaits::No, Refusal::None, 1}, {"10.6.0.1", Awaits::No, Refusal::None, 2},
        {"10.7.0.1", Awaits::No, Refusal::Strangers}},
       4},
      {"with every place arriving, the oldest of the busiest address goes to a newcomer holding two places fewer; one "
       "place fewer, or as many, takes nothing",
       64,
       {{"10.1.0.1", Awaits::Arriving, Refusal::None}, {"10.1.0.1", Awaits::Arriving, Refusal::None},
        {"10.1.0.2", Awaits::Arriving, Refusal::None}, {"10.1.0.3", Awaits::Arriving, Refusal::None},
        {"10.1.0.2", Awaits::Arriving, Refusal::Source}, {"10.1.0.4", Awaits::Arriving, Refusal::None, 0},
        {"10.1.0.4", Awaits::Arriving, Refusal::Source}},
       4},
      // 128 connections: 32 for strangers, 8 a /24, 4 an address.
      {"the busiest address's idle place goes before its older arriving one, which goes next; one place fewer takes "
       "nothing",
       128,
       {{"10.1.0.1", Awaits::Arriving, Refusal::None}, {"10.1.0.1", Awaits::Stale, Refusal::None},
        {"10.1.0.1", Awaits::Arriving, Refusal::None}, {"10.1.0.2", Awaits::Arriving, Refusal::None},
        {"10.1.0.3", Awaits::Arriving, Refusal::None}, {"10.1.0.4", Awaits::Arriving, Refusal::None},
        {"10.1.0.5", Awaits::Arriving, Refusal::None}, {"10.1.0.6", Awaits::Arriving, Refusal::None},
        {"10.1.0.7", Awaits::Arriving, Refusal::None, 1}, {"10.1.0.8", Awaits::Arriving, Refusal::None, 0},
        {"10.1.0.9", Awaits::Arriving, Refusal::Source}},
       8},
      {"an address that lost a place takes only idle places of its own, and those it takes then go to the next "
       "newcomer",
       64,
       {{"10.1.0.1", Awaits::Stale, Refusal::None}, {"10.1.0.2", Awaits::Stale, Refusal::None},
        {"10.1.0.1", Awaits::Stale, Refusal::None}, {"10.1.0.3", Awaits::Arriving, Refusal::None},
        {"10.1.0.4", Awaits::Arriving, Refusal::None, 0}, {"10.1.0.1", Awaits::Arriving, Refusal::None, 2},
        {"10.1.0.5", Awaits::Arriving, Refusal::None, 1}, {"10.1.0.5", Awaits::Arriving, Refusal::None, 5},
        {"10.1.0.1", Awaits::Arriving, Refusal::Source}},
       4},
      // 128 connections: 32 for strangers, 8 a /48 (as a /24), 4 a /56, 2 a /64.
      {"an IPv6 stranger counts as its /64, within its /56, within its /48",
       128,
       {{"2001:db8:0:100::1", Awaits::No, Refusal::None}, {"2001:db8:0:100::2", Awaits::No, Refusal::None},
        {"2001:db8:0:100::3", Awaits::No, Refusal::Address}, {"2001:db8:0:101::1", Awaits::No, Refusal::None},
        {"2001:db8:0:101::1", Awaits::No, Refusal::None}, {"2001:db8:0:102::1", Awaits::No, Refusal::Network},
        {"2001:db8:0:200::1", Awaits::No, Refusal::None}, {"2001:db8:0:200::1", Awaits::No, Refusal::None},
        {"2001:db8:0:201::1", Awaits::No, Refusal::None}, {"2001:db8:0:201::1", Awaits::No, Refusal::None},
        {"2001:db8:0:300::1", Awaits::No, Refusal::Source}, {"2001:db8:1::1", Awaits::No, Refusal::None},
        {"10.1.0.1", Awaits::No, Refusal::None}},
       10},
      {"known peers' places are never taken",
       16,
       {{"uid 1", Awaits::Silent, Refusal::None}, {"10.1.0.1", Awaits::No, Refusal::None},
        {"10.2.0.1", Awaits::No, Refusal::None}, {"10.3.0.1", Awaits::No, Refusal::None},
        {"10.4.0.1", Awaits::No, Refusal::None}, {"10.5.0.1", Awaits::No, Refusal::Strangers}},
       5},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    auto budget = std::make_shared<CConnectionBudget>(scenario.total, 64);
    std::vector<CConnectionBudget::CPlace> places(scenario.arrivals.size());
    std::vector<int> peerEnds(scenario.arrivals.size(), -1);
    std::vector<int> sockets(scenario.arrivals.size(), -1);
    std::vector<bool> taken(scenario.arrivals.size(), false);
    std::vector<std::atomic<ULONGLONG>> stamps(scenario.arrivals.size());
    for (size_t i = 0; i < scenario.arrivals.size(); ++i) {
      const Arrival& arrival = scenario.arrivals[i];
      ULONGLONG id = 0;
      Refusal refusal = budget->Take(budget->ClaimOf(PeerOf(arrival.peer)), now, id);
      EXPECT_EQ(refusal, arrival.expected) << "arrival " << i << " of " << arrival.peer;
      if (arrival.takes >= 0) taken[static_cast<size_t>(arrival.takes)] = true;
      for (size_t j = 0; j < i; ++j) EXPECT_EQ(places[j].Evicted(), taken[j]) << "arrival " << j << " after " << i;
      if (refusal != Refusal::None) continue;
      places[i] = CConnectionBudget::CPlace(budget, id, 0);
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      sockets[i] = pair[0];
      peerEnds[i] = pair[1];
      if (arrival.awaits == Awaits::No) continue;
      if (arrival.awaits != Awaits::Silent) {
        stamps[i] = now - CConnectionBudget::kArrivingWithin + (arrival.awaits == Awaits::Arriving ? 1 : 0);
      }
      places[i].AwaitRequest(pair[0], stamps[i]);
    }
    EXPECT_EQ(budget->GetCount(), scenario.heldAtEnd);
    for (size_t i = 0; i < places.size(); ++i) {
      if (sockets[i] < 0) continue;
      // A taken place's socket is shut down: its peer reads the end; the others stay open.
      char byte = 0;
      EXPECT_EQ(recv(peerEnds[i], &byte, 1, MSG_DONTWAIT), places[i].Evicted() ? 0 : -1) << "arrival " << i;
      EXPECT_EQ(places[i].RequestReceived(), !places[i].Evicted()) << "arrival " << i;
      places[i].Release();
      close(sockets[i]);
      close(peerEnds[i]);
    }
    EXPECT_EQ(budget->GetCount(), 0u);
  }
}

// The tunnel's place is an administrator's until the PROXY line names the client: it then becomes the
// client's, and a client without a place left loses the connection's.
TEST(ConnectionBudget, APlaceMovesToTheClientAPROXYLineNames) {
  auto budget = std::make_shared<CConnectionBudget>(64, 64);
  SessionPeer tunnel = PeerOf("uid 0");
  tunnel.administrator = TRUE;
  std::vector<CConnectionBudget::CPlace> places(3);
  for (CConnectionBudget::CPlace& place : places) ASSERT_TRUE(CConnectionBudget::TakePlace(budget, tunnel, place, 1, 2));
  EXPECT_EQ(budget->GetCount("10.9.0.0/24"), 0u);
  EXPECT_TRUE(places[0].MoveTo(PeerOf("10.9.0.7"), 3));
  EXPECT_TRUE(places[1].MoveTo(PeerOf("10.9.0.7"), 4));
  EXPECT_EQ(budget->GetCount("10.9.0.0/24"), 2u);
  EXPECT_FALSE(places[2].MoveTo(PeerOf("10.9.0.7"), 5));
  EXPECT_EQ(budget->GetCount(), 2u);
  places.clear();
  EXPECT_EQ(budget->GetCount(), 0u);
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
