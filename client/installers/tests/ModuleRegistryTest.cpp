/*
 * Tests the registry form of the module's installation for a client registered under the current
 * user, and the two ways of finding the client's folder. RegistryClient writes the client's
 * entries and source files, and its Run() installs or removes the module against them with the
 * error text kept for the test's messages.
 */
#include "client/installers/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/installers/IcaClientLocation.h"
#include "client/installers/tests/RegistryValues.h"
#include "platform/tests/TempRoot.h"

namespace {

struct RegistryClient {
  RegistryClient() {
    std::filesystem::create_directories(client);
    std::ofstream(root / "vdTrvnlN.so") << "driver";
    std::ofstream(root / "TrovanelTray") << "tray";
    // TrovanelX begins with the module's name, so a search by substring would take the module for
    // listed already and never add it.
    Write(HKEY_CURRENT_USER, ICA_ENGINE_KEY, "VirtualDriver", "Thinwire3.0,TrovanelX");
    Write(HKEY_CURRENT_USER, ICA_INSTALL_RECORD_KEY, "InstallLocation", client.c_str());
  }
  BOOL Run(BOOL remove) {
    CModuleStep step;
    step.moduleName = "Trovanel";
    step.driverSource = (root / "vdTrvnlN.so").c_str();
    step.driverFileName = "vdTrvnlN.so";
    step.secondSource = (root / "TrovanelTray").c_str();
    step.secondFileName = "TrovanelTray";
    step.clientFolder = client.c_str();
    step.remove = remove;
    CInstallerReport report(nullptr, &error);
    return InstallClientModuleRegistry(step, HKEY_CURRENT_USER, report);
  }
  TempRoot root;
  std::string client = root / "ica";
  CString error;
};

TEST(ModuleRegistry, PerUserClientIsFoundAndItsModuleRegisteredAndRemoved) {
  RegistryClient ica;
  // Starts as the other root, so the check below proves that the search set it.
  HKEY found = HKEY_LOCAL_MACHINE;
  EXPECT_EQ(FindIcaClientInstallLocation(found, nullptr), ica.client.c_str());
  EXPECT_EQ(found, HKEY_CURRENT_USER);

  // A module key naming another driver file is made to name ours.
  Write(HKEY_CURRENT_USER, ICA_MODULES_KEY "\\Trovanel", "DriverNameWin32", "vdOld.so");
  ASSERT_TRUE(ica.Run(FALSE)) << ica.error.GetString();
  // Run twice to show that the module is not listed a second time.
  ASSERT_TRUE(ica.Run(FALSE));
  EXPECT_EQ(Read(HKEY_CURRENT_USER, ICA_ENGINE_KEY, "VirtualDriver"), "Thinwire3.0,TrovanelX,Trovanel");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, ICA_MODULES_KEY "\\VirtualDriver", "Trovanel"), "");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, ICA_MODULES_KEY "\\Trovanel", "DriverName"), "Unsupported");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, ICA_MODULES_KEY "\\Trovanel", "DriverNameWin32"), "vdTrvnlN.so");
  EXPECT_EQ(ReadFileBytes(ica.client + "/TrovanelTray"), "tray");

  ASSERT_TRUE(ica.Run(TRUE)) << ica.error.GetString();
  // Only the whole item goes; TrovanelX stays untouched.
  EXPECT_EQ(Read(HKEY_CURRENT_USER, ICA_ENGINE_KEY, "VirtualDriver"), "Thinwire3.0,TrovanelX");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, ICA_MODULES_KEY "\\VirtualDriver", "Trovanel"), "<none>");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, ICA_MODULES_KEY "\\Trovanel", "DriverNameWin32"), "<none>");
  EXPECT_FALSE(std::filesystem::exists(ica.client + "/vdTrvnlN.so"));
  EXPECT_FALSE(std::filesystem::exists(ica.client + "/TrovanelTray"));
}

TEST(ModuleRegistry, ClientWithoutInstallRecordIsFoundThroughTheAssociation) {
  TempRoot root;
  Write(HKEY_CURRENT_USER, ICA_ENGINE_KEY, "VirtualDriver", "Thinwire3.0");
  HKEY found = HKEY_LOCAL_MACHINE;
  // The engine key is enough to tell the root, but without an install record the folder comes back
  // empty, and the caller has to turn to the association.
  EXPECT_EQ(FindIcaClientInstallLocation(found, nullptr), "");
  EXPECT_EQ(found, HKEY_CURRENT_USER);
  EXPECT_EQ(FindIcaClientFromIcaAssociation(nullptr), "");

  // The program's folder is taken with its trailing slash, whether the path is quoted or not. A
  // command without a folder, as in "short", gives an empty result.
  const struct {
    const char* command;
    const char* folder;
  } cases[] = {
      {"\"/opt/ica/wfica.sh.bin\" \"%1\"", "/opt/ica/"},
      {"/opt/ica/wfica.sh.bin \"%1\"", "/opt/ica/"},
      {"\"short\"", ""},
  };
  for (const auto& c : cases) {
    // The default value of .ica names the type whose open command is read; writing both again in
    // each round replaces the previous case's command.
    Write(HKEY_LOCAL_MACHINE, "Software\\Classes\\.ica", "", "ICAFile");
    Write(HKEY_LOCAL_MACHINE, "Software\\Classes\\ICAFile\\Shell\\Open\\Command", "", c.command);
    EXPECT_EQ(FindIcaClientFromIcaAssociation(nullptr), c.folder) << c.command;
  }
}

}  // namespace
