// The directory library against a real slapd with an AD-like schema; ldapsearch, ldapadd and
// ldapwhoami are the independent peers that check what our layer wrote.
#include <gtest/gtest.h>
#include <ldap.h>

#include <algorithm>

#include "commonlibcpp/ads/ADsError.h"
#include "commonlibcpp/ads/ADsHelpers.h"
#include "commonlibcpp/ads/ActiveDirectoryServices.h"
#include "commonlibcpp/ads/ChangePasswordAccess.h"
#include "commonlibcpp/ads/LdapText.h"
#include "commonlibcpp/ads/tests/SlapdSupport.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/Security.h"
#include "platform/tests/ScopedEnv.h"

namespace {

// These are the texts that reading John Doe must give back; SidBytes and GuidBytes supply the same
// two values in the binary form that is loaded into the server.
const char kUserSid[] = "S-1-5-21-1004336348-1177238915-682003330-1105";
const char kUserGuid[] = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

// Copies by iterator range, because a SID contains zero bytes that would end a C string.
std::string SidBytes(const char* text) {
  SidBuffer sid = SidFromText(text);
  return std::string(sid.begin(), sid.end());
}

// The stored form of kUserGuid. Its first three fields are little-endian, so FF 19 96 6F reads
// 6F9619FF, 86 8B reads 8B86 and 11 D0 reads D011; the last eight bytes stand in reading order.
std::string GuidBytes() {
  const unsigned char bytes[16] = {0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0,
                                   0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF};
  return std::string(reinterpret_cast<const char*>(bytes), 16);
}

// The change-password entry of one trustee.
std::vector<BYTE> ChangePasswordAce(const char* sid, BYTE type) {
  // The SidBuffer is a temporary that lives until the end of this expression, long enough for
  // CreateACE, which returns the entry as bytes of its own.
  return CreateACE(SidPtr(SidFromText(sid)), CHANGE_PASSWORD_GUID, ADS_RIGHT_DS_CONTROL_ACCESS, type, 0,
                   ADS_FLAG_OBJECT_TYPE_PRESENT);
}

// A self-relative descriptor: owner and group Administrators, Everyone may read, then the given entries.
std::string DescriptorBytes(const std::vector<std::vector<BYTE>>& entries = {}) {
  // The absolute descriptor below only points at these SIDs and at the ACL, so all of them must
  // stay alive until the self-relative copy is made.
  SidBuffer admins = SidFromText("S-1-5-32-544"), everyone = SidFromText("S-1-1-0");
  // The first 64 bytes hold the ACL header and the entry for Everyone, 8 + 20 bytes. Each further
  // entry gets 64; a change-password entry for a one-part SID needs 40.
  std::vector<BYTE> acl(64 + 64 * entries.size());
  InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION_DS);
  AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION_DS, 0x00020094, SidPtr(everyone));
  // MAXDWORD appends, so the entries are stored in the order given, which the tests on entry order
  // depend on.
  for (const std::vector<BYTE>& ace : entries)
    AddAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION_DS, MAXDWORD, const_cast<BYTE*>(ace.data()),
           static_cast<DWORD>(ace.size()));
  SECURITY_DESCRIPTOR absolute = {};
  InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&absolute, SidPtr(admins), FALSE);
  SetSecurityDescriptorGroup(&absolute, SidPtr(admins), FALSE);
  SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE);
  // The first call has no buffer and only reports the length needed; the second fills a string of
  // that size. The result holds offsets instead of pointers and can be stored as an attribute
  // value.
  DWORD length = 0;
  MakeSelfRelativeSD(&absolute, nullptr, &length);
  std::string bytes(length, '\0');
  MakeSelfRelativeSD(&absolute, bytes.data(), &length);
  return bytes;
}

// The tree that the fixture loads. John Doe is in Sales Team, which is in All Staff, so he belongs
// to All Staff only through nesting, and Empty has no members. Parents come before their children
// because an entry can be added only under an existing one. Binary values are written to files
// first and named after ":<", as LDIF text cannot hold them directly. Many tests count these
// entries, so an addition here changes their expected numbers.
std::string DirectoryLdif(const SlapdServer& server) {
  std::string sid = server.WriteBinary("sid.bin", SidBytes(kUserSid));
  std::string groupSid = server.WriteBinary("group-sid.bin", SidBytes("S-1-5-21-1004336348-1177238915-682003330-2001"));
  std::string guid = server.WriteBinary("guid.bin", GuidBytes());
  // One byte more than the 200 that a value text shows, so that reading it has to cut.
  std::string photo = server.WriteBinary("photo.bin", std::string(201, '\xab'));
  std::string sd = server.WriteBinary("sd.bin", DescriptorBytes());
  return "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n"
         "dn: ou=Sales,dc=example,dc=com\nobjectClass: organizationalUnit\nou: Sales\n\n"
         "dn: ou=Groups,dc=example,dc=com\nobjectClass: organizationalUnit\nou: Groups\n\n"
         "dn: ou=Company,dc=example,dc=com\nobjectClass: organizationalUnit\nou: Company\n\n"
         "dn: cn=Users,dc=example,dc=com\nobjectClass: container\ncn: Users\n\n"
         "dn: cn=John Doe,ou=Sales,dc=example,dc=com\nobjectClass: user\ncn: John Doe\nsn: Doe\n"
         "givenName: John\nsAMAccountName: jdoe\nuserPrincipalName: jdoe@example.com\nobjectCategory: person\n"
         "distinguishedName: cn=John Doe,ou=Sales,dc=example,dc=com\nuserAccountControl: 514\n"
         "lockoutTime: 0\nwhenCreated: 20240305070809.0Z\nmail: jdoe@example.com\n"
         "objectSid:< " + sid + "\nobjectGUID:< " + guid + "\nthumbnailPhoto:< " + photo +
         "\nnTSecurityDescriptor:< " + sd + "\n\n"
         "dn: cn=Sales Team,ou=Groups,dc=example,dc=com\nobjectClass: group\ncn: Sales Team\n"
         "sAMAccountName: salesteam\nobjectCategory: group\n"
         "distinguishedName: cn=Sales Team,ou=Groups,dc=example,dc=com\nobjectSid:< " + groupSid + "\n"
         "member: cn=John Doe,ou=Sales,dc=example,dc=com\n\n"
         "dn: cn=All Staff,ou=Company,dc=example,dc=com\nobjectClass: group\ncn: All Staff\n"
         "sAMAccountName: allstaff\nobjectCategory: group\n"
         "distinguishedName: cn=All Staff,ou=Company,dc=example,dc=com\n"
         "member: cn=Sales Team,ou=Groups,dc=example,dc=com\n\n"
         "dn: cn=Empty,ou=Groups,dc=example,dc=com\nobjectClass: group\ncn: Empty\n"
         "sAMAccountName: empty\nobjectCategory: group\n"
         "distinguishedName: cn=Empty,ou=Groups,dc=example,dc=com\n\n";
}

// Every line the directory library logs, whatever its category.
CCaptureAppender& Capture() {
  // The static initializer runs once, so each logger gets the appender once; adding it at every
  // call would record each line several times. It is never deleted, because the loggers keep using
  // it until the process ends.
  static CCaptureAppender* capture = [] {
    auto* appender = new CCaptureAppender("Capture", PRIORITY_ALL);
    for (const char* category : {"net.brevok.common.ADS.ActiveDirectoryServices",
                                 "net.brevok.common.ADS.ADObject.IDirectorySearch",
                                 "net.brevok.common.ADS.ADObject.IADs", "net.brevok.common.ADS.ADObject.IADsUser",
                                 "net.brevok.common.ADS.ADObject.IADsGroup"}) {
      CLogger* log = CLogFactory::Instance().GetLogger(category);
      // The level is lowered to TRACE so that the loggers themselves hold nothing back from the
      // appender.
      log->SetLevel(PRIORITY_TRACE);
      log->AddAppender(appender);
    }
    return appender;
  }();
  return *capture;
}

bool Logged(const std::string& text) { return Capture().Contains(text); }

// The name comes back unescaped, so it can be compared directly with a common name. The result of
// the parse is not reported.
CString FirstName(const CString& dn) {
  CString parent, name;
  int kind = 0;
  ParseLDAPPath(dn, parent, name, kind);
  return name;
}

std::string Base64Decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char ch : text) {
    size_t digit = alphabet.find(ch);
    // Characters outside the alphabet, such as the "=" padding, are skipped.
    if (digit == std::string::npos) continue;
    // Every character adds six bits, and a byte is taken out as soon as eight are there. "TW" is
    // 19 and 22: 19 * 64 + 22 = 1238 with 12 bits, and 1238 >> 4 = 77, the letter M. Old bits that
    // stay in the value are masked off or shifted out of the unsigned.
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// The stored descriptor of a user (John Doe unless named) as ldapsearch shows it.
std::string StoredDescriptor(const SlapdServer& server, const std::string& dn = "cn=John Doe,ou=Sales,dc=example,dc=com") {
  // LDIF marks a base64 value with a double colon. The value is read to the end of its line, so
  // the output must not be folded. An absent attribute gives an empty string, which callers see as
  // an invalid descriptor.
  std::string text = server.Search(dn, "-s base nTSecurityDescriptor");
  size_t at = text.find("nTSecurityDescriptor:: ");
  if (at == std::string::npos) return "";
  // 23 is the length of the marker: 20 letters, two colons and a blank.
  at += 23;
  return Base64Decode(text.substr(at, text.find('\n', at) - at));
}

// Googletest makes a new fixture object for each test, so each one starts its own server and loads
// the tree afresh; changes made by one test cannot reach the next.
class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The appender is shared by the whole process. Without this, Logged could find a line that an
    // earlier test wrote.
    Capture().Clear();
    // A fatal failure in SetUp keeps the test body from running, so no test works against a server
    // that did not start.
    ASSERT_TRUE(server.Running()) << server.Log();
    ASSERT_TRUE(server.Load(DirectoryLdif(server)));
  }

  CString Path(const std::string& dn) const { return CString("LDAP://" + dn); }
  CActiveDirectoryServices Directory() const { return CActiveDirectoryServices(server.Host().c_str(), "example.com"); }

  // Time texts are local, so the zone is fixed for the fixture's lifetime: the stored 07:08:09 UTC
  // reads as 08:08:09.
  ScopedEnv tz{"TZ", "Europe/Paris"};
  SlapdServer server;
};

TEST_F(DirectoryTest, SpecialRightsSearchFindsTheOneUserAndTakesNamesLiterally) {
  // With "%" the controller is not named but looked up, as the test of the default controller
  // below shows.
  CActiveDirectoryServices directory("%", "");
  CADsAttributeList attributes("userPrincipalName");
  CADsSearchResults results;
  auto filterFor = [](const char* logon) {
    return "(&(objectClass=user)(objectCategory=person)(sAMAccountName=" + EscapeFilterValue(logon) + "))";
  };
  ASSERT_TRUE(directory.SearchObjects("LDAP://OU=Sales,DC=example,DC=com", filterFor("jdoe"), attributes, results,
                                      ADS_SCOPE_ONELEVEL));
  ASSERT_EQ(results.GetSize(), 1);
  EXPECT_EQ(results[0].GetFirst("userPrincipalName"), "jdoe@example.com");
  // Even a successful search leaves this code as the last result, because it ends by running out
  // of rows. Comparing with S_OK would be wrong here.
  EXPECT_EQ(directory.GetLastResult(), S_ADS_NOMORE_ROWS);

  // As a wildcard, "j*doe" would match "jdoe", since a star may stand for nothing. No rows
  // therefore means that the star was sent as a plain character.
  ASSERT_TRUE(directory.SearchObjects("LDAP://OU=Sales,DC=example,DC=com", filterFor("j*doe"), attributes, results,
                                      ADS_SCOPE_ONELEVEL));
  EXPECT_EQ(results.GetSize(), 0);
  std::string log = server.Log();
  // Lower case on both sides makes the check independent of how the server's log spells the
  // attribute name.
  std::transform(log.begin(), log.end(), log.begin(), ::tolower);
  EXPECT_NE(log.find("(samaccountname=j\\2adoe)"), std::string::npos) << log;

  // A search base that does not exist is a failure with LDAP's "no such object", unlike the search
  // above that succeeds with no rows.
  EXPECT_FALSE(directory.SearchObjects("LDAP://OU=Missing,DC=example,DC=com", filterFor("jdoe"), attributes,
                                       results, ADS_SCOPE_ONELEVEL));
  EXPECT_EQ(static_cast<DWORD>(directory.GetLastResult()), 0x80072030u);
  EXPECT_TRUE(Logged("unable to open ldap object 'LDAP://OU=Missing,DC=example,DC=com' (No such object (80072030))"));
}

TEST_F(DirectoryTest, DefaultControllerComesFromTheRootDse) {
  CActiveDirectoryServices directory("%", "");
  EXPECT_EQ(directory.GetDomainControllerName(), server.Host().c_str());
  EXPECT_TRUE(Logged("Default DC is '" + server.Host() + "'"));

  server.Stop();
  // Lines logged while the server was still up are dropped, so the check below sees only the
  // failed lookup. That lookup yields an empty name along with the log line.
  Capture().Clear();
  CActiveDirectoryServices unreachable("%", "");
  EXPECT_EQ(unreachable.GetDomainControllerName(), "");
  EXPECT_TRUE(Logged("unable to get default DC (Can't contact LDAP server (8007203A))"));
}

TEST_F(DirectoryTest, ValueTextsFollowTheAttributeSyntax) {
  CActiveDirectoryServices directory = Directory();
  CADsUser user;
  ASSERT_TRUE(directory.GetADUserFromLoginInGlobalScope("jdoe", "", user));
  EXPECT_EQ(user.m_objectSid, kUserSid);
  EXPECT_EQ(user.m_objectGUID, kUserGuid);
  EXPECT_EQ(user.m_created, "05/03/2024 08:08:09");
  EXPECT_EQ(user.m_commonName, "John Doe");
  // The flag is kept as its bit: 514 & 2 is 2.
  EXPECT_EQ(user.m_disabled, 2);
  EXPECT_EQ(user.m_lockedOut, 0);
  // Only the direct group is listed; All Staff, reached through Sales Team, is not. The DN is
  // compared without case, as the spelling is up to the directory.
  ASSERT_EQ(user.m_groups.GetSize(), 1);
  EXPECT_EQ(user.m_groups[0].CompareNoCase("cn=Sales Team,ou=Groups,dc=example,dc=com"), 0);

  CADsSearchResults results;
  ASSERT_TRUE(directory.SearchObjects("LDAP://OU=Sales,DC=example,DC=com", "(sAMAccountName=jdoe)",
                                      CADsAttributeList("thumbnailPhoto"), results, ADS_SCOPE_ONELEVEL));
  ASSERT_EQ(results.GetSize(), 1);
  std::string hex;
  for (int i = 0; i < 200; ++i) hex += "ab";
  EXPECT_EQ(results[0].GetFirst("thumbnailPhoto").str(), hex + "...");
}

TEST_F(DirectoryTest, ReadersFollowNestedMembershipByDN) {
  CActiveDirectoryServices directory = Directory();
  bool member = false;
  CStringArray groups;
  // The path is jdoe, Sales Team, All Staff: the list receives the groups as they are reached, so
  // the nested one is at index 1. The group is also found although its name is given in lower
  // case.
  ASSERT_TRUE(directory.IsUserMemberOfGroup("jdoe", "", "all staff", member, &groups));
  EXPECT_TRUE(member);
  ASSERT_EQ(groups.GetSize(), 2);
  EXPECT_EQ(FirstName(groups[1]), "All Staff");
  // The list is optional. The flag is still true from the call before, so false must have been
  // written by this one.
  ASSERT_TRUE(directory.IsUserMemberOfGroup("jdoe", "", "Empty", member, nullptr));
  EXPECT_FALSE(member);

  CADsGroups found;
  ASSERT_TRUE(directory.FindADGroupsFromPath("LDAP://DC=example,DC=com", "*", found, ADS_SCOPE_SUBTREE));
  EXPECT_EQ(found.GetSize(), 3);
  found.RemoveAll();
  // A star counts as "all" only when it is the whole name. Inside a longer name it is literal, so
  // "S*" does not find Sales Team.
  ASSERT_TRUE(directory.FindADGroupsFromPath("LDAP://DC=example,DC=com", "S*", found, ADS_SCOPE_SUBTREE));
  EXPECT_EQ(found.GetSize(), 0);
  // An empty name asks for every common name ("cn=*"), as "*" does.
  ASSERT_TRUE(directory.FindADGroupsFromPath("LDAP://DC=example,DC=com", "", found, ADS_SCOPE_SUBTREE));
  EXPECT_EQ(found.GetSize(), 3);
  CADsUsers users;
  ASSERT_TRUE(directory.FindADUsersFromPath("LDAP://DC=example,DC=com", "", users, ADS_SCOPE_SUBTREE));
  EXPECT_EQ(users.GetSize(), 1);
  CArray<CADsContainerEntry> containers;
  // The four are the units Sales, Groups and Company and the container Users: plain containers
  // count along with organizational units.
  ASSERT_TRUE(directory.GetADOUsFromPath("LDAP://DC=example,DC=com", containers, ADS_SCOPE_ONELEVEL));
  EXPECT_EQ(containers.GetSize(), 4);
  EXPECT_FALSE(directory.GetADGroupsFromPath("LDAP://OU=Missing,DC=example,DC=com", found, ADS_SCOPE_SUBTREE));
}

TEST_F(DirectoryTest, RowByRowSearchReadsEveryRecord) {
  CActiveDirectoryServices directory = Directory();
  // The connection carries the running search and its current row between the calls, so the same
  // object must be handed to the start, to each fetch and to the end.
  CLdapConnection search(ADS_LOG_SEARCH);
  BOOL noRows = TRUE;
  ASSERT_TRUE(directory.SearchObjectsFromPath("LDAP://DC=example,DC=com", "(objectClass=group)", ADS_SCOPE_SUBTREE,
                                              search, noRows));
  std::vector<std::string> names;
  HRESULT hr = S_OK;
  // The start already made the first row current. The loop therefore fetches before it moves on;
  // calling NextRow first would lose a record.
  while (!noRows && hr == S_OK) {
    names.push_back(directory.FetchGroup(search)->m_commonName.str());
    hr = search.NextRow();
  }
  // The code that ended the loop decides the outcome: running out of rows is success, while the
  // E_FAIL further down gives FALSE.
  EXPECT_TRUE(directory.EndFetchObjects(hr, static_cast<int>(names.size()), search));
  // A directory returns entries in no promised order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"All Staff", "Empty", "Sales Team"}));
  // Once ended, the same connection can start another search. Finding nothing is no failure; it is
  // reported through noRows, which was FALSE until now.
  ASSERT_TRUE(directory.SearchObjectsFromPath("LDAP://DC=example,DC=com", "(cn=nobody)", ADS_SCOPE_SUBTREE, search,
                                              noRows));
  EXPECT_TRUE(noRows);
  EXPECT_FALSE(directory.EndFetchObjects(E_FAIL, 0, search));
}

TEST_F(DirectoryTest, WritersChangeWhatLdapsearchSees) {
  CActiveDirectoryServices directory = Directory();
  CString sales = "LDAP://OU=Sales,DC=example,DC=com";
  CADsUser user;
  user.m_commonName = "Ann Lee";
  user.m_logonName = "alee";
  user.m_lastName = "Lee";
  ASSERT_TRUE(directory.CreateUser(sales, user)) << directory.GetLastResult();
  std::string entry = server.Search("cn=Ann Lee,ou=Sales,dc=example,dc=com", "-s base");
  EXPECT_NE(entry.find("sAMAccountName: alee"), std::string::npos) << entry;
  // The user has no first name, and an empty field is left out on creation instead of being sent
  // as an empty value.
  EXPECT_EQ(entry.find("givenName"), std::string::npos) << entry;

  CStringArray groups;
  groups.Add("LDAP://CN=Sales Team,OU=Groups,DC=example,DC=com");
  ASSERT_TRUE(directory.AddToGroups("LDAP://CN=Ann Lee,OU=Sales,DC=example,DC=com", groups));
  CStringArray missing;
  missing.Add("LDAP://CN=Gone,OU=Groups,DC=example,DC=com");
  // One group that cannot be opened makes the whole call fail, with that group's error as the last
  // result and its path in the log.
  EXPECT_FALSE(directory.AddToGroups("LDAP://CN=Ann Lee,OU=Sales,DC=example,DC=com", missing));
  EXPECT_EQ(static_cast<DWORD>(directory.GetLastResult()), 0x80072030u);
  EXPECT_TRUE(Logged("unable to get object 'LDAP://CN=Gone,OU=Groups,DC=example,DC=com' (No such object"));
  EXPECT_NE(server.Search("cn=Ann Lee,ou=Sales,dc=example,dc=com", "-s base memberOf").find("cn=Sales Team"),
            std::string::npos);

  // Parent and name change in one call: Ann Lee leaves Sales and arrives in Users as Ann Smith.
  ASSERT_TRUE(directory.MoveObject(sales, "Ann Lee", "LDAP://CN=Users,DC=example,DC=com", "Ann Smith", "CN"));
  EXPECT_NE(server.Search("cn=Users,dc=example,dc=com", "-s one dn").find("dn: cn=Ann Smith,cn=Users"),
            std::string::npos);
  CString moved = "LDAP://CN=Ann Smith,CN=Users,DC=example,DC=com";
  ASSERT_TRUE(directory.SetPassword(moved, "N3w-pass word"));
  EXPECT_FALSE(Logged("N3w-pass word"));
  // Binding with the new password is the proof that it was stored. -ZZ makes the tool give up
  // without TLS, and the exit code is 0 only when the bind succeeds. The single quotes keep the
  // blanks in the DN and password together in the shell.
  EXPECT_EQ(SlapdServer::Run("ldapwhoami -ZZ -x -H " + server.Uri() +
                             " -D 'cn=Ann Smith,cn=Users,dc=example,dc=com' -w 'N3w-pass word' >/dev/null"),
            0);

  user.m_logonName.Empty();
  // The missing logon name is refused before the entry matters: the record still says "Ann Lee",
  // who is not in this container, and yet the error is the bad parameter and not "no such object".
  EXPECT_FALSE(directory.UpdateUser("LDAP://CN=Users,DC=example,DC=com", user));
  EXPECT_EQ(directory.GetLastResult(), E_ADS_BAD_PARAMETER);
  ASSERT_TRUE(directory.DeleteUser("LDAP://CN=Users,DC=example,DC=com", "Ann Smith"));
  EXPECT_EQ(server.Search("cn=Users,dc=example,dc=com", "-s one dn"), "");
  EXPECT_FALSE(directory.DeleteUser("LDAP://CN=Users,DC=example,DC=com", "Ann Smith"));
  EXPECT_TRUE(Logged("unable to delete user DN='Ann Smith' (No such object (80072030))"));
}

TEST_F(DirectoryTest, NamesWithDnSpecialsRoundTrip) {
  CActiveDirectoryServices directory = Directory();
  CString name = "Doe, John+Jr\\ ";
  CADsUser user;
  user.m_commonName = name;
  user.m_logonName = "jdoe2";
  user.m_mail = "j2@example.com";
  ASSERT_TRUE(directory.CreateUser("LDAP://CN=Users,DC=example,DC=com", user));
  std::string listed = server.Search("cn=Users,dc=example,dc=com", "-s one '(sAMAccountName=jdoe2)' cn");
  // The trailing blank makes ldapsearch print the value in base64, with the double colon; the 5
  // below is the length of this marker.
  size_t cn = listed.find("cn:: ");
  ASSERT_NE(cn, std::string::npos) << listed;
  EXPECT_EQ(Base64Decode(listed.substr(cn + 5, listed.find('\n', cn) - cn - 5)), name.str());

  CADsUser read;
  // Objects this layer creates have no objectCategory on slapd (AD sets it): read them by logon name.
  CADsSearchResults rows;
  ASSERT_TRUE(directory.SearchObjects("LDAP://CN=Users,DC=example,DC=com", "(sAMAccountName=jdoe2)",
                                      CADsAttributeList("*"), rows, ADS_SCOPE_ONELEVEL));
  ASSERT_EQ(rows.GetSize(), 1);
  read.SetFromRow(rows[0]);
  EXPECT_EQ(read.m_commonName, name);
  // The raw name must also survive the way through the DN, where it stands escaped and FirstName
  // takes the escapes off again.
  EXPECT_EQ(FirstName(read.m_distinguishedName), name);
  // For an update an emptied field means removal: mail disappears from the entry, whereas sn,
  // absent so far, is added.
  user.m_mail.Empty();
  user.m_lastName = "Doe";
  ASSERT_TRUE(directory.UpdateUser("LDAP://CN=Users,DC=example,DC=com", user));
  std::string updated = server.Search("cn=Users,dc=example,dc=com", "-s one '(sAMAccountName=jdoe2)' mail sn");
  EXPECT_EQ(updated.find("mail:"), std::string::npos) << updated;
  EXPECT_NE(updated.find("sn: Doe"), std::string::npos) << updated;
  // A name that tries to address another object stays one RDN value.
  EXPECT_TRUE(directory.DeleteUser("LDAP://CN=Users,DC=example,DC=com", name));
  // Unescaped, this name would make up the DN of John Doe below OU=Sales. The call has to fail,
  // and the next line checks that he is still there.
  EXPECT_FALSE(directory.DeleteUser("LDAP://DC=example,DC=com", "John Doe,OU=Sales"));
  EXPECT_NE(server.Search("ou=Sales,dc=example,dc=com", "-s one dn").find("John Doe"), std::string::npos);
}

TEST_F(DirectoryTest, ChangePasswordDenialsAreStoredInTheDescriptor) {
  const char* path = "LDAP://CN=John Doe,OU=Sales,DC=example,DC=com";
  // The start value is the opposite of the expected answer, so an output that was not written
  // would be noticed.
  BOOL cannotChange = TRUE;
  ASSERT_EQ(IsUserCannotChangePassword(path, cannotChange), S_OK);
  EXPECT_FALSE(cannotChange);
  ASSERT_EQ(SetUserCannotChangePassword(path, TRUE), S_OK);
  ASSERT_EQ(IsUserCannotChangePassword(path, cannotChange), S_OK);
  EXPECT_TRUE(cannotChange);

  // The descriptor is read back with ldapsearch and taken apart here, so the writer is not checked
  // by its own reader alone.
  std::string stored = StoredDescriptor(server);
  ASSERT_TRUE(IsValidRelativeSecurityDescriptor(stored.data(), static_cast<DWORD>(stored.size())));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(stored.data(), &present, &dacl, &defaulted));
  // The two denials join the loaded read entry for Everyone. They hold indexes 0 and 1, ahead of
  // the grant, because entries are evaluated in order.
  ASSERT_EQ(dacl->AceCount, 3);
  std::vector<std::string> denied;
  for (DWORD i = 0; i < 2; ++i) {
    LPVOID ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    EXPECT_EQ(GetAceTypeOf(ace), ACCESS_DENIED_OBJECT_ACE_TYPE);
    EXPECT_EQ(GetAceMaskOf(ace), 0x100u);
    denied.push_back(SidToString(GetAceSidOf(ace)).str());
  }
  EXPECT_EQ(denied, (std::vector<std::string>{"S-1-1-0", "S-1-5-10"}));

  ASSERT_EQ(SetUserCannotChangePassword(path, FALSE), S_OK);
  ASSERT_EQ(IsUserCannotChangePassword(path, cannotChange), S_OK);
  EXPECT_FALSE(cannotChange);
  // A user who does not exist gives the directory's own error, LDAP 32 turned into an HRESULT.
  EXPECT_EQ(SetUserCannotChangePassword("LDAP://CN=Nobody,OU=Sales,DC=example,DC=com", TRUE),
            static_cast<HRESULT>(0x80072030u));
}

// The stored DACL's change-password entries in their order, as "type trustee".
std::vector<std::string> ChangePasswordEntries(std::string stored) {
  std::vector<std::string> entries;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  // A malformed descriptor or a missing DACL gives an empty list, which then fails the caller's
  // comparison.
  if (!IsValidRelativeSecurityDescriptor(stored.data(), static_cast<DWORD>(stored.size())) ||
      !GetSecurityDescriptorDacl(stored.data(), &present, &dacl, &defaulted) || !dacl)
    return entries;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    LPVOID ace = nullptr;
    if (!GetAce(dacl, i, &ace) || GetAceMaskOf(ace) != ADS_RIGHT_DS_CONTROL_ACCESS) continue;
    entries.push_back(std::to_string(GetAceTypeOf(ace)) + " " + SidToString(GetAceSidOf(ace)).str());
  }
  return entries;
}

TEST_F(DirectoryTest, ChangePasswordDenialsAreWrittenBeforeAnEarlierGrant) {
  // Authenticated Users may change the password, in an entry before those of Everyone and Self.
  std::string sd = server.WriteBinary(
      "granted-sd.bin", DescriptorBytes({ChangePasswordAce("S-1-5-11", ADS_ACETYPE_ACCESS_ALLOWED_OBJECT),
                                         ChangePasswordAce("S-1-1-0", ADS_ACETYPE_ACCESS_ALLOWED_OBJECT),
                                         ChangePasswordAce("S-1-5-10", ADS_ACETYPE_ACCESS_ALLOWED_OBJECT)}));
  ASSERT_TRUE(server.Load("dn: cn=Eve Poe,ou=Sales,dc=example,dc=com\nobjectClass: user\ncn: Eve Poe\n"
                          "sAMAccountName: epoe\nnTSecurityDescriptor:< " + sd + "\n\n"));
  const char* path = "LDAP://CN=Eve Poe,OU=Sales,DC=example,DC=com";
  const std::string dn = "cn=Eve Poe,ou=Sales,dc=example,dc=com";
  ASSERT_EQ(SetUserCannotChangePassword(path, TRUE), S_OK);
  // Evaluation stops at the first entry that settles the right, so a denial behind the grant to
  // S-1-5-11 would have no effect. The grants of Everyone and Self are gone, replaced by denials
  // at the front.
  EXPECT_EQ(ChangePasswordEntries(StoredDescriptor(server, dn)),
            (std::vector<std::string>{"6 S-1-1-0", "6 S-1-5-10", "5 S-1-5-11"}));
  BOOL cannotChange = FALSE;
  ASSERT_EQ(IsUserCannotChangePassword(path, cannotChange), S_OK);
  EXPECT_TRUE(cannotChange);

  ASSERT_EQ(SetUserCannotChangePassword(path, FALSE), S_OK);
  // Allowing the change again turns the two denials into grants, and the entry of the third
  // trustee is left as it was.
  EXPECT_EQ(ChangePasswordEntries(StoredDescriptor(server, dn)),
            (std::vector<std::string>{"5 S-1-1-0", "5 S-1-5-10", "5 S-1-5-11"}));
  ASSERT_EQ(IsUserCannotChangePassword(path, cannotChange), S_OK);
  EXPECT_FALSE(cannotChange);
}

TEST_F(DirectoryTest, MembershipIsDecidedByTheGroupsDn) {
  // An OU and a group of its own share the name of the group "Sales Team" (sAMAccountName salesteam).
  ASSERT_TRUE(server.Load(
      "dn: ou=Sales Team,dc=example,dc=com\nobjectClass: organizationalUnit\nou: Sales Team\n\n"
      "dn: cn=Eve Poe,ou=Sales Team,dc=example,dc=com\nobjectClass: user\ncn: Eve Poe\nsAMAccountName: epoe\n"
      "objectCategory: person\ndistinguishedName: cn=Eve Poe,ou=Sales Team,dc=example,dc=com\n\n"
      "dn: cn=Sales Team,ou=Sales Team,dc=example,dc=com\nobjectClass: group\ncn: Sales Team\n"
      "sAMAccountName: oldsales\nobjectCategory: group\n"
      "distinguishedName: cn=Sales Team,ou=Sales Team,dc=example,dc=com\n"
      "member: cn=Eve Poe,ou=Sales Team,dc=example,dc=com\n\n"));
  CActiveDirectoryServices directory = Directory();
  // The groups are told apart by their sAMAccountName although they share a common name. Case does
  // not matter, nested membership counts, and an unknown group such as "Nobody" is answered with
  // false rather than with a failure.
  struct Case {
    const char* logon;
    const char* group;
    bool member;
  } cases[] = {
      {"jdoe", "salesteam", true}, {"jdoe", "oldsales", false}, {"epoe", "salesteam", false},
      {"epoe", "OldSales", true},  {"epoe", "All Staff", false}, {"jdoe", "all staff", true},
      {"epoe", "Nobody", false},
  };
  for (const Case& c : cases) {
    // Starting from the opposite value makes a call that leaves the flag alone fail the case.
    bool member = !c.member;
    ASSERT_TRUE(directory.IsUserMemberOfGroup(c.logon, "", c.group, member, nullptr)) << c.logon << " " << c.group;
    EXPECT_EQ(member, c.member) << c.logon << " " << c.group;
  }
  // Two groups have the name and neither as its sAMAccountName: no answer is guessed.
  bool member = true;
  // Besides returning FALSE, the call sets the flag to false, so a caller that ignores the result
  // does not take the user for a member.
  EXPECT_FALSE(directory.IsUserMemberOfGroup("epoe", "", "Sales Team", member, nullptr));
  EXPECT_FALSE(member);
  EXPECT_TRUE(Logged("too many results found (2)"));
}

// Points libldap's default server elsewhere for as long as it lives, so that only a path that names
// its server reaches the test's slapd.
class DefaultServerElsewhere {
 public:
  explicit DefaultServerElsewhere(const SlapdServer& server) : m_uri(server.Uri()) {
    // A null handle changes libldap's process-wide default, which later connections inherit. Port
    // 1 on the local host is a place where no server is expected, so a path that loses its server
    // name fails.
    ldap_set_option(nullptr, LDAP_OPT_URI, "ldap://127.0.0.1:1");
  }
  // Puts the default back to the test server's address, from a copy taken at construction;
  // whatever else was set before is not remembered.
  ~DefaultServerElsewhere() { ldap_set_option(nullptr, LDAP_OPT_URI, m_uri.c_str()); }

 private:
  std::string m_uri;
};

TEST_F(DirectoryTest, PathsWithASlashInTheDnOrAServerReachTheirServer) {
  ASSERT_TRUE(server.Load("dn: cn=Print/Scan,ou=Groups,dc=example,dc=com\nobjectClass: group\ncn: Print/Scan\n"
                          "sAMAccountName: printscan\n\n"));
  DefaultServerElsewhere elsewhere(server);
  // This object names its server, which has to be inserted into the path below. If "CN=Print"
  // before the slash were taken for a server, the search would go astray.
  CActiveDirectoryServices directory = Directory();
  CADsSearchResults rows;
  ASSERT_TRUE(directory.SearchObjects("LDAP://CN=Print/Scan,OU=Groups,DC=example,DC=com", "(objectClass=*)",
                                      CADsAttributeList("sAMAccountName"), rows, ADS_SCOPE_BASE))
      << GetADsErrorText(directory.GetLastResult()).GetString();
  ASSERT_EQ(rows.GetSize(), 1);
  EXPECT_EQ(rows[0].GetFirst("sAMAccountName"), "printscan");
  // The child of a container that names its server is bound there.
  HRESULT result = E_FAIL;
  CString container = ("LDAP://" + server.Host() + "/OU=Sales,DC=example,DC=com").c_str();
  // The container's server must be carried over to the child's path, or the default server set
  // above would be asked. The HRESULT comes back through the first argument, and the return value
  // says whether the call succeeded.
  EXPECT_TRUE(SetUserCannotChangePasswordByName(result, container, "John Doe", TRUE)) << result;
}

TEST(DirectoryPlainTest, PasswordsNeverCrossAPlainConnection) {
  // The argument starts a server without TLS; the test makes its own because the fixture's server
  // offers it.
  SlapdServer plain(false);
  ASSERT_TRUE(plain.Running());
  ASSERT_TRUE(plain.Load("dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: E\ndc: example\n\n"
                         "dn: cn=Ann,dc=example,dc=com\nobjectClass: user\ncn: Ann\nsAMAccountName: ann\n"));
  // Loading may itself bind as the administrator, so only what the server logs after this point is
  // examined.
  size_t loaded = plain.Log().size();
  CActiveDirectoryServices directory(plain.Host().c_str(), "example.com");
  // The bind identity has a password: it is not sent without TLS.
  EXPECT_FALSE(directory.SetPassword("LDAP://CN=Ann,DC=example,DC=com", "secret-1"));
  EXPECT_EQ(static_cast<DWORD>(directory.GetLastResult()), 0x8007202Du);
  // Without the identity there is no password to bind with, so this attempt gets past the bind and
  // the password change itself has to be refused. Both refusals give the same code.
  ScopedEnv noIdentity("TROVANEL_LDAP_BIND_DN", nullptr);
  EXPECT_FALSE(directory.SetPassword("LDAP://CN=Ann,DC=example,DC=com", "secret-1"));
  EXPECT_EQ(static_cast<DWORD>(directory.GetLastResult()), 0x8007202Du);
  // The return codes cannot show what went over the wire. The server's log can: no administrator
  // bind and no password operation may appear in it.
  std::string log = plain.Log().substr(loaded);
  EXPECT_EQ(log.find("BIND dn=\"cn=admin"), std::string::npos) << log;
  EXPECT_EQ(log.find("PASSMOD"), std::string::npos) << log;
}

}  // namespace
namespace {
// Prints the captured library log to stderr after a failed test, since an assertion alone seldom
// tells which directory call went wrong. For a test outside the fixture, which does not clear the
// capture, lines of earlier tests may come along.
struct DumpLog : ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed()) return;
    for (const CString& line : Capture().Texts()) std::fprintf(stderr, "LOG %s\n", line.GetString());
  }
};
// The initializer of this constant registers the listener before main runs. Googletest takes
// ownership of an appended listener and deletes it, so the new has no matching delete here.
const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DumpLog);
  return true;
}();
}  // namespace
