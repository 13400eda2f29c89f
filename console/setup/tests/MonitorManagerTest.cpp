// The monitor manager and the setup's printer installation against the platform spooler of a root of
// the test's own.
#include <gtest/gtest.h>

#include <filesystem>

#include "commonlibcpp/base/PathUtils.h"
#include "console/setup/MonitorManager.h"
#include "console/setup/TrovanelAdmApp.h"
#include "console/setup/tests/SetupFixture.h"
#include "platform/Spooler.h"
#include "platform/SpoolerStore.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"

namespace {

// Drives the monitor manager and the setup's printer installation directly and checks the result
// three ways: by the value returned, by the captured log text, and by what the spooler, the
// registry or an exported folder holds afterwards. The fixture brings the spooler to a state
// without the product's monitor, so a test can install it itself or see what happens when it has
// not. Drivers come from a small folder built on demand, under one driver name that the tests
// share. Where an earlier log line could satisfy a later check, the captured log is cleared in
// between, so the order of clearing, calling and checking matters.
const char kPrintKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print";
const char kDriver[] = "Trovanel Test Driver";

// gtest builds a new fixture for each test, so both members start fresh. They are separate objects
// that meet in the spooler: a driver installed through m_app is found, listed and removed through
// m_manager.
class MonitorManagerTest : public SetupFixture {
 protected:
  // A machine whose spooler has its defaults but no product monitor yet.
  void SetUp() override {
    // Adding a port first makes the spooler set itself up; the port and the monitor are then taken
    // away, the port before the monitor that serves it. Deleting TRVNL1: by name relies on that
    // being the first port a new spooler gives out. The casts are needed because these functions
    // take non-const strings.
    ASSERT_TRUE(AddPort(nullptr, nullptr, const_cast<LPTSTR>("Trovanel Monitor")));
    ASSERT_TRUE(DeletePort(nullptr, nullptr, const_cast<LPTSTR>("TRVNL1:")));
    ASSERT_TRUE(DeleteMonitor(nullptr, nullptr, const_cast<LPTSTR>("Trovanel Monitor")));
    // The container keys every spooler has, also while it holds no printer or driver.
    for (const char* key : {"Printers", "Environments\\" SPOOLER_ENVIRONMENT "\\Drivers\\Version-3"}) {
      // Made before a test takes its first snapshot: a key that first appeared during a test and
      // outlived the removals would count as added in the round trip's comparison.
      ASSERT_EQ(SpoolerStore::CreateKey(key), static_cast<DWORD>(ERROR_SUCCESS));
    }
  }

  // A driver folder: Driver.ini, the four files and a dependent-files list that repeats the driver file.
  std::string DriverFolder() {
    std::string folder = Folder("support/driver");
    // The same folder is written again at each call, so a test that has replaced Driver.ini gets
    // the full one back by calling this again.
    WriteText(folder + "/Driver.ini",
              "[PrinterDriver]\r\nDriverFile=tvdrv.so\r\nDataFile=tvdrv.ppd\r\nConfigFile=tvui.so\r\n"
              "HelpFile=tvdrv.hlp\r\nDependentFiles=deps.txt\r\n");
    for (const char* file : {"tvdrv.so", "tvdrv.ppd", "tvui.so", "tvdrv.hlp", "tvfont.dat"}) {
      WriteText(folder + "/" + file, std::string("bytes of ") + file);
    }
    // TVDRV.SO is the driver file in another letter case, so of the two entries only tvfont.dat is
    // a further file. The listing test expects one dependent file, which holds only if the names
    // are compared without regard to case.
    WriteText(folder + "/deps.txt", "tvfont.dat\r\nTVDRV.SO\r\n");
    return folder;
  }

  static std::string DriverDirectory() {
    char folder[1024];
    DWORD needed = 0;
    // Level 1 returns the directory as plain text, so the buffer can be read as a string. EXPECT
    // is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_TRUE(GetPrinterDriverDirectory(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof(folder), &needed));
    return folder;
  }

  CTrovanelAdmApp m_app;
  MonitorManager m_manager;
};

// One full round trip: monitor, driver, printer, shared ports and default printer are put in,
// listed and taken out again, after which the registry below the print key must have the same
// names and values as at the start.
TEST_F(MonitorManagerTest, InstallsUsesListsAndRemovesEverythingBackToTheStartingRegistry) {
  auto before = RegistrySnapshot(kPrintKey);
  ASSERT_TRUE(m_manager.InstallMonitor());
  // A second installation is reported as a failure and logged, not passed over as already done.
  EXPECT_FALSE(m_manager.InstallMonitor());
  EXPECT_TRUE(Logged("unable to install monitor 'Trovanel Monitor'"));
  std::string driverFolder = DriverFolder();
  // The type is given in lower case, and no port is named. The listing below expects the printer
  // on TRVNL1:, the name that became free again when SetUp deleted that port.
  ASSERT_TRUE(m_app.InstallPrinterAndDriver("Desk P1", "thin", Folder("support").c_str(), kDriver, driverFolder.c_str()))
      << LogText();
  ASSERT_TRUE(m_manager.CreateSharedPorts("3"));
  EXPECT_TRUE(Logged("Printer 'Desk P1' with printer driver 'Trovanel Test Driver' added successfully"));
  EXPECT_EQ(ReadFileBytes(DriverDirectory() + "/tvfont.dat"), "bytes of tvfont.dat");
  ASSERT_TRUE(m_manager.SetDefaultPrinter("Desk P1"));
  ASSERT_TRUE(m_manager.GetDefaultPrinter());
  EXPECT_TRUE(Logged("default printer is 'Desk P1'"));

  // From here the log holds what the three list calls write, so a line of the installation above
  // cannot satisfy the checks on the listing.
  Capture()->Clear();
  // The filters are looser than an exact name: the monitor is given here in lower case, and "test"
  // below finds "Trovanel Test Driver" by a part of its name in another case.
  ASSERT_TRUE(m_manager.ListPorts("trovanel monitor"));
  ASSERT_TRUE(m_manager.ListPrinters("Trovanel Monitor"));
  ASSERT_TRUE(m_manager.ListPrinterDrivers("test"));
  std::string listing = LogText();
  for (const char* line : {"Port name   : TrovanelPortShare001", "Port name   : TrovanelPortShare003",
                           "Monitor name: Trovanel Monitor", "Printer name    : Desk P1", "Port name       : TRVNL1:",
                           "Driver name     : Trovanel Test Driver", "Monitor name    : Trovanel Monitor",
                           "Printer driver name : Trovanel Test Driver", "Help file   : tvdrv.hlp",
                           "  Dependent file[1]: tvfont.dat"}) {
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  }
  EXPECT_EQ(listing.find("Dependent file[2]"), std::string::npos) << "the repeated driver file is not a dependent file";

  // Users go before what they use: the printer before its driver and port, the ports before their
  // monitor. RemoveSharedPorts leaves TRVNL1: in place, so that port is removed by its name.
  ASSERT_TRUE(m_manager.RemovePrinter("Desk P1"));
  ASSERT_TRUE(m_manager.RemovePrinterDriver(kDriver));
  ASSERT_TRUE(m_manager.RemoveSharedPorts());
  ASSERT_TRUE(m_manager.RemovePortForced("TRVNL1:")) << LogText();
  ASSERT_TRUE(m_manager.UninstallMonitor());
  auto after = RegistrySnapshot(kPrintKey);
  // Two passes are needed. This one finds names that were added or whose value changed; the next
  // finds names that have gone, which a walk over the later snapshot cannot show.
  for (const auto& [name, value] : after) {
    auto found = before.find(name);
    EXPECT_TRUE(found != before.end() && found->second == value) << "added or changed: " << name;
  }
  for (const auto& [name, value] : before) EXPECT_TRUE(after.count(name)) << "removed: " << name;
}

TEST_F(MonitorManagerTest, SharedPortsAreAlwaysNumberedAndOnlyTheyAreRemoved) {
  ASSERT_TRUE(m_manager.InstallMonitor());
  // Even a single port is numbered: "1" gives TrovanelPortShare001. "0" and "many", which is no
  // number, both succeed and make no port. Each round removes the shared ports first, so the
  // expected list is the monitor's whole list of ports.
  struct {
    const char* count;
    std::vector<CString> ports;
  } cases[] = {{"1", {"TrovanelPortShare001"}}, {"0", {}}, {"many", {}}, {"2", {"TrovanelPortShare001", "TrovanelPortShare002"}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(m_manager.RemoveSharedPorts());
    ASSERT_TRUE(m_manager.CreateSharedPorts(c.count));
    CStringArray names;
    ASSERT_TRUE(CPortConfig::EnumMonitorPortNames(names, "Trovanel Monitor"));
    std::vector<CString> got(names.GetData(), names.GetData() + names.GetSize());
    EXPECT_EQ(got, c.ports) << "count " << c.count;
  }
  CString leased;
  // The last case left two shared ports behind, so there is one to lease; the lease has to
  // recognise the names that CreateSharedPorts made.
  EXPECT_TRUE(CPortConfig::LeaseSharedPort(leased, 4, "x", FALSE, "host", "printer")) << "the lease finds them";
  // A port added in the ordinary way must outlive RemoveSharedPorts. Only the first five letters
  // of its name are compared, which leaves its number open.
  ASSERT_TRUE(m_manager.AddPort());
  ASSERT_TRUE(m_manager.RemoveSharedPorts());
  CStringArray names;
  ASSERT_TRUE(CPortConfig::EnumMonitorPortNames(names, "Trovanel Monitor"));
  ASSERT_EQ(names.GetSize(), 1);
  EXPECT_EQ(names[0].Left(5), "TRVNL");
}

TEST_F(MonitorManagerTest, PortOperationsFailWhenNothingWasAddedOrDeleted) {
  // The port starts with a text of its own, so the test can see that a failed call leaves that
  // argument alone and gives its reason in the error argument.
  CString port = "unchanged", error;
  EXPECT_FALSE(m_manager.AddMonitorPort("No Such Monitor", nullptr, port, error));
  EXPECT_EQ(port, "unchanged");
  EXPECT_NE(error.Find("unable to add port"), -1) << error.GetString();

  Capture()->Clear();
  EXPECT_FALSE(m_manager.RemovePortForced("NOPORT:"));
  EXPECT_TRUE(Logged("port 'NOPORT:' not removed")) << LogText();

  CStringArray first, second;
  for (const char* name : {"A:", "B:"}) {
    first.Add(name);
    second.Add(name);
  }
  // The result is the first entry of the second list that the first one lacks. With A: and B: in
  // both there is none, and a marker text comes back; once C: is added to the second list, C: is
  // returned.
  EXPECT_EQ(MonitorManager::FindFirstNotInList(first, second), "[NotFoundInArray]");
  second.Add("C:");
  EXPECT_EQ(MonitorManager::FindFirstNotInList(first, second), "C:");
}

TEST_F(MonitorManagerTest, AnExportedDriverInstallsAgainFromItsFolder) {
  for (bool withDependents : {true, false}) {
    SCOPED_TRACE(withDependents ? "with dependent files" : "without dependent files");
    std::string folder = DriverFolder();
    // The second pass keeps the DependentFiles key and points it to an empty list, since a
    // Driver.ini that lacks a key is refused.
    if (!withDependents) {
      WriteText(folder + "/Driver.ini",
                "[PrinterDriver]\r\nDriverFile=tvdrv.so\r\nDataFile=tvdrv.ppd\r\nConfigFile=tvui.so\r\n"
                "HelpFile=tvdrv.hlp\r\nDependentFiles=none.txt\r\n");
      WriteText(folder + "/none.txt", "");
    }
    ASSERT_TRUE(m_app.InstallPrinterAndDriver(nullptr, nullptr, Folder("support").c_str(), kDriver, folder.c_str()));
    std::string exported = Folder(withDependents ? "export1" : "export2");
    ASSERT_TRUE(m_manager.ExportPrinterDriver(kDriver, exported.c_str(), nullptr));
    // The export writes the list under its own name, DriverDepFiles.txt, whatever the source
    // folder called it. The repeated driver file is no longer in it, and an empty list still
    // yields a file, one without content.
    EXPECT_EQ(ReadFileBytes(exported + "/Driver.ini"),
              "[PrinterDriver]\r\nDriverFile=tvdrv.so\r\nDataFile=tvdrv.ppd\r\nConfigFile=tvui.so\r\n"
              "HelpFile=tvdrv.hlp\r\nDependentFiles=DriverDepFiles.txt\r\n");
    EXPECT_EQ(ReadFileBytes(exported + "/DriverDepFiles.txt"), withDependents ? "tvfont.dat\r\n" : "");
    EXPECT_FALSE(std::filesystem::exists(exported + "/TrovanelMMDriverInstall.sh"));
    ASSERT_TRUE(m_manager.RemovePrinterDriver(kDriver));
    CString installed;
    // The driver must be gone before the second installation. If it were still there, the setup
    // would stop at "already installed" and the exported folder would not be put to use.
    ASSERT_FALSE(m_manager.FindPrinterDriver(kDriver, installed));
    ASSERT_TRUE(m_app.InstallPrinterAndDriver(nullptr, nullptr, Folder("support").c_str(), kDriver, exported.c_str()));
    ASSERT_TRUE(m_manager.FindPrinterDriver(kDriver, installed));
    ASSERT_TRUE(m_manager.RemovePrinterDriver(kDriver));
  }
}

TEST_F(MonitorManagerTest, ExportWritesCommandFilesOnlyWhenAskedAndNothingForAnUnknownDriver) {
  ASSERT_TRUE(m_app.InstallPrinterAndDriver(nullptr, nullptr, Folder("support").c_str(), kDriver, DriverFolder().c_str()));
  std::string exported = Folder("export");
  // An unknown driver is no error: the call succeeds and leaves the folder empty, even with
  // command files asked for. The known driver is then exported with the answer in capitals, which
  // counts as well.
  ASSERT_TRUE(m_manager.ExportPrinterDriver("Unknown Driver", exported.c_str(), "yes"));
  EXPECT_TRUE(std::filesystem::is_empty(exported));
  ASSERT_TRUE(m_manager.ExportPrinterDriver(kDriver, exported.c_str(), "YES"));
  std::string install = ReadFileBytes(exported + "/TrovanelMMDriverInstall.sh");
  EXPECT_NE(install.find("-ad \"Trovanel Test Driver\" \"$DRIVER_DIR/tvdrv.so\""), std::string::npos) << install;
  EXPECT_NE(ReadFileBytes(exported + "/TrovanelMMDriverUninstall.sh").find("-rd \"Trovanel Test Driver\""),
            std::string::npos);
}

TEST_F(MonitorManagerTest, DriverIniNeedsEveryKeyUnlessTheDriverIsInstalled) {
  std::string folder = DriverFolder();
  // This Driver.ini lacks HelpFile and is otherwise complete, so the missing key is what the
  // refusal is about.
  WriteText(folder + "/Driver.ini",
            "[PrinterDriver]\r\nDriverFile=tvdrv.so\r\nDataFile=tvdrv.ppd\r\nConfigFile=tvui.so\r\nDependentFiles=deps.txt\r\n");
  EXPECT_FALSE(m_app.InstallPrinterAndDriver(nullptr, nullptr, Folder("support").c_str(), kDriver, folder.c_str()));
  EXPECT_TRUE(Logged("section or keys not correctly set"));
  EXPECT_FALSE(m_app.InstallPrinterAndDriver("P2", "Parallel", Folder("support").c_str(), kDriver, folder.c_str()));

  // The driver is registered with the spooler directly, without a driver folder. The installation
  // below then succeeds although its folder does not exist and the name differs in case, and the
  // log shows the name as it was registered.
  DRIVER_INFO_2 driver{3, const_cast<LPTSTR>(kDriver), nullptr, const_cast<LPTSTR>("x.so"), nullptr, nullptr};
  ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
  EXPECT_TRUE(m_app.InstallPrinterAndDriver(nullptr, nullptr, Folder("support").c_str(), "trovanel test DRIVER",
                                            (m_root / "no/such/folder").c_str()));
  EXPECT_TRUE(Logged("Driver 'Trovanel Test Driver' already installed."));
  // The driver is installed by now, so the empty folder name is not what fails here; the printer
  // type is.
  EXPECT_FALSE(m_app.InstallPrinterAndDriver("P2", "Parallel", Folder("support").c_str(), kDriver, ""));
  // Refused before the driver or port is touched, naming the types there are.
  EXPECT_TRUE(Logged("Unknown printer type 'Parallel' (the known types: Thin, PDF, Archive, ThinDirect, ThinMappingDirect)"));
}

TEST_F(MonitorManagerTest, PrintersOnANewPortTakeTheirOptions) {
  DRIVER_INFO_2 driver{3, const_cast<LPTSTR>(kDriver), nullptr, const_cast<LPTSTR>("x.so"), nullptr, nullptr};
  ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
  // An option is a dash, one letter and the value joined to it. Without the dash the whole
  // argument is refused; with an unknown letter the message names the letter alone.
  EXPECT_FALSE(m_manager.AddPrinterOnNewPort("Bad", kDriver, "Lfront desk"));
  EXPECT_TRUE(Logged("not a valid argument 'Lfront desk'."));
  EXPECT_FALSE(m_manager.AddPrinterOnNewPort("Bad", kDriver, "-Xvalue"));
  EXPECT_TRUE(Logged("not a valid option argument 'X'."));
  // The text after the letter is taken whole, spaces included: "-Lfront desk" gives the location
  // "front desk". The test has not installed the monitor itself, yet the printer must show up
  // under it.
  ASSERT_TRUE(m_manager.AddPrinterOnNewPort("Front", kDriver, "-Lfront desk", "-CPrinted here", "-PWinPrint"));
  Capture()->Clear();
  ASSERT_TRUE(m_manager.ListPrinters());
  for (const char* line : {"Printer name    : Front", "Location        : front desk", "Comment         : Printed here",
                           "Monitor name    : Trovanel Monitor"}) {
    EXPECT_TRUE(Logged(line)) << line << LogText();
  }
  ASSERT_TRUE(m_manager.RemovePrinter("Front"));
}

TEST_F(MonitorManagerTest, TheAddPortCommandValidatesATrovanelDRequest) {
  // The arguments begin with the port type, without a program name. The result is not simply "a
  // port was made": a known type that this command does not support and an empty command line both
  // return TRUE, the latter with the help text.
  struct {
    std::vector<const char*> argv;
    BOOL result;
    const char* logged;
  } cases[] = {
      {{"TrovanelD", "-host", "halqord1", "-printerType", "Network"}, TRUE, "TrovanelD/Halqord host: halqord1"},
      {{"TrovanelD", "-printerType", "Network"}, FALSE,
       "Either 'trovanelDIdent' or 'host' option have to be provided on the command line"},
      {{"TrovanelD", "-trovanelDIdent", "id7"}, FALSE, "Printer type not specified."},
      {{"NoSuchType"}, FALSE, "Unnknown portType 'NoSuchType'"},
      {{"TrovanelThin"}, TRUE, "Port type 'TrovanelThin' not supported by this command."},
      {{"TrovanelD", "-bogus"}, FALSE, "unknown option 'bogus'"},
      {{}, TRUE, "apt help:\nUsage: -apt [Options] portType [Options]"},
  };
  for (const auto& c : cases) {
    Capture()->Clear();
    EXPECT_EQ(m_manager.RunAddPortCommand(static_cast<int>(c.argv.size()), c.argv.data()), c.result) << c.logged;
    EXPECT_TRUE(Logged(c.logged)) << LogText();
  }
}

TEST_F(MonitorManagerTest, PrintProcessorsTheirDataTypesAndTheSpoolersFolders) {
  ASSERT_TRUE(m_manager.ListPrintProcessors());
  ASSERT_TRUE(m_manager.ListPrintProcessorDatatypes("winprint"));
  ASSERT_TRUE(m_manager.GetPrintProcessorDirectory());
  ASSERT_TRUE(m_manager.GetPrinterDriverDirectory());
  for (const char* line : {"Total number of print processors: 1", "Print processor name : winprint",
                           "enumerating print processor data types for print processor 'winprint'...",
                           "Print processor data type name : RAW", "Print processor directory: ",
                           "Printer driver directory: "}) {
    EXPECT_TRUE(Logged(line)) << line << "\n" << LogText();
  }
  EXPECT_NE(LogText().find("spool/prtprocs/linux-x86-64"), std::string::npos) << LogText();

  // A print processor the spooler does not know makes the call fail, with a logged reason, instead
  // of giving an empty list.
  EXPECT_FALSE(m_manager.ListPrintProcessorDatatypes("other"));
  EXPECT_TRUE(Logged("unable to enumerate print processor data types (")) << LogText();
}

}  // namespace
