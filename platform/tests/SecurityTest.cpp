/*
 * Tests Windows-style security calls: SIDs as text and bytes, ACLs, security descriptors and
 * account lookups. Two fixed SIDs and one fixed self-relative descriptor serve first as the
 * expected output of the calls, then as input for reading, damaged-data and ACL cases. The account
 * tests go from names to SIDs and back, then from an account to its group SIDs and the rights an
 * ACL leaves it. They expect nobody to be user 65534 and sudo to be group 27. Where an error code
 * matters, GetLastError is read right after the refused call, before another call can replace it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Accounts.h"
#include "platform/Security.h"
#include "platform/WinError.h"

namespace {

// SidTest ties these bytes to S-1-5-32-544. A SID takes 8 bytes plus 4 for each number after the
// authority, so this one has 16 and kEveryone, with one number, has 12. The ACE and ACL sizes
// expected below follow from that.
const SidBuffer kAdministrators = {0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
                                   0x20, 0x00, 0x00, 0x00, 0x20, 0x02, 0x00, 0x00};
const SidBuffer kEveryone = {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};

// Owner Administrators, a DACL with one ACE allowing Everyone 0x8.
const std::vector<BYTE> kSelfRelative = {
    0x01, 0x00, 0x04, 0x80, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // header
    0x14, 0x00, 0x00, 0x00,                                                                          // DACL at 20
    0x02, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x00, 0x00,                                                  // ACL
    0x00, 0x00, 0x14, 0x00, 0x08, 0x00, 0x00, 0x00,                                                  // ACE
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          // Everyone
    0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x20, 0x00, 0x00, 0x00, 0x20, 0x02, 0x00, 0x00,  // owner
};

TEST(SidTest, TextsAndBytes) {
  EXPECT_EQ(SidFromText("S-1-5-32-544"), kAdministrators);
  EXPECT_EQ(SidToString(SidPtr(kAdministrators)), "S-1-5-32-544");
  // 4294967295 is the largest 32-bit number, so it comes back intact only if it is handled as
  // unsigned. The temporary buffer behind SidPtr lives until the end of the full expression, which
  // is long enough here; a pointer kept for longer needs a named buffer.
  EXPECT_EQ(SidToString(SidPtr(SidFromText("S-1-22-1-4294967295"))), "S-1-22-1-4294967295");
  const char* fifteen = "S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-14";  // the most a SID holds
  EXPECT_EQ(SidToString(SidPtr(SidFromText(fifteen))), fifteen);
  EXPECT_EQ(GetLengthSid(SidPtr(kAdministrators)), 16u);
  // In turn: no number after the last dash, a revision other than 1, a part that is no number, a
  // number one above 32 bits, empty text, and sixteen numbers where fifteen is the limit. Each
  // must give an empty buffer.
  for (const char* bad : {"S-1-5-", "S-2-5-32", "S-1-x", "S-1-5-4294967296", "", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
    EXPECT_TRUE(SidFromText(bad).empty()) << bad;
  }
  SidBuffer copy(16);
  EXPECT_TRUE(CopySid(16, SidPtr(copy), SidPtr(kAdministrators)));
  EXPECT_TRUE(EqualSid(SidPtr(copy), SidPtr(kAdministrators)));
  // One byte less than the 16 the SID needs.
  EXPECT_FALSE(CopySid(15, SidPtr(copy), SidPtr(kAdministrators)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(EqualSid(SidPtr(kEveryone), SidPtr(kAdministrators)));
}

TEST(SecurityDescriptorFormatTest, SelfRelativeBytes) {
  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  // An exact fit: 8 bytes of ACL header and one ACE of 20, which is 8 bytes of its own plus the 12
  // of kEveryone.
  BYTE aclBuffer[28];
  PACL acl = reinterpret_cast<PACL>(aclBuffer);
  ASSERT_TRUE(InitializeAcl(acl, sizeof(aclBuffer), ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, 0x8, SidPtr(kEveryone)));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, SidPtr(kAdministrators), FALSE));

  // The first call only asks for the size: with no buffer it must fail, yet set length to 64 (20
  // header, 28 ACL, 16 owner). The second call then fills a buffer of exactly that size.
  DWORD length = 0;
  EXPECT_FALSE(MakeSelfRelativeSD(&sd, nullptr, &length));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(length, kSelfRelative.size());
  std::vector<BYTE> out(length);
  ASSERT_TRUE(MakeSelfRelativeSD(&sd, out.data(), &length));
  EXPECT_EQ(out, kSelfRelative);

  // Read back from the bytes, at an odd address.
  std::vector<BYTE> shifted(1, 0xEE);
  // The extra byte in front puts every field of the descriptor off its natural alignment, so the
  // readers may not assume aligned 16-bit or 32-bit values.
  shifted.insert(shifted.end(), kSelfRelative.begin(), kSelfRelative.end());
  PSECURITY_DESCRIPTOR rel = shifted.data() + 1;
  EXPECT_TRUE(IsValidSecurityDescriptor(rel));
  EXPECT_EQ(GetSecurityDescriptorLength(rel), kSelfRelative.size());
  // Both flags start as the opposite of what is expected, so the checks pass only if the call
  // writes them.
  BOOL present = FALSE, defaulted = TRUE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(rel, &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_FALSE(defaulted);
  LPVOID ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  EXPECT_EQ(GetAceMaskOf(ace), 0x8u);
  EXPECT_EQ(SidToString(GetAceSidOf(ace)), "S-1-1-0");
  PSID owner = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorOwner(rel, &owner, &defaulted));
  EXPECT_EQ(SidToString(owner), "S-1-5-32-544");
  // A self-relative descriptor holds offsets into its own block, with no place for a pointer to an
  // outside ACL, so the setter must refuse it.
  EXPECT_FALSE(SetSecurityDescriptorDacl(rel, TRUE, nullptr, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
}

TEST(SecurityDescriptorFormatTest, RelativeDescriptorMustFitItsLength) {
  std::vector<BYTE> bytes = kSelfRelative;
  EXPECT_TRUE(IsValidRelativeSecurityDescriptor(bytes.data(), static_cast<DWORD>(bytes.size())));
  // Tries each length from 0 to 63. Every cut gets a vector of its own, so a read past the given
  // length also leaves the vector's contents instead of finding the rest of the descriptor.
  for (size_t length = 0; length < bytes.size(); ++length) {
    std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
    EXPECT_FALSE(IsValidRelativeSecurityDescriptor(cut.empty() ? nullptr : cut.data(), static_cast<DWORD>(length)))
        << length;
  }
  std::vector<BYTE> farOwner = bytes;
  // Changes the low byte of the owner offset from 0x30 to 0xF0: 240 in a descriptor of 64 bytes.
  farOwner[4] = 0xF0;  // owner offset past the end
  EXPECT_FALSE(IsValidRelativeSecurityDescriptor(farOwner.data(), static_cast<DWORD>(farOwner.size())));
  std::vector<BYTE> bigAcl = bytes;
  // Byte 22 is the low byte of the ACL's size, 2 bytes into the ACL at 20. A size of 64 from there
  // would end at 84, beyond the 64 bytes.
  bigAcl[22] = 0x40;  // ACL size past the end
  EXPECT_FALSE(IsValidRelativeSecurityDescriptor(bigAcl.data(), static_cast<DWORD>(bigAcl.size())));
  std::vector<BYTE> absolute = bytes;
  // Byte 3 is the high byte of the control word and holds the self-relative bit; the flag that a
  // DACL is present sits in byte 2 and stays set.
  absolute[3] = 0;  // not self-relative
  EXPECT_FALSE(IsValidRelativeSecurityDescriptor(absolute.data(), static_cast<DWORD>(absolute.size())));
}

TEST(AclTest, InsertDeleteAndRoom) {
  // Room for the 8-byte header and exactly three ACEs for kEveryone, so the last insertion below
  // must fill it to the last byte.
  BYTE buffer[8 + 3 * 20];
  PACL acl = reinterpret_cast<PACL>(buffer);
  ASSERT_TRUE(InitializeAcl(acl, sizeof(buffer), ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, 1, SidPtr(kEveryone)));
  ASSERT_TRUE(AddAccessDeniedAce(acl, ACL_REVISION, 2, SidPtr(kEveryone)));
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, 3, SidPtr(kAdministrators)));  // 24 bytes, 20 left
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  LPVOID first = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &first));
  // Works on a copy so that the ACE at index 0 keeps mask 1. Byte 4 is the low byte of the mask,
  // after type, flags and the 2-byte size. Inserted at index 1, the copy pushes the denying ACE to
  // index 2, which gives the masks 1, 9, 2.
  std::vector<BYTE> copy(static_cast<BYTE*>(first), static_cast<BYTE*>(first) + GetAceSizeOf(first));
  copy[4] = 9;
  ASSERT_TRUE(AddAce(acl, ACL_REVISION, 1, copy.data(), static_cast<DWORD>(copy.size())));
  ACL_SIZE_INFORMATION info{};
  ASSERT_TRUE(GetAclInformation(acl, &info, sizeof(info), AclSizeInformation));
  EXPECT_EQ(info.AceCount, 3u);
  // 8 + 3 * 20. The refused 24-byte ACE must have left neither a count nor used bytes behind.
  EXPECT_EQ(info.AclBytesInUse, 68u);
  EXPECT_EQ(info.AclBytesFree, 0u);
  std::vector<ACCESS_MASK> masks;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    LPVOID ace = nullptr;
    ASSERT_TRUE(GetAce(acl, i, &ace));
    masks.push_back(GetAceMaskOf(ace));
  }
  EXPECT_EQ(masks, (std::vector<ACCESS_MASK>{1, 9, 2}));
  // Deleting closes the gap: the denying ACE moves from index 2 to 1, and index 2 no longer
  // exists.
  ASSERT_TRUE(DeleteAce(acl, 1));
  LPVOID second = nullptr;
  ASSERT_TRUE(GetAce(acl, 1, &second));
  EXPECT_EQ(GetAceTypeOf(second), ACCESS_DENIED_ACE_TYPE);
  EXPECT_FALSE(GetAce(acl, 2, &second));
  // The largest index must count as out of range; a bounds check that adds 1 to it would wrap to
  // 0.
  EXPECT_FALSE(DeleteAce(acl, 0xFFFFFFFFu));
  EXPECT_TRUE(IsValidAcl(acl));
}

struct RightsCase {
  const char* name;
  std::vector<std::pair<BYTE, ACCESS_MASK>> aces;  // type, mask, all for Everyone
  ACCESS_MASK granted;
};

// The first ACE that mentions a right decides it. With the denial first, 0x8 is gone before 0xC is
// allowed, leaving 0x4; with the allowance first, a later denial takes nothing back and 0xC stays.
TEST(AclTest, GrantedRightsFollowAceOrder) {
  const RightsCase cases[] = {
      {"empty", {}, 0},
      {"allow", {{ACCESS_ALLOWED_ACE_TYPE, 0xC}}, 0xC},
      {"deny first", {{ACCESS_DENIED_ACE_TYPE, 0x8}, {ACCESS_ALLOWED_ACE_TYPE, 0xC}}, 0x4},
      {"allow first", {{ACCESS_ALLOWED_ACE_TYPE, 0xC}, {ACCESS_DENIED_ACE_TYPE, 0x8}}, 0xC},
  };
  for (const RightsCase& c : cases) {
    BYTE buffer[256];
    PACL acl = reinterpret_cast<PACL>(buffer);
    ASSERT_TRUE(InitializeAcl(acl, sizeof(buffer), ACL_REVISION));
    for (auto [type, mask] : c.aces) {
      if (type == ACCESS_ALLOWED_ACE_TYPE) {
        AddAccessAllowedAce(acl, ACL_REVISION, mask, SidPtr(kEveryone));
      } else {
        AddAccessDeniedAce(acl, ACL_REVISION, mask, SidPtr(kEveryone));
      }
    }
    EXPECT_EQ(GetGrantedRights(acl, {kEveryone}, nullptr), c.granted) << c.name;
  }
  // A null ACL grants every right, unlike the empty ACL in the first case, which grants none.
  EXPECT_EQ(GetGrantedRights(nullptr, {kEveryone}, nullptr), 0xFFFFFFFFu);
}

TEST(AccountsTest, NamesAndSids) {
  struct Case {
    const char* account;
    const char* sid;
    CString domain;
    SID_NAME_USE use;
  };
  // Kept in a variable because the table stores only the pointer from GetString, which must stay
  // valid through the loop.
  const CString qualified = GetLocalDomainName() + "\\nobody";
  const Case cases[] = {
      {"Everyone", "S-1-1-0", "", SidTypeWellKnownGroup},
      {"BUILTIN\\Administrators", "S-1-5-32-544", "BUILTIN", SidTypeAlias},
      {"NT AUTHORITY\\SYSTEM", "S-1-5-18", "NT AUTHORITY", SidTypeWellKnownGroup},
      {"root", "S-1-5-18", "NT AUTHORITY", SidTypeWellKnownGroup},
      {"nobody", "S-1-22-1-65534", GetLocalDomainName(), SidTypeUser},
      {qualified.GetString(), "S-1-22-1-65534", GetLocalDomainName(), SidTypeUser},
      {"sudo", "S-1-22-2-27", GetLocalDomainName(), SidTypeGroup},
  };
  for (const Case& c : cases) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    char domain[64];
    DWORD sidSize = sizeof(sid), domainSize = sizeof(domain);
    SID_NAME_USE use;
    ASSERT_TRUE(LookupAccountName(nullptr, c.account, sid, &sidSize, domain, &domainSize, &use)) << c.account;
    EXPECT_EQ(SidToString(sid), c.sid) << c.account;
    EXPECT_EQ(CString(domain), c.domain) << c.account;
    // On success the size is the length without the terminating null; the size query below must
    // instead report one more, to make room for it.
    EXPECT_EQ(domainSize, static_cast<DWORD>(c.domain.GetLength()));
    EXPECT_EQ(use, c.use) << c.account;
  }

  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use;
  EXPECT_FALSE(LookupAccountName(nullptr, "nobody", nullptr, &sidSize, nullptr, &domainSize, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(sidSize, 16u);
  EXPECT_EQ(domainSize, static_cast<DWORD>(GetLocalDomainName().GetLength() + 1));
  // The first name is a known account under a foreign domain, which must not fall back to the
  // local nobody.
  for (const char* missing : {"OTHERDOMAIN\\nobody", "no-such-account-here", ""}) {
    EXPECT_FALSE(LookupAccountName(nullptr, missing, nullptr, &sidSize, nullptr, &domainSize, &use)) << missing;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED)) << missing;
  }

  char name[64], domain[64];
  DWORD nameSize = sizeof(name);
  domainSize = sizeof(domain);
  ASSERT_TRUE(LookupAccountSid(nullptr, SidPtr(SidFromText("S-1-22-1-65534")), name, &nameSize, domain,
                               &domainSize, &use));
  EXPECT_STREQ(name, "nobody");
  EXPECT_EQ(CString(domain), GetLocalDomainName());
  // The sizes are both input and output, so they are set back to the full buffers before the next
  // lookup.
  nameSize = sizeof(name);
  domainSize = sizeof(domain);
  EXPECT_FALSE(LookupAccountSid(nullptr, SidPtr(SidFromText("S-1-22-1-4000000000")), name, &nameSize, domain,
                                &domainSize, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
  // Even a well-known SID is refused when another machine is asked.
  EXPECT_FALSE(LookupAccountSid("\\\\elsewhere", SidPtr(kEveryone), name, &nameSize, domain, &domainSize, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NETPATH));
}

TEST(AccountsTest, TokenGroupsDecideEffectiveRights) {
  auto holds = [](const std::vector<SidBuffer>& sids, const char* text) {
    for (const SidBuffer& sid : sids) {
      if (SidToString(SidPtr(sid)) == text) return true;
    }
    return false;
  };
  std::vector<SidBuffer> root = GetAccountTokenSids(SidPtr(GetUserSid(0)));
  EXPECT_TRUE(holds(root, "S-1-5-32-544"));
  EXPECT_TRUE(holds(root, "S-1-22-2-0"));
  EXPECT_TRUE(holds(root, "S-1-1-0"));
  std::vector<SidBuffer> nobody = GetAccountTokenSids(SidPtr(GetUserSid(65534)));
  EXPECT_FALSE(holds(nobody, "S-1-5-32-544"));
  EXPECT_TRUE(holds(nobody, "S-1-22-2-65534"));

  // Administrators get 0xC, but everyone is first denied 0x4: root ends with 0x8; nobody with nothing.
  BYTE buffer[128];
  PACL acl = reinterpret_cast<PACL>(buffer);
  ASSERT_TRUE(InitializeAcl(acl, sizeof(buffer), ACL_REVISION));
  ASSERT_TRUE(AddAccessDeniedAce(acl, ACL_REVISION, 0x4, SidPtr(kEveryone)));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, 0xC, SidPtr(kAdministrators)));
  TRUSTEE trustee;
  ACCESS_MASK rights = 0;
  // The trustee holds a pointer to the SID, so the SID needs a named buffer that outlives the call
  // using it.
  SidBuffer rootSid = GetUserSid(0);
  BuildTrusteeWithSid(&trustee, SidPtr(rootSid));
  ASSERT_EQ(GetEffectiveRightsFromAcl(acl, &trustee, &rights), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(rights, 0x8u);
  SidBuffer nobodySid = GetUserSid(65534);
  // The ACL names neither account, so root's 0x8 came through its Administrators membership.
  // rights still holds that 0x8 here, so the call must overwrite it with 0.
  BuildTrusteeWithSid(&trustee, SidPtr(nobodySid));
  ASSERT_EQ(GetEffectiveRightsFromAcl(acl, &trustee, &rights), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(rights, 0u);
}

}  // namespace
