/*
 * Checks raw jobs sent through CPrinterJob and the reading and changing of a printer's access list
 * through CPrinter. Each fixture test starts with a printer P whose port is a file, so a job's
 * output can be compared byte for byte. The rights tests first store a chosen list, and sometimes
 * a foreign owner, with SetSecurity, then change it through a CPrinter of their own. Aces reads
 * the result back over a fresh handle, so the comparison sees what the printer holds and not what
 * the changing object remembers.
 */
#include "commonlibcpp/base/Printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "commonlibcpp/base/PrinterJob.h"
#include "platform/Accounts.h"
#include "platform/WinError.h"
#include "platform/tests/SpoolerFixture.h"

namespace {

// One access list entry in a form that can be written as a literal and compared. The sid is a
// borrowed pointer, so its text must outlive the entry.
struct Ace {
  BYTE type;
  const char* sid;
  ACCESS_MASK mask;
  // Going through CString compares the SID texts; comparing the two pointers would compare
  // addresses.
  bool operator==(const Ace& o) const { return type == o.type && CString(sid) == o.sid && mask == o.mask; }
};

// Lets a failed comparison print readable entries, such as "A S-1-22-1-65534 8" for an allow entry
// with mask 0x8.
std::ostream& operator<<(std::ostream& out, const Ace& ace) {
  return out << (ace.type == ACCESS_ALLOWED_ACE_TYPE ? "A " : "D ") << ace.sid << " " << std::hex << ace.mask;
}

// RightsLines expects a grant to the account "nobody" to show up under this SID, so tests may use
// the name and the SID for the same account.
const char* const kNobody = "S-1-22-1-65534";
const char* const kOther = "S-1-22-1-12345";

class PrinterTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    // The base class is set up first, and the port is added before the printer that names it.
    SpoolerFixture::SetUp();
    AddLocalPort(m_out);
    AddTestPrinter("P", m_out);
  }

  // Replaces the DACL (and, when given, the owner) of a printer.
  static void SetSecurity(const char* printer, const std::vector<Ace>& aces, const char* owner = nullptr) {
    std::vector<BYTE> buffer(1024);
    PACL acl = reinterpret_cast<PACL>(buffer.data());
    ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION));
    // Entries are appended in the order given, with no sorting, so a test can place an allow
    // before or after a deny on purpose.
    for (const Ace& ace : aces) {
      SidBuffer sid = SidFromText(ace.sid);
      if (ace.type == ACCESS_ALLOWED_ACE_TYPE) {
        AddAccessAllowedAce(acl, ACL_REVISION, ace.mask, SidPtr(sid));
      } else {
        AddAccessDeniedAce(acl, ACL_REVISION, ace.mask, SidPtr(sid));
      }
    }
    // Declared outside the if because the descriptor stores pointers to the owner SID and the
    // list, not copies. Both must live until SetSecurityDescriptor has been called.
    SidBuffer ownerSid = owner ? SidFromText(owner) : SidBuffer();
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    // The list is marked present, so an empty aces vector means a DACL that grants nothing, not a
    // missing DACL that lets everyone in.
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    if (owner) SetSecurityDescriptorOwner(&sd, SidPtr(ownerSid), FALSE);
    CPrinter p(printer);
    ASSERT_TRUE(p.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)));
    ASSERT_TRUE(p.SetSecurityDescriptor(&sd));
  }

  // Returns the stored entries in list order. The checks are EXPECTs because an ASSERT cannot be
  // used in a function that returns a value; a failed read fails the test and yields an empty
  // vector.
  static std::vector<Ace> Aces(const char* printer) {
    CPrinter p(printer);
    EXPECT_TRUE(p.OpenPrinter(static_cast<ACCESS_MASK>(READ_CONTROL)));
    CSecurityDescriptor* sd = nullptr;
    EXPECT_TRUE(p.GetSecurityDescriptor(&sd));
    std::vector<Ace> aces;
    if (!sd) return aces;
    DWORD count = 0;
    sd->GetAceCount(count);
    // The returned entries point into these strings, so the vector is static to outlive the call.
    // The next call clears it, which ends the life of an earlier result.
    static std::vector<CString> texts;
    texts.clear();
    // Without the reserve a growing vector would move its strings, and pointers already handed to
    // aces could dangle.
    texts.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
      PSID sid = nullptr;
      ACCESS_MASK mask = 0;
      CString type;
      sd->GetAceSid(i, sid);
      sd->GetAceAccessMask(i, mask);
      sd->GetAceType(i, type);
      texts.push_back(SidToString(sid));
      // The comparison gives 1 for a deny entry and 0 for another type, which match
      // ACCESS_DENIED_ACE_TYPE and ACCESS_ALLOWED_ACE_TYPE.
      aces.push_back({static_cast<BYTE>(type == "ACCESS_DENIED_ACE_TYPE"), texts.back(), mask});
    }
    delete sd;
    return aces;
  }

  // m_root belongs to the base class and is therefore built before this initializer uses it.
  std::string m_out = m_root / "out.prn";
};

TEST(PrinterTextTest, StatusAndEnumerationFlags) {
  EXPECT_EQ(GetPrinterStatusText(0), "");
  // 0x11 is 0x1 (paused) plus 0x10 (paper out), and the texts are joined by commas without spaces.
  EXPECT_EQ(GetPrinterStatusText(0x11), "paused,paper out");
  EXPECT_EQ(GetPrinterStatusText(0x10000), "warning up");
  EXPECT_EQ(GetPrinterStatusText(0x4000001), "paused,driver update needed");
  EXPECT_EQ(GetEnumPrinterFlagsText(0x6), "Local,Connections");
  // 0x72 is 0x2, 0x10, 0x20 and 0x40. The expected text puts Network (0x40) before Shared (0x20)
  // and Remote (0x10), so the order is not that of rising bits.
  EXPECT_EQ(GetEnumPrinterFlagsText(0x72), "Local,Network,Shared,Remote");
}

TEST_F(PrinterTest, RawJobThroughCPrinterJob) {
  CPrinterJob job;
  EXPECT_FALSE(job.IsOpen());
  // Closing counts as success when nothing is open, both before the first open and again after a
  // close.
  EXPECT_TRUE(job.ClosePrinter());
  ASSERT_TRUE(job.OpenPrinter("P", nullptr));
  ASSERT_TRUE(job.IsOpen());
  ASSERT_TRUE(job.StartDocPrinter("doc", nullptr, "RAW"));
  std::string bytes = SomeBytes(100000);
  DWORD written = 0;
  ASSERT_TRUE(job.WritePrinter(bytes.data(), static_cast<DWORD>(bytes.size()), &written));
  ASSERT_TRUE(job.EndDocPrinter());
  EXPECT_TRUE(job.ClosePrinter());
  EXPECT_TRUE(job.ClosePrinter());
  EXPECT_EQ(ReadFileBytes(m_out), bytes);
  EXPECT_EQ(job.GetLastErrorText(), "");
  // The job is closed by now, so this failure must replace the empty error text with one that
  // begins with the name of the failed call.
  EXPECT_FALSE(job.EndDocPrinter());
  EXPECT_EQ(job.GetLastErrorText().Left(15), "EndDocPrinter: ");
}

TEST_F(PrinterTest, OpenFailuresLeaveTheJobClosed) {
  CPrinterJob job;
  EXPECT_FALSE(job.OpenPrinter("No Such Printer", nullptr));
  EXPECT_FALSE(job.IsOpen());
  // The code appears in decimal and in hex: 1801 is 709h.
  EXPECT_EQ(job.GetLastErrorText(), "OpenPrinter: The printer name is invalid. (1801/00000709h)");
  EXPECT_TRUE(job.ClosePrinter());

  // The single entry and the ownership both go to kOther, so this caller gets no access from the
  // list or from being the owner.
  SetSecurity("P", {{ACCESS_ALLOWED_ACE_TYPE, kOther, PRINTER_ALL_ACCESS}}, kOther);
  CPrinter printer("P");
  EXPECT_FALSE(printer.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ACCESS_USE)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(printer.GetHandle(), nullptr);
  EXPECT_FALSE(job.OpenPrinter("P", nullptr));
  EXPECT_EQ(job.GetLastErrorText().Left(13), "OpenPrinter: ");
  EXPECT_NE(job.GetLastErrorText().Find("(5/00000005h)"), -1);
}

TEST_F(PrinterTest, RightsLines) {
  CPrinter printer("P");
  CStringArray rights;
  EXPECT_FALSE(printer.GetRights(rights));  // not open
  ASSERT_TRUE(printer.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)));
  // A second open on an object that is already open is refused, and the first handle goes on
  // working for GetRights below.
  EXPECT_FALSE(printer.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)));
  ASSERT_TRUE(printer.GetRights(rights));
  std::vector<CString> lines(rights.begin(), rights.end());
  // Each line is account!SID!right names!mask in eight hex digits. In 000F000C the DELETE bit
  // 0x10000 has no word of its own and shows in the number alone.
  EXPECT_EQ(lines, (std::vector<CString>{
                       "BUILTIN\\Administrators!S-1-5-32-544!PRINT PRINTER_MANAGER READ_CONTROL WRITE_DAC WRITE_OWNER!000F000C",
                       "NT AUTHORITY\\SYSTEM!S-1-5-18!PRINT PRINTER_MANAGER READ_CONTROL WRITE_DAC WRITE_OWNER!000F000C",
                       "Everyone!S-1-1-0!PRINT!00000008"}));
  ASSERT_TRUE(printer.GrantRights("nobody", 0x20008));
  ASSERT_TRUE(printer.GrantRightsToSid("S-1-22-1-4000000000", 0x8));
  ASSERT_TRUE(printer.GetRights(rights));
  // Three default entries plus the two granted above; new entries come last.
  ASSERT_EQ(rights.GetSize(), 5);
  EXPECT_EQ(rights[3], GetLocalDomainName() + "\\nobody!S-1-22-1-65534!PRINT READ_CONTROL!00020008");
  EXPECT_EQ(rights[4], "!S-1-22-1-4000000000!PRINT!00000008");  // no account: empty name
  // A name must resolve to an account, whereas a SID given directly is accepted without one, as in
  // the line before.
  EXPECT_FALSE(printer.GrantRights("no-such-account-here", 0x8));
}

// One row of the table below: the list before, the change for kNobody, and the exact list expected
// after it, order included. For a revoke, mask 0xFFFFFFFF selects RevokeRightsOfSid.
struct RightsCase {
  const char* name;
  std::vector<Ace> before;
  bool grant;
  ACCESS_MASK mask;
  std::vector<Ace> after;
};

TEST_F(PrinterTest, GrantAndRevokeNeverTurnADenyIntoAnAllow) {
  const BYTE A = ACCESS_ALLOWED_ACE_TYPE, D = ACCESS_DENIED_ACE_TYPE;
  const Ace admins{A, "S-1-5-32-544", PRINTER_ALL_ACCESS};
  // A grant takes its bits out of a deny entry and drops the entry once empty: deny 0xC with 0x8
  // granted leaves deny 0x4. A changed allow entry moves to the end with the merged mask, 0x20008
  // plus 0x4 giving 0x2000C. A revoke leaves deny entries alone, and entries that need no change
  // keep their place.
  const RightsCase cases[] = {
      {"grant nothing", {admins, {D, kNobody, 0x8}}, true, 0, {admins, {D, kNobody, 0x8}}},
      {"grant held", {admins, {A, kNobody, 0x20008}}, true, 0x8, {admins, {A, kNobody, 0x20008}}},
      {"grant new", {admins}, true, 0x8, {admins, {A, kNobody, 0x8}}},
      {"grant more", {{A, kNobody, 0x20008}, admins}, true, 0x4, {admins, {A, kNobody, 0x2000C}}},
      {"grant denied", {{D, kNobody, 0x8}, admins}, true, 0x8, {admins, {A, kNobody, 0x8}}},
      {"grant partly denied", {{D, kNobody, 0xC}, admins}, true, 0x8, {{D, kNobody, 0x4}, admins, {A, kNobody, 0x8}}},
      {"grant held but denied", {{D, kNobody, 0x8}, {A, kNobody, 0x8}, admins}, true, 0x8,
       {{A, kNobody, 0x8}, admins}},
      {"revoke all", {{D, kNobody, 0x4}, {A, kNobody, 0x8}, admins}, false, 0xFFFFFFFF, {{D, kNobody, 0x4}, admins}},
      {"revoke part", {{A, kNobody, 0x20008}, admins}, false, 0x8, {admins, {A, kNobody, 0x20000}}},
      {"revoke denied only", {{D, kNobody, 0x8}, admins}, false, 0x8, {{D, kNobody, 0x8}, admins}},
      {"revoke not held", {{A, kNobody, 0x20000}, admins}, false, 0x8, {{A, kNobody, 0x20000}, admins}},
  };
  // The lists before and after each case keep the admins entry with full access, so the next round
  // can open the printer and replace its list.
  for (const RightsCase& c : cases) {
    SetSecurity("P", c.before);
    CPrinter printer("P");
    ASSERT_TRUE(printer.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS))) << c.name;
    if (c.grant) {
      EXPECT_TRUE(printer.GrantRightsToSid(kNobody, c.mask)) << c.name;
    } else if (c.mask == 0xFFFFFFFF) {
      EXPECT_TRUE(printer.RevokeRightsOfSid(kNobody)) << c.name;
    } else {
      EXPECT_TRUE(printer.RevokeRights("nobody", c.mask)) << c.name;
    }
    EXPECT_EQ(Aces("P"), c.after) << c.name;
    SidBuffer nobody = SidFromText(kNobody);
    // For a mask of 0 there is no right to ask about, so that case rests on the list comparison.
    if (c.grant && c.mask) {
      EXPECT_TRUE(printer.IsGranted(SidPtr(nobody), c.mask)) << c.name;
    } else if (!c.grant) {
      // The & 0xF keeps the low bits: 0xFFFFFFFF becomes 0xF, while 0x8 stays 0x8.
      EXPECT_FALSE(printer.IsGranted(SidPtr(nobody), c.mask & 0xF)) << c.name;
    }
  }
}

TEST_F(PrinterTest, NothingToChangeWritesNothing) {
  // Owned by someone else, with a descriptor size that is not a multiple of 8: this handle may read
  // the descriptor but not write it.
  SetSecurity("P", {{ACCESS_ALLOWED_ACE_TYPE, "S-1-5-32-544", READ_CONTROL | PRINTER_ACCESS_USE},
                    {ACCESS_ALLOWED_ACE_TYPE, kNobody, 0x8}},
              kOther);
  CPrinter printer("P");
  ASSERT_TRUE(printer.OpenPrinter(static_cast<ACCESS_MASK>(READ_CONTROL | PRINTER_ACCESS_USE)));
  PSECURITY_DESCRIPTOR raw = nullptr;
  ASSERT_TRUE(printer.GetSecurityDescriptor(&raw));
  // Guards the premise of this test; if the descriptor layout changed, the size might become a
  // multiple of 8 unnoticed.
  EXPECT_NE(GetSecurityDescriptorLength(raw) % 8, 0u);
  // This overload hands out a block to be released with free, unlike the CSecurityDescriptor one
  // in Aces, which takes delete.
  std::free(raw);
  // kNobody already holds 0x8, a mask of 0 adds nothing and 0x4 is not held, so these three calls
  // succeed although the handle lacks WRITE_DAC.
  EXPECT_TRUE(printer.GrantRightsToSid(kNobody, 0x8));
  EXPECT_TRUE(printer.GrantRightsToSid(kNobody, 0));
  EXPECT_TRUE(printer.RevokeRights("nobody", 0x4));
  EXPECT_FALSE(printer.GrantRightsToSid(kNobody, 0x4));  // a change, which this handle cannot write
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(PrinterTest, WhoMayChangeTheDaclMayGrantAndRevoke) {
  // This caller is not the owner and holds WRITE_DAC but not WRITE_OWNER: rights changes must write
  // the DACL alone.
  const BYTE A = ACCESS_ALLOWED_ACE_TYPE;
  const Ace admins{A, "S-1-5-32-544", READ_CONTROL | WRITE_DAC};
  SetSecurity("P", {admins, {A, kNobody, PRINTER_ACCESS_USE}}, kOther);
  CPrinter printer("P");
  ASSERT_TRUE(printer.OpenPrinter(static_cast<ACCESS_MASK>(READ_CONTROL | WRITE_DAC)));
  SidBuffer other = SidFromText(kOther);
  SECURITY_DESCRIPTOR ownerOnly;
  InitializeSecurityDescriptor(&ownerOnly, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&ownerOnly, SidPtr(other), FALSE);
  // Proves that an owner write fails on this handle, so the steps below can succeed only by
  // leaving the owner out.
  EXPECT_FALSE(printer.SetSecurityDescriptor(&ownerOnly)) << "the handle may not write the owner";

  struct Step {
    const char* name;
    std::function<BOOL()> change;
    std::vector<Ace> after;
  };
  // The steps build on each other: kNobody goes from USE (0x8) to USE and ADMINISTER (0xC), then
  // to ADMINISTER (0x4), then out of the list. They must run in this order.
  const Step steps[] = {
      {"grant", [&] { return printer.GrantRightsToSid(kNobody, PRINTER_ACCESS_ADMINISTER); },
       {admins, {A, kNobody, PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER}}},
      {"revoke part", [&] { return printer.RevokeRights("nobody", PRINTER_ACCESS_USE); },
       {admins, {A, kNobody, PRINTER_ACCESS_ADMINISTER}}},
      {"revoke all of a SID", [&] { return printer.RevokeRightsOfSid(kNobody); }, {admins}},
  };
  for (const Step& step : steps) {
    EXPECT_TRUE(step.change()) << step.name << ": " << GetLastError();
    EXPECT_EQ(Aces("P"), step.after) << step.name;
  }
  PSECURITY_DESCRIPTOR raw = nullptr;
  ASSERT_TRUE(printer.GetSecurityDescriptor(&raw));
  PSID stored = nullptr;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(raw, &stored, &defaulted));
  // stored points into raw, so it is read before the free.
  EXPECT_EQ(SidToString(stored), kOther) << "the owner stays";
  std::free(raw);

  EXPECT_TRUE(printer.RevokeAllRights());
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinter("P", &h, nullptr));
}

TEST_F(PrinterTest, RevokeAllRightsLeavesAnEmptyDacl) {
  CPrinter printer("P");
  ASSERT_TRUE(printer.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)));
  ASSERT_TRUE(printer.RevokeAllRights());
  // A failed read would give an empty vector too, but the EXPECTs inside Aces would then fail the
  // test.
  EXPECT_TRUE(Aces("P").empty());
  SidBuffer everyone = SidFromText("S-1-1-0");
  // An empty DACL grants nothing, so even the default entry for Everyone no longer lets anybody
  // print.
  EXPECT_FALSE(printer.IsGranted(SidPtr(everyone), PRINTER_ACCESS_USE));
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinter("P", &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
