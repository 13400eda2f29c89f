// The client package installer program (a copy of it, which its auto-removal deletes) against the
// registry store and a fixture ICA client folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "client/agent/ClientSettings.h"
#include "client/installers/ClientPackageInstaller.h"
#include "client/installers/IcaClientLocation.h"
#include "client/installers/tests/RegistryValues.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

const char kUninstallEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TrovanelClientICA";

// The members' order matters: the runtime folder, client folder and program path are all built
// from root, so root must be declared, and thus constructed, before them.
struct PackageFixture : ::testing::Test {
  PackageFixture() : runtime("XDG_RUNTIME_DIR", (root / "run").c_str()) {
    std::filesystem::create_directories(client);
    std::filesystem::create_directories(root / "bin");
    // mkdir sets the mode 0700 that a runtime folder must have; create_directories would leave it
    // to the umask.
    mkdir((root / "run").c_str(), 0700);
    // A new copy for each test, placed in a bin folder because the program works out its install
    // prefix from where it lies.
    std::filesystem::copy_file(TROVANEL_PACKAGE_INSTALLER, program);
  }
  // Takes the arguments by value so that the program's path can be put in front as argv[0].
  int Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    return RunToEnd(arguments);
  }
  // Describes a machine-wide client: a driver list holding one foreign module, which must survive
  // installs and removals, and the record that leads to the client folder.
  void RegistryClient() {
    Write(HKEY_LOCAL_MACHINE, ICA_ENGINE_KEY, "VirtualDriver", "Thinwire3.0");
    Write(HKEY_LOCAL_MACHINE, ICA_INSTALL_RECORD_KEY, "InstallLocation", client.c_str());
  }
  TempRoot root;
  ScopedEnv runtime;
  std::string client = root / "ica";
  std::string program = root / "bin/TrovanelClientICA";
};

TEST_F(PackageFixture, InstallsRegistersAndUninstallsItself) {
  RegistryClient();
  // With installer mode off the program does the installation itself instead of through a copy.
  // The reader's path has a space in it, so it must arrive as one argument and be stored whole.
  ASSERT_EQ(Run({"-InstallerMode", "No", "-RegisterUninstaller", "-RegisterReaderInHKLM", "/opt/a reader/bin"}), 0);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, CLIENT_ICA_KEY, "ICAInstallDir"), client.c_str());
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayName"), "Trovanel Client ICA 4.7");
  // The path is quoted because options follow it; this is the same command line that the second
  // half of the test runs.
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kUninstallEntry, "UninstallString"), ("\"" + program + "\" -uninstall -autoremove").c_str());
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayIcon"), ("\"" + program + "\",0").c_str());
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayVersion"), "4.7.0220");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kUninstallEntry, "Publisher"), "Brevok");
  // Both modules are appended behind the existing entry. Delvane comes in here without its option
  // being given; "-DelvaneCompatibility No" is what keeps it out in the tests below.
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_ENGINE_KEY, "VirtualDriver"), "Thinwire3.0,Trovanel,Delvane");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_MODULES_KEY "\\Trovanel", "DriverNameWin32"), "vdTrvnlN.so");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_MODULES_KEY "\\Delvane", "DriverNameWin32"), "vdDlvneN.so");
  EXPECT_EQ(ReadFileBytes(client + "/vdTrvnlN.so"), ReadFileBytes(TROVANEL_PRODUCT_DRIVER));
  EXPECT_EQ(ReadFileBytes(client + "/vdDlvneN.so"), ReadFileBytes(TROVANEL_COMPATIBLE_DRIVER));
  EXPECT_EQ(ReadFileBytes(client + "/TrovanelTray"), ReadFileBytes(TROVANEL_TRAY_PROGRAM)) << "the module's second file";
  EXPECT_EQ(RegGetHKLMTrovanelClientReader(), 99);
  EXPECT_EQ(RegGetHKLMTrovanelClientSpecificReader(), "/opt/a reader/bin");

  ASSERT_EQ(Run({"-uninstall", "-autoremove"}), 0);
  // Both modules leave the list with their commas, so the value is again exactly what
  // RegistryClient() wrote.
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_ENGINE_KEY, "VirtualDriver"), "Thinwire3.0");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_MODULES_KEY "\\Trovanel", "DriverNameWin32"), "<none>");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_MODULES_KEY "\\Delvane", "DriverNameWin32"), "<none>");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayName"), "<none>");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, CLIENT_ICA_KEY, "ICAInstallDir"), "<none>");
  EXPECT_FALSE(std::filesystem::exists(client + "/vdTrvnlN.so"));
  EXPECT_FALSE(std::filesystem::exists(client + "/vdDlvneN.so"));
  EXPECT_FALSE(std::filesystem::exists(client + "/TrovanelTray"));
  // The auto-remove script deletes the program after it has ended.
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(program); }));
}

// The reason of a failure is said on standard error as well as logged and recorded.
TEST_F(PackageFixture, FailuresExitWithOneAndAreRecorded) {
  // RegistryClient() is not called in this test, so there is no client to find and the run fails.
  CapturedRun direct = RunCapturing({program, "-InstallerMode", "No"});
  EXPECT_EQ(direct.status, 1);
  EXPECT_EQ(direct.err, "TrovanelClientICA: No ICA client installation found.\n");
  // The reason is recorded under the current user, while a successful install writes its settings
  // under the local machine.
  EXPECT_EQ(Read(HKEY_CURRENT_USER, CLIENT_ICA_KEY, "InstallReturnCode"), "No ICA client installation found.");
  EXPECT_EQ(Run({"-IsLocalAdmin"}), 0);
  // Installer mode ends with its copy's run, which finds no client: the copy's reason reaches the
  // caller's standard error before the installer's own line.
  CapturedRun installer = RunCapturing({program});
  EXPECT_EQ(installer.status, 1);
  std::string log = root / "run/TrovanelClientICA-autoexecute.log";
  // The copy's reason must be in this log too, since the installer's own message only points to
  // it.
  EXPECT_NE(ReadFileBytes(log).find("No ICA client installation found."), std::string::npos);
  std::string copy = root / "lib/trovanel/Brevok/TrovanelClientICA/TrovanelClientICA";
  EXPECT_EQ(installer.err, "TrovanelClientICA: No ICA client installation found.\nTrovanelClientICA: '" + copy +
                               "' returns 1. Check '" + log + "' log file for execution.\n");
  // The installer's own result now stands in the value that held the direct run's reason. Only the
  // end of the copy's path is compared, together with the exit status.
  EXPECT_NE(std::string(Read(HKEY_CURRENT_USER, CLIENT_ICA_KEY, "InstallReturnCode").GetString()).find("/TrovanelClientICA' returns 1."),
            std::string::npos);
}

// The help and a refused command line end before anything is written: no copy, no log, no registry.
TEST_F(PackageFixture, HelpAndRefusedCommandLinesWriteNothing) {
  // A client is present, so a command line that got past the parser would have something to
  // install into and would leave files behind.
  RegistryClient();
  std::vector<std::string> before = PathsBelow(root.Path());
  // The cases also fix which rule wins: help beats -uninstall, but an unknown option or a bad
  // value beats help. An empty value is refused rather than taken as the default, and after "--"
  // even -help is a plain argument.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* error;  // on stderr before the usage; none for the help
  } cases[] = {
      {{"--help"}, 0, nullptr},
      {{"-h"}, 0, nullptr},
      {{"-uninstall", "/?"}, 0, nullptr},
      {{"--bogus-option"}, 2, "unknown option 'bogus-option'"},
      {{"-help", "-x"}, 2, "unknown option 'x'"},
      {{"-InstallerMode"}, 2, "missing value for option 'InstallerMode'"},
      {{"-InstallerMode", "maybe"}, 2, "option 'InstallerMode' takes Yes or No (got 'maybe')"},
      {{"-DelvaneCompatibility", "", "-help"}, 2, "option 'DelvaneCompatibility' takes Yes or No (got '')"},
      {{"-uninstall", "Yes"}, 2, "too many arguments 'Yes'"},
      {{"--", "-help"}, 2, "too many arguments '-help'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.arguments;
    argv.insert(argv.begin(), program);
    CapturedRun run = RunCapturing(argv);
    EXPECT_EQ(run.status, c.status) << c.arguments[0];
    // The usage goes to standard error after a refusal and to standard output when it was asked
    // for.
    const std::string& usage = c.error ? run.err : run.out;
    EXPECT_NE(usage.find("Usage: TrovanelClientICA [Options] \nwhere options are:\n    -uninstall  "), std::string::npos)
        << c.arguments[0] << usage;
    if (c.error) {
      // rfind with position 0 can match only at the very start, so the error must be the first
      // thing printed, before the usage.
      EXPECT_EQ(run.err.rfind(std::string("TrovanelClientICA: ") + c.error + "\n", 0), 0u) << run.err;
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(PathsBelow(root.Path()), before) << c.arguments[0];
  }
}

TEST_F(PackageFixture, ProgramNamedUninstallRemovesWithoutOptions) {
  RegistryClient();
  ASSERT_EQ(Run({"-InstallerMode", "No", "-DelvaneCompatibility", "No"}), 0);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_ENGINE_KEY, "VirtualDriver"), "Thinwire3.0,Trovanel");
  EXPECT_FALSE(std::filesystem::exists(client + "/vdDlvneN.so"));
  // The same program under another name: the name alone must select the removal, since no option
  // is passed.
  std::string uninstaller = root / "bin/TrovanelClientICA_Uninstall";
  std::filesystem::copy_file(program, uninstaller);
  // Called directly because Run() would put the path of the first copy in front.
  EXPECT_EQ(RunToEnd({uninstaller}), 0);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_ENGINE_KEY, "VirtualDriver"), "Thinwire3.0");
  EXPECT_FALSE(std::filesystem::exists(client + "/vdTrvnlN.so"));
}

TEST_F(PackageFixture, RemovedClientFolderEndsTheUninstallationWithZero) {
  RegistryClient();
  ASSERT_EQ(Run({"-InstallerMode", "No", "-RegisterUninstaller"}), 0);
  // The registry still names the folder that is now gone. The uninstallation must not stop there,
  // or the uninstall entry would stay behind for good.
  std::filesystem::remove_all(client);
  EXPECT_EQ(Run({"-uninstall"}), 0);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayName"), "<none>");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, CLIENT_ICA_KEY, "ICAInstallDir"), "<none>");
}

TEST_F(PackageFixture, InstallerModeCopiesBelowTheRootAndInstallsFromThere) {
  RegistryClient();
  // Installer mode is on when its option is not given, so the program copies itself and the copy
  // does the installation.
  ASSERT_EQ(Run({"-DelvaneCompatibility", "No"}), 0);
  // The installer lies in <root>/bin: its prefix is the root.
  std::string copy = root / "lib/trovanel/Brevok/TrovanelClientICA/TrovanelClientICA";
  EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(program)) << "the administrator's copy stays inside the root";
  // The run ends with its copy's.
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_ENGINE_KEY, "VirtualDriver"), "Thinwire3.0,Trovanel");
  // Can be checked without waiting, because the installer ends only after its copy has; the
  // auto-remove script above, in contrast, runs on after the program.
  EXPECT_TRUE(std::filesystem::exists(client + "/vdTrvnlN.so"));
}

}  // namespace
