// Value texts, error texts, row lookups, record conversions and path building: no server needed.
#include <gtest/gtest.h>

#include "commonlibcpp/ads/ADsAttrInfo.h"
#include "commonlibcpp/ads/ADsError.h"
#include "commonlibcpp/ads/ADsUser.h"
#include "commonlibcpp/ads/ActiveDirectoryServices.h"
#include "commonlibcpp/ads/ChangePasswordAccess.h"
#include "platform/tests/ScopedEnv.h"

namespace {

// The bytes travel as a std::string, so values with zero bytes inside keep their full length.
CString Text(const char* attribute, ADSTYPE type, const std::string& bytes) {
  return CADsAttrColumn::ValueText(attribute, type, bytes);
}

TEST(ADsValueText, OctetStringsBySidGuidAndLength) {
  SidBuffer sid = SidFromText("S-1-5-21-1-2-3-500");
  std::string sidBytes(sid.begin(), sid.end());
  EXPECT_EQ(Text("OBJECTSID", ADSTYPE_OCTET_STRING, sidBytes), "S-1-5-21-1-2-3-500");
  // A SID that announces five sub-authorities needs 8 + 5 * 4 = 28 bytes and only 6 are given; the
  // malformed value becomes an empty text, not hex.
  EXPECT_EQ(Text("objectSid", ADSTYPE_OCTET_STRING, "\x01\x05junk"), "");
  // The first three fields are stored little-endian, so 33 22 11 00 reads 00112233, and the last
  // eight bytes keep their order. Without the explicit 16 the string would end at the zero byte.
  std::string guid("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
  EXPECT_EQ(Text("objectGUID", ADSTYPE_OCTET_STRING, guid), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // The same bytes under another attribute name come out as plain hex: the name, not the length,
  // makes them a GUID.
  EXPECT_EQ(Text("other", ADSTYPE_OCTET_STRING, guid), "33221100554477668899aabbccddeeff");
  // The limit is 200 bytes: one more is cut to 400 hex digits and "...", while exactly 200 are
  // shown whole and without dots.
  std::string hex;
  for (int i = 0; i < 200; ++i) hex += "0f";
  EXPECT_EQ(Text("photo", ADSTYPE_OCTET_STRING, std::string(201, '\x0f')), CString(hex + "..."));
  EXPECT_EQ(Text("photo", ADSTYPE_OCTET_STRING, std::string(200, '\x0f')), CString(hex));
}

TEST(ADsValueText, ScalarsAndTimes) {
  // The text is local time with the day first, so the zone has to be fixed: Paris is one hour
  // ahead of UTC in March and two in July, which turns 07 into 08 and 09.
  ScopedEnv tz("TZ", "Europe/Paris");
  EXPECT_EQ(Text("whenCreated", ADSTYPE_UTC_TIME, "20240305070809.0Z"), "05/03/2024 08:08:09");
  EXPECT_EQ(Text("whenCreated", ADSTYPE_UTC_TIME, "20240705070809.0Z"), "05/07/2024 09:08:09");
  EXPECT_EQ(Text("groupType", ADSTYPE_INTEGER, "-2147483644"), "-2147483644");
  EXPECT_EQ(Text("lockoutTime", ADSTYPE_LARGE_INTEGER, "133000000000000000"), "133000000000000000");
  EXPECT_EQ(Text("x", ADSTYPE_BOOLEAN, "TRUE"), "True");
  EXPECT_EQ(Text("x", ADSTYPE_BOOLEAN, "FALSE"), "False");
  // A type without a conversion gives a marker naming the type, not the value.
  EXPECT_EQ(Text("x", ADSTYPE_CASE_EXACT_STRING, "v"), "[ADSTYPE_CASE_EXACT_STRING NotConverted]");
}

TEST(ADsErrorText, Tables) {
  // The end of the rows is a success code, which is how a complete search ends.
  EXPECT_EQ(GetADsErrorText(S_ADS_NOMORE_ROWS), "Success");
  EXPECT_EQ(GetADsErrorText(E_ADS_BAD_PATHNAME), "E_ADS_BAD_PATHNAME");
  EXPECT_EQ(GetADsErrorText(static_cast<HRESULT>(0x80005014u)), "E_ADS_INVALID_FILTER");
  EXPECT_EQ(GetADsErrorText(HResultFromLdap(32)), "No such object (80072030)");
  // Only the last ten characters, the code in its brackets, are compared; the wording before them
  // is left open.
  EXPECT_EQ(GetADsErrorText(static_cast<HRESULT>(0x80070005u)).Right(10), "(80070005)");
  // An unknown code is printed as an unsigned number although HRESULT is signed; otherwise the
  // decimal part would be negative.
  EXPECT_EQ(GetADsErrorText(static_cast<HRESULT>(0x8ABC0001u)), "Error code:2327576577(8ABC0001h)");
  EXPECT_EQ(HResultFromLdap(0), S_OK);
  EXPECT_EQ(static_cast<DWORD>(HResultFromLdap(49)), 0x8007052Eu);
}

TEST(ADsRows, LookupIgnoresCaseAndMissingColumnsAreEmpty) {
  CADsObjectEntry row;
  CADsAttrColumn mail{CString("MAIL")};
  mail.AddValue("a@b");
  row.Add(mail);
  EXPECT_EQ(row.GetFirst("mail"), "a@b");
  // A missing column comes back as an empty one, so callers can chain GetValue without testing for
  // it first.
  EXPECT_EQ(row.GetColumn("nothing").GetCount(), 0);
  EXPECT_EQ(row.GetColumn("nothing").GetValue(0), "");
  CADsAttrColumn values{CString("x")};
  for (const char* v : {"a", "b", "c"}) values.AddValue(v);
  EXPECT_EQ(values.GetValuesText(), "a|b|c");
  EXPECT_EQ(values.GetValue(-1), "");
  EXPECT_EQ(values.GetValue(3), "");
}

// Builds a row of single-valued columns, in the form SetFromRow takes.
CADsObjectEntry Row(std::initializer_list<std::pair<const char*, const char*>> columns) {
  CADsObjectEntry row;
  for (const auto& [name, value] : columns) {
    CADsAttrColumn column{CString(name)};
    column.AddValue(value);
    row.Add(column);
  }
  return row;
}

TEST(ADsRecords, UserFlagsAndCopies) {
  // m_disabled holds the masked bit itself, so 514 = 512 + 2 gives 2 and not 1, while m_lockedOut
  // is 0 or 1. The lockout text "00" counts as locked, unlike "0" and an empty text.
  struct Case {
    const char* control;
    const char* lockout;
    int disabled;
    int locked;
  } cases[] = {{"514", "0", 2, 0}, {"512", "00", 0, 1}, {"", "", 0, 0}, {"2", "133000000000000000", 2, 1}};
  for (const Case& c : cases) {
    CADsUser user;
    user.SetFromRow(Row({{"userAccountControl", c.control}, {"lockoutTime", c.lockout}, {"name", "n"}}));
    EXPECT_EQ(user.m_disabled, c.disabled) << c.control;
    EXPECT_EQ(user.m_lockedOut, c.locked) << c.lockout;
    EXPECT_EQ(user.m_commonName, "n");
  }
  CADsUser source, target;
  source.m_spare = "source";
  source.m_mail = "m";
  source.m_groups.Add("CN=a,DC=b");
  target.m_spare = "kept";
  // Assignment copies the directory's fields but leaves the target's own m_spare alone, and so
  // does Clear below.
  target = source;
  EXPECT_EQ(target.m_spare, "kept");
  EXPECT_EQ(target.m_mail, "m");
  EXPECT_EQ(target.GetGroupsText(), "CN=a,DC=b");
  target.Clear();
  EXPECT_EQ(target.m_spare, "kept");
  EXPECT_EQ(target.m_groups.GetSize(), 0);
}

TEST(ADsRecords, AttributeListRefusesWhenFull) {
  // A clear entry takes up a place like a value does, so the third entry is refused and the count
  // stays at 2.
  CADsAttrInfo list(2);
  EXPECT_TRUE(list.Add("a", "1"));
  EXPECT_TRUE(list.AddClear("b"));
  EXPECT_FALSE(list.Add("c", "3"));
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetEntry(1).dwControlCode, static_cast<DWORD>(ADS_ATTR_CLEAR));
  EXPECT_EQ(list.GetEntry(1).values, std::vector<std::string>{""});  // one empty value
}

TEST(ADsPaths, ServerInsertionAndDomainRoot) {
  // A server is put in only where the path has none and is not the RootDSE. The slash in
  // "CN=Print/Scan" must not be mistaken for the end of a server name.
  EXPECT_EQ(CActiveDirectoryServices::BuildLDAPPath("DC01", "LDAP://RootDSE"), "LDAP://RootDSE");
  EXPECT_EQ(CActiveDirectoryServices::BuildLDAPPath("DC01", "LDAP://other/DC=x"), "LDAP://other/DC=x");
  EXPECT_EQ(CActiveDirectoryServices::BuildLDAPPath("DC01", "LDAP://DC=x"), "LDAP://DC01/DC=x");
  EXPECT_EQ(CActiveDirectoryServices::BuildLDAPPath("", "LDAP://DC=x"), "LDAP://DC=x");
  EXPECT_EQ(CActiveDirectoryServices::BuildLDAPPath("DC01", "LDAP://CN=Print/Scan,DC=x"),
            "LDAP://DC01/CN=Print/Scan,DC=x");
  EXPECT_EQ(CActiveDirectoryServices::BuildLDAPPath("DC01", "LDAP://DC02/CN=Print/Scan,DC=x"),
            "LDAP://DC02/CN=Print/Scan,DC=x");
  CActiveDirectoryServices directory("", "a.b");
  EXPECT_EQ(directory.GetDomainLDAPPath(), "LDAP://DC=a,DC=b");
  // USERDNSDOMAIN stands in only when the constructor got no domain; without either there is no
  // path to build.
  ScopedEnv noDomain("USERDNSDOMAIN", nullptr);
  EXPECT_EQ(CActiveDirectoryServices("", "").GetDomainLDAPPath(), "");
  ScopedEnv domain("USERDNSDOMAIN", "x.y.z");
  EXPECT_EQ(CActiveDirectoryServices("", "").GetDomainLDAPPath(), "LDAP://DC=x,DC=y,DC=z");
}

TEST(ChangePasswordEntries, CreateAndFindByObjectTypeAndSid) {
  SidBuffer everyone = SidFromText("S-1-1-0"), self = SidFromText("S-1-5-10");
  std::vector<BYTE> ace = CreateACE(SidPtr(self), CHANGE_PASSWORD_GUID, ADS_RIGHT_DS_CONTROL_ACCESS,
                                    ADS_ACETYPE_ACCESS_DENIED_OBJECT, 0, ADS_FLAG_OBJECT_TYPE_PRESENT);
  // Header, mask and flags take 4 bytes each, the one GUID 16 and a SID with one sub-authority 8 +
  // 4 = 12, together 40. The GUID therefore fills bytes 12 to 27, whose ends are checked next.
  ASSERT_EQ(ace.size(), 4u + 4 + 4 + 16 + 12);
  EXPECT_EQ(ace[0], ADS_ACETYPE_ACCESS_DENIED_OBJECT);
  EXPECT_EQ(ace[12], 0x53);  // the GUID's first field, little-endian
  EXPECT_EQ(ace[27], 0x9B);
  std::vector<BYTE> acl(128);
  PACL list = reinterpret_cast<PACL>(acl.data());
  ASSERT_TRUE(InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION_DS));
  // This plain entry has the same mask and trustee but no object type. Finding index 1 below
  // proves that the lookup also compares the GUID.
  ASSERT_TRUE(AddAccessAllowedAce(list, ACL_REVISION_DS, 0x100, SidPtr(self)));
  ASSERT_TRUE(AddAce(list, ACL_REVISION_DS, MAXDWORD, ace.data(), static_cast<DWORD>(ace.size())));
  DWORD index = 99;
  EXPECT_EQ(GetObjectACE(list, "{ab721a53-1e2f-11d0-9819-00aa0040529b}", SidPtr(self), &index), S_OK);
  EXPECT_EQ(index, 1u);
  index = 99;
  // Not found is S_FALSE, which is a success code too, so callers must compare with S_OK. The
  // index keeps its 99.
  EXPECT_EQ(GetObjectACE(list, CHANGE_PASSWORD_GUID, SidPtr(everyone), &index), S_FALSE);
  EXPECT_EQ(index, 99u);
  EXPECT_EQ(GetObjectACE(nullptr, CHANGE_PASSWORD_GUID, SidPtr(self), &index), E_INVALIDARG);
  EXPECT_TRUE(CreateACE(SidPtr(self), "not a guid", 0x100, 6, 0, 1).empty());
  // Starting from TRUE shows that a refused call still resets the answer.
  BOOL cannotChange = TRUE;
  EXPECT_EQ(IsUserCannotChangePassword(nullptr, cannotChange), E_INVALIDARG);
  EXPECT_FALSE(cannotChange);
}

TEST(ChangePasswordEntries, TrusteeNamesAreTheSystemsAccountNames) {
  CString name;
  ASSERT_EQ(GetEveryoneTrusteeName(&name), S_OK);
  EXPECT_EQ(name, "Everyone");
  ASSERT_EQ(GetSelfTrusteeName(&name), S_OK);
  EXPECT_EQ(name, "NT AUTHORITY\\SELF");
  // A well-formed SID that no account has is a failure, with no fallback to its text. The
  // temporary SidBuffer lives until the end of the full expression, so the pointer holds for the
  // call.
  EXPECT_EQ(GetAccountNameOfSid(SidPtr(SidFromText("S-1-5-21-1-2-3-4")), &name), E_FAIL);
  EXPECT_EQ(GetAccountNameOfSid(SidPtr(SidFromText("S-1-1-0")), nullptr), E_INVALIDARG);
}

}  // namespace
