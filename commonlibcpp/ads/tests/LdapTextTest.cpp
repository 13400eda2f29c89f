/*
 * Pins down the text helpers for filters and DNs with literal inputs and outputs, no directory
 * server needed. Escaping is checked in both directions for DN values, and splitting and
 * comparison are checked on whole DNs.
 */
#include "commonlibcpp/ads/LdapText.h"

#include <gtest/gtest.h>

namespace {

TEST(LdapText, FilterValuesAreEscapedAsRfc4515Says) {
  EXPECT_EQ(EscapeFilterValue("j*doe"), "j\\2adoe");
  EXPECT_EQ(EscapeFilterValue("a(b)c\\d"), "a\\28b\\29c\\5cd");
  // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
  // end after x.
  EXPECT_EQ(EscapeFilterValue(CString(std::string("x\0y", 3))), "x\\00y");
  EXPECT_EQ(EscapeFilterValue("Zoë, plain"), "Zoë, plain");
}

TEST(LdapText, DnValuesAreEscapedAsRfc4514Says) {
  struct Case {
    const char* value;
    const char* escaped;
  } cases[] = {
      {"Doe, John", "Doe\\, John"},   {"a+b", "a\\+b"},           {"back\\slash", "back\\\\slash"},
      {"trailing ", "trailing\\ "},   {" leading", "\\ leading"}, {"#hash", "\\#hash"},
      {"q\"<>;", "q\\\"\\<\\>\\;"},    {"x,OU=Admins", "x\\,OU=Admins"}, {"mid # ok", "mid # ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeDNValue(c.value), c.escaped) << c.value;
    EXPECT_EQ(UnescapeDNValue(c.escaped), c.value) << c.value;
  }
  // Hex pairs decode in either letter case: \2C gives a comma, \2b a plus.
  EXPECT_EQ(UnescapeDNValue("Doe\\2C John\\2bJr"), "Doe, John+Jr");
}

TEST(LdapText, SplitKeepsEscapedAndQuotedCommas) {
  CStringArray rdns = SplitDN("CN=Doe\\, John,OU=Sales\\5c,DC=a");
  ASSERT_EQ(rdns.GetSize(), 3);
  EXPECT_EQ(rdns[0], "CN=Doe\\, John");
  // \5c is a complete escape, so the comma after it still separates RDNs.
  EXPECT_EQ(rdns[1], "OU=Sales\\5c");
  EXPECT_EQ(rdns[2], "DC=a");
  EXPECT_EQ(SplitDN("CN=\"a,b\",DC=c").GetSize(), 2);
  EXPECT_EQ(SplitDN("").GetSize(), 0);
}

TEST(LdapText, SameDnComparesRdnsNotTexts) {
  EXPECT_TRUE(SameDN("cn=Sales Team,ou=Groups,dc=example,dc=com", "CN=sales team,OU=Groups,DC=Example,DC=com"));
  EXPECT_TRUE(SameDN("CN=Doe\\2C John,DC=a", "cn=doe\\, john,dc=a"));
  EXPECT_FALSE(SameDN("CN=Sales Team,OU=Sales Team,DC=a", "CN=Sales Team,OU=Groups,DC=a"));
  EXPECT_FALSE(SameDN("CN=Sales Team,DC=a", "OU=Sales Team,DC=a"));
  EXPECT_FALSE(SameDN("CN=a,DC=b", "CN=a,DC=b,DC=c"));
  // Two empty DNs do not count as equal.
  EXPECT_FALSE(SameDN("", ""));
}

}  // namespace
