// TrovanelAdm's setup mode with the real support folder on a fresh root: every module installed and
// uninstalled again, the print service registered and started through its own -install and -start,
// and the failures a user meets shown on standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/StoredValue.h"
#include "console/setup/tests/SetupFixture.h"
#include "platform/Spooler.h"
#include "platform/tests/CupsServer.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

namespace fs = std::filesystem;

const char kDriver[] = "Lexmark C524 PS3(Trovanel-FR)";

class InstallationTest : public SetupFixture {
 protected:
  void SetUp() override {
    m_install = Folder("opt/trovanel/bin");
    fs::create_symlink(TROVANEL_SVC_PROGRAM, m_install + "/TrovanelSvc");
    m_support = Folder("opt/trovanel/share/support");
    fs::copy(TROVANEL_SUPPORT_SOURCE, m_support, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    m_ports = ConfigureServicePorts();
    m_http = FreePort();
  }
  void TearDown() override {
    // A service the setup started and a failed test left running.
    pid_t pid = static_cast<pid_t>(std::atoi(ReadFileBytes(m_root / "run/trovanel/TrovanelSvc.pid").c_str()));
    if (pid > 0) kill(pid, SIGTERM);
  }

  int Adm(std::vector<std::string> arguments, std::string* output = nullptr) {
    arguments.insert(arguments.begin(), TROVANEL_ADM_PROGRAM);
    return Run(arguments, output);
  }
  std::vector<std::string> EveryModule() const {
    return {"-install", m_install, m_support, "-registerTrovanelArchive", "1", "-registerTrovanelD", "1",
            "-registerTrovanelS", "1", "-registerTrovanelThin", "1", "-registerTrovanelMobile", "1",
            "-mobileAPIListenAddress", "127.0.0.1", "-mobileAPIListenPort", std::to_string(m_http),
            "-addPrinter", "1", m_install, m_support, kDriver, "Trovanel Thin", "Thin"};
  }
  std::string AdmLog() { return ReadFileBytes(m_root / "var/log/trovanel/TrovanelAdmLogDir/TrovanelAdm.log"); }
  static bool PrinterExists(const char* name) {
    HANDLE printer = nullptr;
    if (!OpenPrinter(name, &printer, nullptr)) return false;
    ClosePrinter(printer);
    return true;
  }

  std::string m_install, m_support;
  ServicePorts m_ports;
  int m_http = 0;
};

TEST_F(InstallationTest, EveryModuleInstallsFromTheSupportFolderAndUninstallsWithoutTrace) {
  std::string output;
  ASSERT_EQ(Adm(EveryModule(), &output), 0) << output << AdmLog();
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  // The service runs, registered through its own -install and started by -start.
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TrovanelSvc"));
  ProgramRun started = RunProgram({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                   "http://127.0.0.1:" + std::to_string(m_http) + "/version"});
  EXPECT_EQ(started.output, "200") << "the mobile server answers on loopback";
  EXPECT_TRUE(fs::exists(m_install + "/TrovanelServer.sh"));
  EXPECT_TRUE(fs::exists(m_install + "/TrovanelMobileServer.sh"));
  EXPECT_TRUE(fs::exists(m_root / "usr/local/share/applications/Brevok/Trovanel D/Trovanel Administrator.desktop"));
  EXPECT_TRUE(fs::exists(m_root / "etc/xdg/autostart/TrovanelServer.desktop"));
  EXPECT_TRUE(PrinterExists("Trovanel Thin")) << AdmLog();
  EXPECT_TRUE(RegistryValueContains(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                                    "AppSetup", (m_install + "/TrovanelServer.sh").c_str()))
      << "where the print service looks for the logon command";
  struct stat key {};
  ASSERT_EQ(stat((m_root / "etc/trovanel/stored-value.key").c_str(), &key), 0);
  EXPECT_EQ(key.st_mode & 07777, 0600u);
  EXPECT_EQ(key.st_size, 32);

  // An earlier installation's other shortcut folder goes too.
  ASSERT_EQ(Adm({"-registerShortcuts"}), 0) << AdmLog();
  ASSERT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << output << AdmLog();
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TrovanelSvc"));
  EXPECT_FALSE(fs::exists(m_root / "run/trovanel/TrovanelSvc.pid"));
  EXPECT_FALSE(fs::exists(m_root / "usr/local/share/applications/Brevok"));
  EXPECT_FALSE(fs::exists(m_root / "etc/xdg/autostart/TrovanelServer.desktop"));
  EXPECT_FALSE(fs::exists(m_install + "/TrovanelServer.sh"));
  EXPECT_FALSE(PrinterExists("Trovanel Thin"));
  EXPECT_FALSE(RegistryValueContains(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                                     "AppSetup", (m_install + "/TrovanelServer.sh").c_str()));
  EXPECT_FALSE(CTrovanelCommon::IsWinlogonServerSet());
  EXPECT_NE(AdmLog().find("Kept on purpose: the mobile module's flag TrovanelMobileInstalled"), std::string::npos);
  // Nothing was written outside the root.
  EXPECT_FALSE(fs::exists("/usr/local/share/applications/Brevok/Trovanel D"));
}

TEST_F(InstallationTest, FailedStepsAreShownOnStandardErrorAndTheExitCodeSaysSo) {
  struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string shown;
  } cases[] = {
      {"a missing script", {"-install", m_install, m_root / "opt", "-registerTrovanelS", "1"},
       "TrovanelAdm: Unable to execute '/bin/sh"},
      {"a folder a shell would read", {"-install", m_install + "/$HOME", m_support, "-registerTrovanelArchive", "1"},
       "ended with exit code 1"},
      {"-addPrinter without the Thin module",
       {"-addPrinter", "1", m_install, m_support, kDriver, "P", "Thin"},
       "TrovanelAdm: -addPrinter is carried out only by -install with -registerTrovanelThin 1"},
      {"a driver folder without Driver.ini",
       {"-install", m_install, m_support, "-registerTrovanelThin", "1", "-addPrinter", "1", m_install, m_support,
        "No Such Driver", "P", "Thin"},
       "TrovanelAdm: '" + m_support + "/No Such Driver-Linux x86-64/Driver.ini' section or keys not correctly set"},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(Adm(c.arguments, &output), 1) << c.what;
    EXPECT_NE(output.find(c.shown), std::string::npos) << c.what << "\n" << output;
  }
  EXPECT_NE(AdmLog().find("ERROR"), std::string::npos);
}

TEST_F(InstallationTest, MobileWithoutArchiveIsWarnedAndStoredValuesWorkOnAFreshRoot) {
  std::string output;
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelMobile", "1", "-mobileAPIListenAddress",
                 "127.0.0.1"},
                &output),
            0)
      << output << AdmLog();
  EXPECT_NE(output.find("TrovanelAdm: The mobile module needs the archive module (-registerTrovanelArchive 1)"),
            std::string::npos)
      << output;
  EXPECT_EQ(RegGetHKLMTrovanelSvcMobileServerHTTPDListenAddr(), "127.0.0.1:2880");

  fs::remove(m_root / "etc/trovanel/stored-value.key");
  ASSERT_EQ(Adm({"-dbUser", "archivist", "-dbPassword", "s3cret"}, &output), 0) << output << AdmLog();
  CString user, password;
  ASSERT_TRUE(DecryptValue(RegGetHKLMTrovanelArcDBUserCrypted(), user));
  ASSERT_TRUE(DecryptValue(RegGetHKLMTrovanelArcDBPwdCrypted(), password));
  EXPECT_EQ(user, "archivist");
  EXPECT_EQ(password, "s3cret");
}

}  // namespace
