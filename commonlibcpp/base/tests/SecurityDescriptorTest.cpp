/*
 * Checks the conversion of access masks, SIDs and accounts to and from text, and the editing of a
 * DACL. Tests start from an empty descriptor or from a self-relative block built by hand, change
 * it through the wrapper and list the ACEs again in order. Self-relative blocks matter because all
 * their parts lie in one piece of memory, so an edit cannot simply grow the list in place.
 */
#include "commonlibcpp/base/SecurityDescriptor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Accounts.h"

namespace {

// Parses a textual SID and frees it at the end of the scope. A constructor cannot use a fatal
// ASSERT, so tests that depend on the SID check it themselves; after a failure sid is null, which
// free accepts.
struct SidHolder {
  explicit SidHolder(const char* text) { EXPECT_TRUE(CSecurityDescriptor::GetSidFromTextualSid(text, sid)) << text; }
  ~SidHolder() { std::free(sid); }
  PSID sid = nullptr;
};

// Lists the SIDs in ACE order with duplicates kept, so that comparing the result checks position
// as well as membership.
std::vector<CString> AceSids(CSecurityDescriptor& sd) {
  std::vector<CString> sids;
  DWORD count = 0;
  EXPECT_TRUE(sd.GetAceCount(count));
  for (DWORD i = 0; i < count; ++i) {
    PSID sid = nullptr;
    CString text;
    EXPECT_TRUE(sd.GetAceSid(i, sid));
    CSecurityDescriptor::SidToText(sid, text);
    sids.push_back(text);
  }
  return sids;
}

TEST(SecurityDescriptorTest, AccessMaskAndControlTexts) {
  // kind selects the table of names, and a kind without a table, such as 7, gives an empty text.
  // The same bit can read differently: 0xF000C holds the bit 0x10000, which kind 3 names DELETE
  // and kind 4 leaves out.
  struct Case {
    ACCESS_MASK mask;
    int kind;
    const char* text;
  };
  const Case cases[] = {
      {0xF000C, 4, "PRINT PRINTER_MANAGER READ_CONTROL WRITE_DAC WRITE_OWNER"},
      {0xF003F, 3,
       "KEY_QUERY_VALUE KEY_SET_VALUE KEY_CREATE_SUB_KEY KEY_ENUMERATE_SUB_KEYS KEY_NOTIFY KEY_CREATE_LINK "
       "KEY_WRITE KEY_READ KEY_EXECUTE KEY_ALL_ACCESS DELETE READ_CONTROL WRITE_DAC WRITE_OWNER "
       "STANDARD_RIGHTS_REQUIRED"},
      {0, 4, ""},
      {0, 0, ""},
      {0x120089, 0,
       "file: FILE_READ_DATA, dir: FILE_LIST_DIRECTORY FILE_READ_EA FILE_READ_ATTRIBUTES FILE_GENERIC_READ "
       "READ_CONTROL SYNCHRONIZE"},
      {0x8021, 2, "ACCESS_READ ACCESS_ATRIB ACCESS_GROUP"},
      {0x8, 7, ""},
  };
  // For files 0x120089 splits into 0x100000 SYNCHRONIZE, 0x20000 READ_CONTROL, 0x80, 0x8 and 0x1.
  // The lowest bit has one meaning for files and another for directories, so both names are
  // printed. A combined right is named in addition to its single bits.
  for (const Case& c : cases) {
    EXPECT_EQ(CSecurityDescriptor::AccessMaskToString(c.mask, c.kind), c.text) << std::hex << c.mask;
  }
  // 0x8044 is 0x8000, 0x40 and 0x4. The middle bit has no name in the table and is reported as
  // unknown.
  EXPECT_EQ(CSecurityDescriptor::ControlFlagsToString(0x8044), "SE_DACL_PRESENT unknown SE_SELF_RELATIVE");
  EXPECT_EQ(CSecurityDescriptor::ControlFlagsToString(0), "");
}

TEST(SecurityDescriptorTest, TextualSids) {
  SidHolder admins("S-1-5-32-544");
  // The layout is revision 1, a count of 2, the authority 5 in six big-endian bytes, then the
  // sub-authorities in little-endian order: 32 is 0x20 and 544 is 0x220.
  const BYTE expected[] = {0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
                           0x20, 0x00, 0x00, 0x00, 0x20, 0x02, 0x00, 0x00};
  ASSERT_TRUE(admins.sid);
  EXPECT_EQ(std::memcmp(admins.sid, expected, sizeof(expected)), 0);
  CString text;
  EXPECT_TRUE(CSecurityDescriptor::SidToText(admins.sid, text));
  EXPECT_EQ(text, "S-1-5-32-544");

  // This authority is 2 to the power of 40, too large for 32 bits, and is written back as twelve
  // hexadecimal digits.
  SidHolder hexAuthority("S-1-0x010000000000-7-8");
  ASSERT_TRUE(hexAuthority.sid);
  EXPECT_TRUE(CSecurityDescriptor::SidToText(hexAuthority.sid, text));
  EXPECT_EQ(text, "S-1-0x010000000000-7-8");

  // Every sub-authority a SID can hold is kept, up to the format's 15.
  for (const char* whole : {"S-1-5-1-2-3-4-5-6-7-8-9", "S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-14",
                            "S-1-5-21-4294967295-4294967295-4294967295-4294967295-4294967295-4294967295-4294967295-"
                            "4294967295-4294967295-4294967295-4294967295-4294967295-4294967295-4294967295"}) {
    SidHolder read(whole);
    ASSERT_TRUE(read.sid) << whole;
    EXPECT_TRUE(CSecurityDescriptor::SidToText(read.sid, text));
    EXPECT_EQ(text, whole);
    EXPECT_TRUE(IsValidSid(read.sid)) << whole;
  }

  // A text that a SID cannot hold whole names no SID, rather than another one cut short.
  const std::string padded = "S-1-5-32-" + std::string(250, '0') + "544";
  // 4294967296 is one more than a 32-bit sub-authority can hold, and both long lists have 16
  // sub-authorities, one too many.
  for (const char* bad : {"S-1-5", "S-1-5-", "S-1-5-x", "S-1-zz-3", "S-1-5-4294967296",
                          "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", "S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15",
                          padded.c_str()}) {
    // Starting from a non-null value proves that a failure resets the pointer, so the caller can
    // free it without looking at the result.
    PSID sid = reinterpret_cast<PSID>(1);
    EXPECT_FALSE(CSecurityDescriptor::GetSidFromTextualSid(bad, sid)) << bad;
    EXPECT_EQ(sid, nullptr);
  }
  CString untouched("kept");
  EXPECT_FALSE(CSecurityDescriptor::SidToText(nullptr, untouched));
  EXPECT_EQ(untouched, "kept");
}

TEST(SecurityDescriptorTest, AccountsRoundTrip) {
  CString account, text;
  EXPECT_TRUE(CSecurityDescriptor::GetAccountFromTextualSid("S-1-5-32-544", account));
  EXPECT_EQ(account, "BUILTIN\\Administrators");
  EXPECT_TRUE(CSecurityDescriptor::GetAccountFromTextualSid("S-1-1-0", account));
  EXPECT_EQ(account, "Everyone");
  EXPECT_TRUE(CSecurityDescriptor::GetTextualSidFromAccount("nobody", text));
  // Local accounts get the prefix S-1-22-1 followed by the user id, which is 65534 for nobody.
  EXPECT_EQ(text, "S-1-22-1-65534");
  EXPECT_TRUE(CSecurityDescriptor::GetAccountFromTextualSid(text, account));
  EXPECT_EQ(account, GetLocalDomainName() + "\\nobody");
  CString kept("kept");
  EXPECT_FALSE(CSecurityDescriptor::GetAccountFromTextualSid("S-1-22-1-4000000000", kept));
  EXPECT_EQ(kept, "kept");
  PSID sid = nullptr;
  // A name qualified with a foreign domain is not looked up as a local account, although nobody
  // exists here.
  EXPECT_FALSE(CSecurityDescriptor::GetSidFromAccount("OTHER\\nobody", sid));
  EXPECT_EQ(sid, nullptr);
}

TEST(SecurityDescriptorTest, DaclWithoutAndWithAces) {
  CSecurityDescriptor sd;
  // The starting value shows that the count is really written: no DACL counts as 0 ACEs and is no
  // error, while asking for an ACE fails.
  DWORD count = 7;
  EXPECT_TRUE(sd.GetAceCount(count));
  EXPECT_EQ(count, 0u);
  PSID sid = nullptr;
  EXPECT_FALSE(sd.GetAceSid(0, sid));

  ASSERT_TRUE(sd.AddAccessAllowedAceForAdministrators(0xF000C));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(sd.GetSecurityDescriptorDacl(present, dacl, defaulted));
  EXPECT_TRUE(present);
  EXPECT_TRUE(defaulted);  // there was no DACL before
  ASSERT_TRUE(sd.AddAccessAllowedAceForTextualSid("S-1-5-18", 0xF000C));
  ASSERT_TRUE(sd.AddAccessAllowedAce("Everyone", 0x8));
  ASSERT_TRUE(sd.AddAccessAllowedAce("nobody", 0x20008));
  // New ACEs go to the end, so the list follows the order of the calls.
  EXPECT_EQ(AceSids(sd), (std::vector<CString>{"S-1-5-32-544", "S-1-5-18", "S-1-1-0", "S-1-22-1-65534"}));
  CString type;
  EXPECT_TRUE(sd.GetAceType(3, type));
  EXPECT_EQ(type, "ACCESS_ALLOWED_ACE_TYPE");
  EXPECT_FALSE(sd.AddAccessAllowedAce("no-such-account-here", 0x8));

  CString dump;
  ASSERT_TRUE(sd.DumpDacl(dump));
  // "AceCount:4" has ten characters, and the line break adds two.
  EXPECT_EQ(dump.Left(12), "AceCount:4\r\n");
  EXPECT_NE(dump.Find("ACE 2: Everyone (00000008) PRINT\r\n"), -1) << dump.GetString();

  SidHolder everyone("S-1-1-0"), users("S-1-5-32-545");
  EXPECT_TRUE(sd.HasSidRights(everyone.sid, 0x8));
  // All requested bits must be granted: 0xC is 0x8 and 0x4, and Everyone holds just 0x8.
  EXPECT_FALSE(sd.HasSidRights(everyone.sid, 0xC));
  EXPECT_TRUE(sd.HasSidRights(users.sid, 0x8));  // through Everyone
  EXPECT_TRUE(sd.DeleteSidFromDacl(users.sid));   // holds no ACE: nothing changes
  EXPECT_TRUE(sd.GetAceCount(count));
  EXPECT_EQ(count, 4u);
  EXPECT_TRUE(sd.DeleteAccountFromDacl("Everyone"));
  EXPECT_EQ(AceSids(sd), (std::vector<CString>{"S-1-5-32-544", "S-1-5-18", "S-1-22-1-65534"}));
}

// A self-relative descriptor as a printer hands it out: Everyone denied 0x8, allowed 0x20000.
PSECURITY_DESCRIPTOR SelfRelativeWithDeny() {
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  BYTE buffer[64];
  PACL acl = reinterpret_cast<PACL>(buffer);
  // Eight bytes of ACL header and two ACEs of 20 bytes, each made of 8 bytes and a 12-byte SID
  // with one sub-authority. The list is exactly full, which AddAceGrowsAFullDacl depends on.
  InitializeAcl(acl, 8 + 20 + 20, ACL_REVISION);
  SidBuffer everyone = SidFromText("S-1-1-0");
  AddAccessDeniedAce(acl, ACL_REVISION, 0x8, SidPtr(everyone));
  AddAccessAllowedAce(acl, ACL_REVISION, 0x20000, SidPtr(everyone));
  SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
  DWORD length = 0;
  // The first call has no target and just reports the length needed; the second fills the block.
  // The result holds copies of the ACL and SIDs, so it outlives the local buffers.
  MakeSelfRelativeSD(&sd, nullptr, &length);
  PSECURITY_DESCRIPTOR rel = std::malloc(length);
  MakeSelfRelativeSD(&sd, rel, &length);
  return rel;
}

TEST(SecurityDescriptorTest, SidMaskSumsDeniedAcesToo) {
  CSecurityDescriptor sd(SelfRelativeWithDeny(), TRUE);
  SidHolder everyone("S-1-1-0");
  ACCESS_MASK mask = 0;
  // Without a type the masks of both ACEs are joined, 0x8 and 0x20000 giving 0x20008, so this
  // value does not say what is granted. HasSidRights below does heed the denial and refuses 0x8.
  ASSERT_TRUE(sd.GetSidAccessMask(everyone.sid, mask));
  EXPECT_EQ(mask, 0x20008u);
  ASSERT_TRUE(sd.GetSidAccessMask(everyone.sid, mask, ACCESS_ALLOWED_ACE_TYPE));
  EXPECT_EQ(mask, 0x20000u);
  EXPECT_FALSE(sd.HasSidRights(everyone.sid, 0x8));
}

TEST(SecurityDescriptorTest, ClearDaclRemovesEveryAceOfASelfRelativeDescriptor) {
  CSecurityDescriptor sd(SelfRelativeWithDeny(), TRUE);
  ASSERT_TRUE(sd.ClearDacl());
  DWORD count = 9;
  EXPECT_TRUE(sd.GetAceCount(count));
  EXPECT_EQ(count, 0u);
  BOOL present = FALSE, defaulted = TRUE;
  PACL dacl = nullptr;
  ASSERT_TRUE(sd.GetSecurityDescriptorDacl(present, dacl, defaulted));
  // The cleared DACL must be present and empty. On Windows an absent DACL grants everyone full
  // access, while an empty one grants none.
  EXPECT_TRUE(present);
  EXPECT_FALSE(defaulted);
  EXPECT_TRUE(IsValidAcl(dacl));
  EXPECT_TRUE(sd.ClearDacl());  // an empty DACL stays empty
  ASSERT_TRUE(sd.AddAccessAllowedAceForAdministrators(0x8));
  EXPECT_EQ(AceSids(sd), (std::vector<CString>{"S-1-5-32-544"}));
}

// In the block, control 0x8004 means self-relative with a DACL, and 0x14 is the offset of that
// DACL right behind the header. The whole is 28 bytes, so an edit has to build the absolute form
// elsewhere.
TEST(SecurityDescriptorTest, EditingASelfRelativeDescriptorShorterThanAnAbsoluteOne) {
  // 20-byte header and an empty 8-byte DACL: the absolute header (40 bytes) does not fit in it.
  const BYTE bytes[] = {0x01, 0x00, 0x04, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0, 0, 0,
                        0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
  PSECURITY_DESCRIPTOR block = std::malloc(sizeof(bytes));
  std::memcpy(block, bytes, sizeof(bytes));
  CSecurityDescriptor sd(block, TRUE);
  ASSERT_TRUE(sd.AddAccessAllowedAceForTextualSid("S-1-1-0", 0x8));
  EXPECT_EQ(std::memcmp(block, bytes, sizeof(bytes)), 0);  // the original block is left as it was
  EXPECT_EQ(AceSids(sd), (std::vector<CString>{"S-1-1-0"}));
}

TEST(SecurityDescriptorTest, AddAceGrowsAFullDacl) {
  CSecurityDescriptor sd(SelfRelativeWithDeny(), TRUE);
  SidBuffer users = SidFromText("S-1-5-32-545");
  // Builds the ACE by hand: type at byte 0, size from byte 2, mask from byte 4 and the SID from
  // byte 8. The SID has 16 bytes, so the size is 24 and fits into one byte.
  std::vector<BYTE> ace(8 + users.size());
  ace[0] = ACCESS_DENIED_ACE_TYPE;
  ace[2] = static_cast<BYTE>(ace.size());
  ace[4] = 0x4;
  std::memcpy(&ace[8], users.data(), users.size());
  // Index 1 puts the new ACE between the two existing ones, and the list has to grow from 48 to 72
  // bytes.
  ASSERT_TRUE(sd.AddAce(1, ace.data(), static_cast<DWORD>(ace.size())));
  EXPECT_EQ(AceSids(sd), (std::vector<CString>{"S-1-1-0", "S-1-5-32-545", "S-1-1-0"}));
  PSECURITY_DESCRIPTOR copy = CSecurityDescriptor::CopySecurityDescriptor(sd.GetDescriptor());
  CSecurityDescriptor copied(copy, TRUE);
  EXPECT_EQ(AceSids(copied), AceSids(sd));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(copied.GetSecurityDescriptorControl(control, revision));
  EXPECT_TRUE(control & SE_SELF_RELATIVE);
}

TEST(SecurityDescriptorTest, DeletesAndOwner) {
  CSecurityDescriptor sd;
  // Everyone is entered at positions 0 and 2. Deleting the first shifts the others down, and the
  // second must still be found.
  for (const char* sid : {"S-1-1-0", "S-1-5-18", "S-1-1-0"}) ASSERT_TRUE(sd.AddAccessAllowedAceForTextualSid(sid, 8));
  SidHolder everyone("S-1-1-0");
  EXPECT_TRUE(sd.DeleteSidFromDacl(everyone.sid));
  EXPECT_EQ(AceSids(sd), (std::vector<CString>{"S-1-5-18"}));
  EXPECT_TRUE(sd.DeleteAllSidsFromDacl());
  EXPECT_TRUE(AceSids(sd).empty());
  EXPECT_FALSE(sd.DeleteAce(0));
  CString owner("none");
  EXPECT_TRUE(sd.GetOwner(owner));
  EXPECT_EQ(owner, "none");  // no owner: nothing written
}

}  // namespace
