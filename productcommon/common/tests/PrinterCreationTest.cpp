// Printers the product creates and removes, and the product's data beside them.
#include <gtest/gtest.h>

#include <pwd.h>

#include <string>
#include <vector>

#include "commonlibcpp/base/SecurityDescriptor.h"
#include "platform/Accounts.h"
#include "platform/Registry.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

// Gives each test a local port on a file under the fixture's root, and helpers that look at
// printers through the spooler API, so that the product's results are not checked with its own
// read functions alone.
class PrinterCreationTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    AddLocalPort(m_out);
  }

  // Creates a printer on the prepared port with direct printing on and net USB off. The tests vary
  // the arguments that have defaults; a null user asks for no particular owner.
  BOOL Add(const char* name, const char* user, const char* driver = "Raw Driver", const char* substitution = "",
           const char* localName = "LocalHP", const char* remoteHost = "10.1.1.1") {
    return CPrinterConfig::AddPrinter(name, localName, remoteHost, m_out.c_str(), driver, substitution, TRUE, FALSE,
                                      "Lab", "A comment", nullptr, user);
  }

  // The printer data value's type and bytes; empty when missing.
  static std::string Data(const char* printer, const char* value, DWORD* type = nullptr) {
    // A printer that cannot be opened, a missing value and a value above 16384 bytes all give an
    // empty string. When the open fails, the type is not written.
    HANDLE h = nullptr;
    if (!OpenPrinter(printer, &h, nullptr)) return "";
    std::string bytes(16384, '\0');
    DWORD needed = 0, valueType = 0;
    DWORD rc = GetPrinterData(h, const_cast<LPTSTR>(value), &valueType, reinterpret_cast<LPBYTE>(bytes.data()),
                              static_cast<DWORD>(bytes.size()), &needed);
    ClosePrinter(h);
    if (type) *type = valueType;
    // The size includes the terminating NUL that the product stores, so expected values have to
    // spell it out.
    return rc == ERROR_SUCCESS ? bytes.substr(0, needed) : "";
  }

  // Needs a handle opened with full access, because the default access does not allow writing
  // data. A failed assertion leaves just this helper; the calling test continues.
  static void PutData(const char* printer, const char* value, const std::string& bytes) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTS all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinter(printer, &h, &all));
    ASSERT_EQ(0u, SetPrinterData(h, const_cast<LPTSTR>(value), REG_BINARY,
                                 reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())),
                                 static_cast<DWORD>(bytes.size())));
    ClosePrinter(h);
  }

  // Any failure to open counts as absent, not just an unknown name.
  static bool Exists(const char* printer) {
    HANDLE h = nullptr;
    if (!OpenPrinter(printer, &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
  }

  // Initialised from the base class's m_root during construction, so it is ready when SetUp adds
  // the port.
  std::string m_out = m_root / "out.prn";
};

TEST_F(PrinterCreationTest, APrinterForAUserIsHisAloneWithTheProductData) {
  ASSERT_TRUE(Add("UP", "nobody")) << GetLastError();
  HANDLE h = nullptr;
  PRINTER_DEFAULTS all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinter("UP", &h, &all));
  std::vector<BYTE> buffer(8192);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinter(h, 3, buffer.data(), 8192, &needed));
  ClosePrinter(h);
  // The descriptor lies inside buffer, which has to stay alive while the entries are examined.
  CSecurityDescriptor security(reinterpret_cast<PRINTER_INFO_3*>(buffer.data())->pSecurityDescriptor);
  DWORD count = 0;
  ASSERT_TRUE(security.GetAceCount(count));
  bool everyone = false, user = false;
  // The SID is derived from the account's uid, so the machine running the test needs an account
  // called nobody.
  SidBuffer nobody = GetUserSid(getpwnam("nobody")->pw_uid);
  for (DWORD i = 0; i < count; ++i) {
    PSID sid = nullptr;
    CString text;
    ACCESS_MASK mask = 0;
    ASSERT_TRUE(security.GetAceSid(i, sid) && CSecurityDescriptor::SidToText(sid, text));
    security.GetAceAccessMask(i, mask);
    everyone = everyone || text == "S-1-1-0";
    // 0xF000C is PRINTER_ALL_ACCESS: the standard rights 0xF0000 plus administer 4 and use 8. The
    // mask is compared exactly, so an entry with fewer or additional rights does not count.
    user = user || (EqualSid(sid, SidPtr(nobody)) && mask == 0xF000C);
  }
  EXPECT_FALSE(everyone) << "no entry for Everyone is left";
  EXPECT_TRUE(user) << "the user holds PRINTER_ALL_ACCESS";

  DWORD type = 0;
  // The explicit length keeps the NUL in the expected text: 7 letters and the terminator make 8
  // bytes.
  EXPECT_EQ(std::string("LocalHP\0", 8), Data("UP", "TV_LocalName", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  EXPECT_EQ(std::string("10.1.1.1\0", 9), Data("UP", "TV_RemoteHost"));
  EXPECT_EQ(std::string("1\0", 2), Data("UP", "TV_DirectPrinting"));
  EXPECT_EQ(std::string("0\0", 2), Data("UP", "TV_DirectNetUSB"));
}

TEST_F(PrinterCreationTest, AFailedSecurityStepLeavesNoPrinterAndDriversMaySubstitute) {
  // The account cannot be resolved, so the printer cannot be restricted to its user. The call has
  // to fail and leave no printer under that name.
  EXPECT_FALSE(Add("UP2", "no-such-account-here"));
  EXPECT_FALSE(Exists("UP2")) << "never a printer left open to everyone";

  EXPECT_FALSE(Add("UP3", nullptr, "Unknown Driver"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER), GetLastError());
  // The same name can be used again because the refused attempt created nothing. The substitute is
  // taken when the wanted driver is unknown, and it is the substitute that the printer then
  // reports.
  ASSERT_TRUE(Add("UP3", nullptr, "Unknown Driver", "Raw Driver"));
  CPrinterConfig config;
  ASSERT_TRUE(config.ReadPrinterConfig("UP3"));
  EXPECT_EQ("Raw Driver", config.GetDriverName());
  EXPECT_TRUE(config.IsDirectPrinting());
}

TEST_F(PrinterCreationTest, DeletionCancelsQueuedJobsAndForceOnlySkipsTheWait) {
  ASSERT_TRUE(CPrinterConfig::CreatePrinter("Q", "", "", m_out.c_str(), "Raw Driver", "", FALSE, FALSE, "", ""));
  HANDLE spooling = nullptr;
  ASSERT_TRUE(OpenPrinter("Q", &spooling, nullptr));
  DOC_INFO_1 doc{const_cast<LPTSTR>("queued"), nullptr, const_cast<LPTSTR>("RAW")};
  // The document is started and not ended, so its job is still in the queue when the printer is
  // deleted.
  ASSERT_NE(0u, StartDocPrinter(spooling, 1, reinterpret_cast<LPBYTE>(&doc)));
  ASSERT_TRUE(CPrinterConfig::DeletePrinter("Q", 3, FALSE)) << GetLastError();
  EXPECT_FALSE(Exists("Q"));
  // The handle outlives the printer; ending the document on it reports that the job was cancelled.
  EXPECT_FALSE(EndDocPrinter(spooling));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), GetLastError());
  ClosePrinter(spooling);

  ASSERT_TRUE(CPrinterConfig::CreatePrinter("Idle", "", "", m_out.c_str(), "Raw Driver", "", FALSE, FALSE, "", ""));
  // With 0 as the second argument even an idle printer is not removed unless the removal is
  // forced; the refusal sets ERROR_BUSY and leaves the printer usable.
  EXPECT_FALSE(CPrinterConfig::DeletePrinter("Idle", 0, FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BUSY), GetLastError());
  EXPECT_TRUE(Exists("Idle"));
  EXPECT_TRUE(CPrinterConfig::DeletePrinter("Idle", 0, TRUE)) << "a forced removal that succeeds is a success";
  EXPECT_FALSE(Exists("Idle"));
  // Force does not hide errors: a printer that is already gone is still a failure.
  EXPECT_FALSE(CPrinterConfig::DeletePrinter("Idle", 1, TRUE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), GetLastError());
}

TEST_F(PrinterCreationTest, ConfigurationAndDataReadAndChange) {
  AddTestPrinter("Plain", m_out);
  CPrinterConfig config;
  ASSERT_TRUE(config.ReadPrinterConfig("Plain"));
  // A printer without the product's data yields marker texts instead of empty strings, and its
  // flags read as off.
  EXPECT_EQ("[LocalNameNotDefined]", config.GetLocalPrinterName());
  EXPECT_EQ("[RemoteHostNotDefined]", config.GetRemoteHost());
  EXPECT_FALSE(config.IsDirectPrinting() || config.IsDirectNetUSB());
  EXPECT_EQ(PORT_TYPE_NONE, config.GetPortType());
  EXPECT_EQ("a test printer", config.GetComment());

  // The stored text is read as a number and the results follow its lowest bit: 3 and 11 give 1, 2
  // gives 0.
  for (const auto& [text, expected] : {std::pair{"3", 1}, {"2", 0}, {"11", 1}}) {
    PutData("Plain", "TV_DirectPrinting", std::string(text) + '\0');
    ASSERT_TRUE(config.ReadPrinterConfig("Plain"));
    EXPECT_EQ(expected, config.IsDirectPrinting()) << text;
  }

  // The second name differs from the first, so this call also renames the printer. The data must
  // then be found under the new name, and the old name must no longer open.
  ASSERT_TRUE(CPrinterConfig::SetPrinterConfig("Plain", "Renamed", "Far", "host-a", m_out.c_str(), "Raw Driver", TRUE,
                                               TRUE, "new comment", "new place"));
  EXPECT_FALSE(Exists("Plain"));
  CString local, host;
  ASSERT_TRUE(CPrinterConfig::ReadLocalPrinterName("Renamed", local));
  ASSERT_TRUE(CPrinterConfig::ReadPrinterRemoteHost("Renamed", host));
  EXPECT_EQ("Far", local);
  EXPECT_EQ("host-a", host);
  ASSERT_TRUE(config.ReadPrinterConfig("Renamed"));
  EXPECT_EQ("new place", config.GetLocation());
  EXPECT_TRUE(config.IsDirectNetUSB());
  EXPECT_FALSE(CPrinterConfig::SetPrinterConfig("Renamed", "Renamed", "", "", "/no/such/port", "Raw Driver", FALSE,
                                                FALSE, "", ""));
  EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_PORT), GetLastError());
}

TEST_F(PrinterCreationTest, ALocalNameOrRemoteHostThatDoesNotFitIsRefusedAndNothingChanges) {
  AddTestPrinter("Fit", m_out);
  ASSERT_TRUE(CPrinterConfig::SetPrinterConfig("Fit", "Fit", "before", "host-before", m_out.c_str(), "Raw Driver",
                                               FALSE, FALSE, "", ""));
  std::string eAcute = "\xC3\xA9";  // two bytes in the ANSI code page (UTF-8)
  std::string sixtyFourAcutes;
  // 64 of these letters are 128 bytes and are refused as a host; dropping one leaves 126 bytes,
  // which fit. The host limit of 127 therefore counts bytes of the ANSI text, not characters.
  for (int i = 0; i < 64; ++i) sixtyFourAcutes += eAcute;
  struct {
    std::string localName, remoteHost;
    bool fits;
  } cases[] = {
      {std::string(511, 'l'), std::string(127, 'h'), true},
      {std::string(512, 'l'), "host", false},
      {"local", std::string(128, 'h'), false},
      {"local", sixtyFourAcutes, false},
      {"local", sixtyFourAcutes.substr(2), true},
  };
  std::string storedLocal = "before", storedHost = "host-before";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.localName.size()) + "/" + std::to_string(c.remoteHost.size()));
    // A case that must be refused also asks for a rename, which shows that the lengths are checked
    // before anything is changed.
    BOOL set = CPrinterConfig::SetPrinterConfig("Fit", c.fits ? "Fit" : "Moved", c.localName.c_str(),
                                                c.remoteHost.c_str(), m_out.c_str(), "Raw Driver", FALSE, FALSE, "", "");
    // Saved at once because the Add that follows can overwrite the last error. Creating a printer
    // has to obey the same limits as changing one.
    DWORD setError = GetLastError();
    BOOL added = Add("Fresh", nullptr, "Raw Driver", "", c.localName.c_str(), c.remoteHost.c_str());
    DWORD addError = GetLastError();
    EXPECT_EQ(c.fits, set != FALSE);
    EXPECT_EQ(c.fits, added != FALSE);
    EXPECT_EQ(c.fits, Exists("Fresh"));
    CString local, host;
    ASSERT_TRUE(CPrinterConfig::ReadLocalPrinterName("Fit", local));
    ASSERT_TRUE(CPrinterConfig::ReadPrinterRemoteHost("Fit", host));
    if (c.fits) {
      // An accepted case becomes the new expectation; after a refused case the pair accepted last
      // must still be stored.
      storedLocal = c.localName, storedHost = c.remoteHost;
      // Removed so that the next case can create the name again, and a refused one can be seen to
      // create none.
      EXPECT_TRUE(CPrinterConfig::DeletePrinter("Fresh", 1, TRUE));
    } else {
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), setError);
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), addError);
      EXPECT_FALSE(Exists("Moved")) << "the printer is not renamed either";
    }
    EXPECT_EQ(storedLocal, local.str());
    EXPECT_EQ(storedHost, host.str());
  }

  // On a handle: refused, the value kept.
  HANDLE h = nullptr;
  PRINTER_DEFAULTS all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinter("Fit", &h, &all));
  // The setters that work on an open handle enforce the same limits by themselves. The values of
  // the table's last accepted row must survive.
  EXPECT_FALSE(CPrinterConfig::SetRemoteHost(h, std::string(128, 'x').c_str()));
  EXPECT_FALSE(CPrinterConfig::SetLocalName(h, std::string(512, 'x').c_str()));
  ClosePrinter(h);
  EXPECT_EQ(sixtyFourAcutes.substr(2) + '\0', Data("Fit", "TV_RemoteHost"));
  EXPECT_EQ("local" + std::string(1, '\0'), Data("Fit", "TV_LocalName"));
}

TEST_F(PrinterCreationTest, SpecialRightsListsKeepTheirItemsOrAreRefusedWhole) {
  AddTestPrinter("R", m_out);
  CStringArray users, subnets, adous, stations, empty;
  users.Add("DOM\\ann");
  // Empty items are dropped when the list is stored: the other two are joined with '!' and closed
  // by a NUL, 7 + 1 + 3 + 1 = 12 bytes, and read back as two items.
  users.Add("");
  users.Add("bob");
  subnets.Add("10.0.0.0/8");
  CString error;
  ASSERT_TRUE(CPrinterConfig::SetPrinterSpecialRights("R", users, subnets, adous, stations, error));
  EXPECT_EQ(std::string("DOM\\ann!bob\0", 12), Data("R", "TV_SpecialRightsUsers"));
  EXPECT_EQ(std::string("\0", 1), Data("R", "TV_SpecialRightsADOU")) << "an empty list is one NUL";
  CStringArray readUsers, readSubnets, readAdous, readStations;
  ASSERT_TRUE(CPrinterConfig::GetPrinterSpecialRights("R", readUsers, readSubnets, readAdous, readStations, error));
  ASSERT_EQ(2, readUsers.GetSize());
  EXPECT_EQ("bob", readUsers[1]);
  EXPECT_EQ(1, readSubnets.GetSize());
  EXPECT_EQ(0, readAdous.GetSize());

  // One list has a single item of 1024 characters, the other nine items of 1000, which come to
  // 9008 with the separators. Both must be refused as a whole.
  CStringArray tooLongItem, tooMany;
  tooLongItem.Add(CString(std::string(1024, 'u')));
  for (int i = 0; i < 9; ++i) tooMany.Add(CString(std::string(1000, 'a' + i)));
  for (const CStringArray* list : {&tooLongItem, &tooMany}) {
    EXPECT_FALSE(CPrinterConfig::SetPrinterSpecialRights("R", empty, *list, empty, empty, error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    ASSERT_TRUE(CPrinterConfig::GetPrinterSpecialRights("R", readUsers, readSubnets, readAdous, readStations, error));
    // The size is tested first so that an unexpectedly empty array fails the comparison instead of
    // being indexed.
    EXPECT_EQ("10.0.0.0/8", readSubnets.GetSize() == 1 ? readSubnets[0] : CString()) << "never cut: the old list stays";
  }

  // A failed read must still clear the output, so that a caller cannot take old entries for the
  // rights of this printer.
  readUsers.Add("stale");
  EXPECT_FALSE(CPrinterConfig::GetPrinterSpecialRights("Missing", readUsers, readSubnets, readAdous, readStations, error));
  EXPECT_EQ(0, readUsers.GetSize());
  // Position 0 means that the text begins with the failing call and the printer's name.
  EXPECT_EQ(0, error.Find("GetPrinterSpecialRights/OpenPrinter 'Missing' msg:"));
}

}  // namespace
