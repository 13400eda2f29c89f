// The gateway installer program against a fixture ICA client folder in the registry store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "client/agent/ClientSettings.h"
#include "client/installers/IcaClientLocation.h"
#include "client/installers/tests/RegistryValues.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

// As in any class the members are constructed in the order declared, so root has to stay first:
// the runtime folder and the client folder are built from it.
struct GatewayFixture : ::testing::Test {
  GatewayFixture() : runtime("XDG_RUNTIME_DIR", (root / "run").c_str()) {
    std::filesystem::create_directories(client);
    mkdir((root / "run").c_str(), 0700);
  }
  int Run(std::vector<std::string> arguments) {
    // The installer is run from where it was built, as it does not delete itself in these tests.
    arguments.insert(arguments.begin(), TROVANEL_GATEWAY_INSTALLER);
    return RunToEnd(arguments);
  }
  TempRoot root;
  ScopedEnv runtime;
  std::string client = root / "ica";
};

TEST_F(GatewayFixture, IniClientGetsTheDriverAndTheCompatibleChannelName) {
  // This client has no engine key or install record in the registry, only its Module.ini, so the
  // INI form of the installation is used.
  std::ofstream(client + "/Module.ini") << "[ICA 3.0]\nVirtualDriver = Thinwire3.0\n[VirtualDriver]\nThinwire3.0 =\n";
  // The folder is found in two hops: the .ica extension names ICAFile, and that type's open
  // command starts with a program inside the client folder.
  Write(HKEY_CLASSES_ROOT, ".ica", "", "ICAFile");
  Write(HKEY_CLASSES_ROOT, "ICAFile\\Shell\\Open\\Command", "", (client + "/wfica.sh.bin \"%1\"").c_str());

  // The option changes both channel names to DLVNA; the next test runs without it and gets TROVNL.
  EXPECT_EQ(Run({"-delvane"}), 0);
  EXPECT_EQ(RegGetHKLMTrovanelGatewayICAClientVirtualChannelName(), "DLVNA");
  EXPECT_EQ(RegGetHKLMTrovanelGatewayICAServerVirtualChannelName(), "DLVNA");
  EXPECT_EQ(ReadFileBytes(client + "/vdTrvnlG.so"), ReadFileBytes(TROVANEL_GATEWAY_DRIVER));
  EXPECT_NE(ReadFileBytes(client + "/Module.ini").find("  DriverNameWin32  = vdTrvnlG.so"), std::string::npos);

  EXPECT_EQ(Run({"/U"}), 0);
  EXPECT_FALSE(std::filesystem::exists(client + "/vdTrvnlG.so"));
  // Byte for byte the file written at the start, so the removal leaves no blank line or empty
  // section behind.
  EXPECT_EQ(ReadFileBytes(client + "/Module.ini"), "[ICA 3.0]\nVirtualDriver = Thinwire3.0\n[VirtualDriver]\nThinwire3.0 =\n");
  // Removal leaves the channel names as they were.
  EXPECT_EQ(RegGetHKLMTrovanelGatewayICAClientVirtualChannelName(), "DLVNA");
}

TEST_F(GatewayFixture, RegistryClientKeyNamingAnotherDriverIsOverwritten) {
  Write(HKEY_LOCAL_MACHINE, ICA_ENGINE_KEY, "VirtualDriver", "Thinwire3.0");
  Write(HKEY_LOCAL_MACHINE, ICA_INSTALL_RECORD_KEY, "InstallLocation", client.c_str());
  // The module's key exists with the client package's driver, yet the module is not in the list:
  // the install has to correct the one and add the other.
  Write(HKEY_LOCAL_MACHINE, ICA_MODULES_KEY "\\Trovanel", "DriverNameWin32", "vdTrvnlN.so");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_MODULES_KEY "\\Trovanel", "DriverNameWin32"), "vdTrvnlG.so");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ICA_ENGINE_KEY, "VirtualDriver"), "Thinwire3.0,Trovanel");
  EXPECT_EQ(RegGetHKLMTrovanelGatewayICAServerVirtualChannelName(), "TROVNL");
  EXPECT_EQ(ReadFileBytes(client + "/vdTrvnlG.so"), ReadFileBytes(TROVANEL_GATEWAY_DRIVER));
}

// A refused command line and the help end before anything is written; a failed run ends with 1 and
// says why on standard error.
TEST_F(GatewayFixture, RefusalsExitWithTwoHelpWithZero) {
  // Taken before the first run and compared before the failing one, because that run does write:
  // it leaves a log in the runtime folder.
  std::vector<std::string> before = PathsBelow(root.Path());
  CapturedRun refused = RunCapturing({TROVANEL_GATEWAY_INSTALLER, "-uninstall", "Yes"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.rfind("TrovanelGatewayICA: too many arguments 'Yes'\nUsage: TrovanelGatewayICA", 0), 0u) << refused.err;
  CapturedRun help = RunCapturing({TROVANEL_GATEWAY_INSTALLER, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("    -delvanecompat        : Set VC Name for Delvane compatibility\n"), std::string::npos) << help.out;
  // The option is spelt without an inner hyphen, so this form is unknown and refused.
  EXPECT_EQ(Run({"--delvane-compat"}), 2);
  EXPECT_EQ(PathsBelow(root.Path()), before);
  // The fixture registered no client, so a valid command line gets as far as the search and fails
  // there with 1, not 2.
  CapturedRun failed = RunCapturing({TROVANEL_GATEWAY_INSTALLER});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "TrovanelGatewayICA: No ICA client installation found.\n");
  // The log goes to the user's private folder.
  EXPECT_NE(ReadFileBytes(root / "run/TrovanelClient/TrovanelGatewayICA.log").find("No ICA client installation found."),
            std::string::npos);
}

}  // namespace
