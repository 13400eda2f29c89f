// The names issued to accounts: each account holds its bound, its oldest expire first, a claim frees
// a place.
#include <gtest/gtest.h>

#include "service/archive/IssuedArchiveNames.h"

namespace {

TEST(IssuedArchiveNamesTest, AnAccountHoldsAtMostItsBoundOfNamesNotYetClaimed) {
  CIssuedArchiveNames issued;
  // Only the number differs, so a lower index means an older issue; the ull suffix keeps the
  // 17-digit number in 64 bits.
  auto name = [](size_t i) { return "AR-" + std::to_string(20261217000000000ull + i) + ".zar"; };
  for (size_t i = 0; i < CIssuedArchiveNames::kPerOwner; ++i) EXPECT_TRUE(issued.Issue(name(i), "S-1-22-1-1000").empty());
  EXPECT_TRUE(issued.Issue("AR-bob.zar", "S-1-22-1-1001").empty());
  // With the account full, one more name pushes out its oldest and returns it; the other account's
  // name is left alone.
  EXPECT_EQ(issued.Issue(name(100), "S-1-22-1-1000"), std::vector<std::string>{name(0)});
  EXPECT_FALSE(issued.IsIssuedTo(name(0), "S-1-22-1-1000"));
  // The owner's identifier matches whatever its letter case.
  EXPECT_TRUE(issued.IsIssuedTo(name(1), "s-1-22-1-1000"));
  EXPECT_FALSE(issued.IsIssuedTo(name(1), "S-1-22-1-1001"));
  EXPECT_EQ(issued.GetCount("S-1-22-1-1000"), CIssuedArchiveNames::kPerOwner);
  issued.Claim(name(5));
  EXPECT_FALSE(issued.IsIssuedTo(name(5), "S-1-22-1-1000"));
  // The claim of name(5) left one place, which name(101) fills; name(102) then expires name(1),
  // the oldest left.
  EXPECT_TRUE(issued.Issue(name(101), "S-1-22-1-1000").empty());
  EXPECT_EQ(issued.Issue(name(102), "S-1-22-1-1000"), std::vector<std::string>{name(1)});
  EXPECT_TRUE(issued.IsIssuedTo("AR-bob.zar", "S-1-22-1-1001"));
  EXPECT_EQ(issued.GetCount("S-1-22-1-1001"), 1u);
}

}  // namespace
