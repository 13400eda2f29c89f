/*
 * Pins the path, name and log-text helpers to exact results for literal inputs, without a
 * directory. The path tests walk tables of cases or feed the result of one helper to another, so
 * that building a child and taking its parent are checked as inverses. The text tests compare
 * whole strings, trailing commas and blanks included, so any change of a format shows up here.
 */
#include "commonlibcpp/ads/ADsHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(ADsHelpers, ParseLDAPPathSplitsTheFirstNameOff) {
  struct Case {
    const char* path;
    BOOL ok;
    const char* name;
    int kind;
    const char* parent;
  } cases[] = {
      {"LDAP://CN=x,OU=Sales,DC=a,DC=b", TRUE, "x", LDAP_PATH_CN, "LDAP://OU=Sales,DC=a,DC=b"},
      {"OU=Sales,DC=a", TRUE, "Sales", LDAP_PATH_OU, "LDAP://DC=a"},
      {"dc=a", TRUE, "a", LDAP_PATH_DC, "LDAP://"},
      {"LDAP://CN=Doe\\, John,OU=Sales,DC=a", TRUE, "Doe, John", LDAP_PATH_CN, "LDAP://OU=Sales,DC=a"},
      {"LDAP://srv:389/CN=x,DC=a", TRUE, "x", LDAP_PATH_CN, "LDAP://srv:389/DC=a"},
      {"LDAP://O=x,DC=a", FALSE, "", 0, ""},
      {"CN", FALSE, "", 0, ""},
      {"Name=x", FALSE, "", 0, ""},
  };
  for (const Case& c : cases) {
    // The outputs are declared inside the loop, so a result left by an earlier case cannot pass
    // for this one.
    CString parent, name;
    int kind = -1;
    ASSERT_EQ(ParseLDAPPath(c.path, parent, name, kind), c.ok) << c.path;
    // For a refused path only the return value is checked; the name, kind and parent in its row
    // are fillers.
    if (!c.ok) continue;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(kind, c.kind) << c.path;
    EXPECT_EQ(parent, c.parent) << c.path;
  }
  CString name;
  int kind = 0;
  // ParseLDAPName insists on the prefix, in either case, while ParseLDAPPath above also takes a
  // bare DN.
  EXPECT_FALSE(ParseLDAPName("CN=x,DC=y", name, kind));
  EXPECT_TRUE(ParseLDAPName("ldap://CN=x,DC=y", name, kind));
  EXPECT_EQ(name, "x");
}

TEST(ADsHelpers, PathSplitterTellsTheServerFromASlashInTheDn) {
  struct Case {
    const char* path;
    const char* server;
    const char* dn;
  } cases[] = {
      {"LDAP://CN=Print/Scan,OU=x,DC=a", "", "CN=Print/Scan,OU=x,DC=a"},
      {"LDAP://DC01/CN=Print/Scan,DC=a", "DC01", "CN=Print/Scan,DC=a"},
      {"ldap://127.0.0.1:389/DC=a", "127.0.0.1:389", "DC=a"},
      {"LDAP://DC01", "DC01", ""},
      {"LDAP://RootDSE", "", ""},
  };
  for (const Case& c : cases) {
    // The "?" start values show that an expected "" was really written and not just left over.
    CString server = "?", dn = "?";
    ASSERT_TRUE(SplitLDAPPath(c.path, server, dn)) << c.path;
    EXPECT_EQ(server, c.server) << c.path;
    EXPECT_EQ(dn, c.dn) << c.path;
  }
  CString server, dn;
  EXPECT_FALSE(SplitLDAPPath("CN=x,DC=a", server, dn));
}

TEST(ADsHelpers, ChildPathsEscapeTheNameAndParentsUndoThem) {
  // With a null type the name is a ready-made "CN=x," put in front as it stands; with a type the
  // helper adds the "CN=" and the comma itself.
  EXPECT_EQ(BuildChildPath("LDAP://OU=Sales,DC=a", "CN=x,", nullptr), "LDAP://CN=x,OU=Sales,DC=a");
  EXPECT_EQ(BuildChildPath("LDAP://OU=Sales,DC=a", "x", "CN"), "LDAP://CN=x,OU=Sales,DC=a");
  EXPECT_EQ(MakeChildPath("LDAP://OU=Sales,DC=a", "x,OU=Admins", "CN"), "LDAP://CN=x\\,OU=Admins,OU=Sales,DC=a");
  EXPECT_EQ(GetParentLDAPPath("LDAP://CN=x,OU=Sales,DC=a"), "LDAP://OU=Sales,DC=a");
  // The escaped comma keeps "x,OU=Admins" one RDN, so the parent is OU=Sales and not OU=Admins.
  EXPECT_EQ(GetParentLDAPPath(MakeChildPath("LDAP://OU=Sales,DC=a", "x,OU=Admins", "CN")), "LDAP://OU=Sales,DC=a");
  EXPECT_EQ(GetParentLDAPPath("LDAP://Name=x,DC=a"), "");
  // A container that names its server keeps it in front of the child.
  EXPECT_EQ(MakeChildPath("LDAP://DC01/OU=Sales,DC=a", "x", "CN"), "LDAP://DC01/CN=x,OU=Sales,DC=a");
  EXPECT_EQ(BuildChildPath("LDAP://DC01/OU=Sales,DC=a", "x", "CN"), "LDAP://DC01/CN=x,OU=Sales,DC=a");
  EXPECT_EQ(BuildChildPath("LDAP://DC01:636/OU=Sales,DC=a", "CN=x,", nullptr), "LDAP://DC01:636/CN=x,OU=Sales,DC=a");
  EXPECT_EQ(GetParentLDAPPath(MakeChildPath("LDAP://DC01/OU=Sales,DC=a", "x", "CN")), "LDAP://DC01/OU=Sales,DC=a");
  EXPECT_EQ(StripLDAPPrefix("ldap://DC=x"), "DC=x");
  EXPECT_EQ(StripLDAPPrefix("DC=x"), "DC=x");
  EXPECT_EQ(StripLDAPPrefix("LDAP"), "LDAP");
}

TEST(ADsHelpers, UserFlagTexts) {
  // 0x202 is 0x200 + 0x2, and every name is followed by a comma, the last one too. 0x10240 below
  // splits the same way into 0x10000 + 0x200 + 0x40.
  EXPECT_EQ(GetUserFlagsShortText(0x202), "ACCOUNTDISABLE,NORMAL_ACCOUNT,");
  EXPECT_EQ(GetUserFlagsShortText(0x10240), "NORMAL_ACCOUNT,DONT_EXPIRE_PASSWD,PASSWD_CANT_CHANGE,");
  EXPECT_EQ(GetUserFlagsShortText(0x80), "unknown user flags:00000080h");
  EXPECT_EQ(GetUserFlagsShortText(0), "");
  EXPECT_EQ(GetUserFlagsText(0x202), "ADS_UF_ACCOUNTDISABLE,ADS_UF_NORMAL_ACCOUNT,");
  EXPECT_EQ(GetUserFlagsText(0x4), "");
  EXPECT_EQ(GetUserFlagsText(0x1000000), "ADS_UF_TRUSTED_TO_AUTHENTICATE_FOR_DELEGATION,");
}

TEST(ADsHelpers, ColumnAndEntryLines) {
  // The length is given because the bytes are binary; ten go in and the line shows the first
  // eight.
  ADS_SEARCH_COLUMN guid{"objectGUID", ADSTYPE_OCTET_STRING, {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10)}};
  EXPECT_EQ(GetADsSearchColumnText(guid), "objectGUID(octetstring)01 02 03 04 05 06 07 08 ");
  ADS_SEARCH_COLUMN control{"userAccountControl", ADSTYPE_INTEGER, {"514"}};
  EXPECT_EQ(GetADsSearchColumnText(control), "userAccountControl(int)=514 (00000202h) count:1");
  ADS_SEARCH_COLUMN parameters{"userParameters", ADSTYPE_CASE_IGNORE_STRING, {"secret"}};
  EXPECT_EQ(GetADsSearchColumnText(parameters), "[01]userParameters(CIS)(1 items)=[Not  displayed]");
  parameters.pszAttrName = "UserParameters";
  EXPECT_EQ(GetADsSearchColumnText(parameters), "[01]UserParameters(CIS)(1 items)=secret");
  // This text is month first and keeps the UTC hour as sent, whatever the time zone of the
  // process.
  ADS_SEARCH_COLUMN created{"whenCreated", ADSTYPE_UTC_TIME, {"20240305070809.0Z"}};
  EXPECT_EQ(GetADsSearchColumnText(created), "whenCreated(UTC_TIME)=03/05/2024 07:08:09");
  ADS_SEARCH_COLUMN many{"memberOf", ADSTYPE_DN_STRING, {"CN=a", "CN=b"}};
  EXPECT_EQ(GetADsSearchColumnText(many), "[02]memberOf(CIS)(2 items)=CN=a|CN=b");
  ADS_SEARCH_COLUMN exact{"x", ADSTYPE_CASE_EXACT_STRING, {"v"}};
  EXPECT_EQ(GetADsSearchColumnText(exact), "[01]x(CIS)(1 items)=v");
  ADS_ATTR_INFO entry{"x", ADS_ATTR_UPDATE, ADSTYPE_CASE_EXACT_STRING, {"v"}};
  EXPECT_EQ(GetADsAttrInfoText(entry), "Column:x type:ADSTYPE_CASE_EXACT_STRING");
  // 4294967298 is 1 * 2^32 + 2, hence the high part 1, the low part 2 and the hex form
  // 0000000100000002.
  ADS_SEARCH_COLUMN large{"lockoutTime", ADSTYPE_LARGE_INTEGER, {"4294967298"}};
  EXPECT_EQ(GetADsSearchColumnText(large), "lockoutTime(largeint)=1(2) (0000000100000002h) count:1");
}

TEST(ADsHelpers, TypeAndScopeNames) {
  // These names are C strings, so EXPECT_STREQ compares their text where EXPECT_EQ would compare
  // pointers. 0 and 29 lie just outside the named range and must still give a text.
  EXPECT_STREQ(GetADsTypeName(1), "ADSTYPE_DN_STRING");
  EXPECT_STREQ(GetADsTypeName(25), "ADSTYPE_NT_SECURITY_DESCRIPTOR");
  EXPECT_STREQ(GetADsTypeName(28), "ADSTYPE_DN_WITH_STRING");
  EXPECT_STREQ(GetADsTypeName(0), "[Unknown ADS type]");
  EXPECT_STREQ(GetADsTypeName(29), "[Unknown ADS type]");
  EXPECT_EQ(GetSearchScopeName(0), "ScopeBase");
  EXPECT_EQ(GetSearchScopeName(1), "ScopeOneLevel");
  EXPECT_EQ(GetSearchScopeName(2), "ScopeSubTree");
  EXPECT_EQ(GetSearchScopeName(7), "UnknownScopeValue");
}

}  // namespace
