// The directory library against a real slapd with an AD-like schema; ldapsearch, ldapadd and
// ldapwhoami are the independent peers that check what our layer wrote.
#include <gtest/gtest.h>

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

const char kUserSid[] = "S-1-5-21-1004336348-1177238915-682003330-1105";
const char kUserGuid[] = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

std::string SidBytes(const char* text) {
  SidBuffer sid = SidFromText(text);
  return std::string(sid.begin(), sid.end());
}

std::string GuidBytes() {
  const unsigned char bytes[16] = {0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0,
                                   0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF};
  return std::string(reinterpret_cast<const char*>(bytes), 16);
}

// A self-relative descriptor: owner and group Administrators, Everyone may read.
std::string DescriptorBytes() {
  SidBuffer admins = SidFromText("S-1-5-32-544"), everyone = SidFromText("S-1-1-0");
  std::vector<BYTE> acl(64);
  InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION_DS);
  AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION_DS, 0x00020094, SidPtr(everyone));
  SECURITY_DESCRIPTOR absolute = {};
  InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&absolute, SidPtr(admins), FALSE);
  SetSecurityDescriptorGroup(&absolute, SidPtr(admins), FALSE);
  SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE);
  DWORD length = 0;
  MakeSelfRelativeSD(&absolute, nullptr, &length);
  std::string bytes(length, '\0');
  MakeSelfRelativeSD(&absolute, bytes.data(), &length);
  return bytes;
}

std::string DirectoryLdif(const SlapdServer& server) {
  std::string sid = server.WriteBinary("sid.bin", SidBytes(kUserSid));
  std::string groupSid = server.WriteBinary("group-sid.bin", SidBytes("S-1-5-21-1004336348-1177238915-682003330-2001"));
  std::string guid = server.WriteBinary("guid.bin", GuidBytes());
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
  static CCaptureAppender* capture = [] {
    auto* appender = new CCaptureAppender("Capture", PRIORITY_ALL);
    for (const char* category : {"net.brevok.common.ADS.ActiveDirectoryServices",
                                 "net.brevok.common.ADS.ADObject.IDirectorySearch",
                                 "net.brevok.common.ADS.ADObject.IADs", "net.brevok.common.ADS.ADObject.IADsUser",
                                 "net.brevok.common.ADS.ADObject.IADsGroup"}) {
      CLogger* log = CLogFactory::Instance().GetLogger(category);
      log->SetLevel(PRIORITY_TRACE);
      log->AddAppender(appender);
    }
    return appender;
  }();
  return *capture;
}

bool Logged(const std::string& text) {
  for (const CString& line : Capture().texts)
    if (line.str().find(text) != std::string::npos) return true;
  return false;
}

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Capture().texts.clear();
    ASSERT_TRUE(server.Running()) << server.Log();
    ASSERT_TRUE(server.Load(DirectoryLdif(server)));
  }

  CString Path(const std::string& dn) const { return CString("LDAP://" + dn); }
  CActiveDirectoryServices Directory() const { return CActiveDirectoryServices(server.Host().c_str(), "example.com"); }

  ScopedEnv tz{"TZ", "Europe/Paris"};
  SlapdServer server;
};

TEST_F(DirectoryTest, SpecialRightsSearchFindsTheOneUserAndTakesNamesLiterally) {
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
  EXPECT_EQ(directory.GetLastResult(), S_ADS_NOMORE_ROWS);

  ASSERT_TRUE(directory.SearchObjects("LDAP://OU=Sales,DC=example,DC=com", filterFor("j*doe"), attributes, results,
                                      ADS_SCOPE_ONELEVEL));
  EXPECT_EQ(results.GetSize(), 0);
  std::string log = server.Log();
  std::transform(log.begin(), log.end(), log.begin(), ::tolower);
  EXPECT_NE(log.find("(samaccountname=j\\2adoe)"), std::string::npos) << log;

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
  Capture().texts.clear();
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
  EXPECT_EQ(user.m_disabled, 2);
  EXPECT_EQ(user.m_lockedOut, 0);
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

}  // namespace
namespace {
struct DumpLog : ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed()) return;
    for (const CString& line : Capture().texts) std::fprintf(stderr, "LOG %s\n", line.GetString());
  }
};
const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DumpLog);
  return true;
}();
}  // namespace
