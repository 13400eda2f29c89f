/*
 * Runs the INI form of the module's installation on a temporary client folder and compares the
 * resulting files byte for byte. An IniClient keeps its folder between runs, so install, reinstall
 * and removal act on each other's results. The expected contents come from golden files, or stand
 * in the test where line ends matter.
 */
#include "client/installers/ModuleIni.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tests/TempRoot.h"

namespace {

std::string Golden(const char* name) { return ReadFileBytes(std::string(TROVANEL_TESTDATA_DIR "/moduleini/") + name); }

// Binary mode keeps "\r\n" as given, and the temporary stream is closed at the end of the
// statement, so the bytes are in the file before the next step reads it.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A fixture ICA client folder with the given Module.ini, and the module's files to install from.
struct IniClient {
  explicit IniClient(const std::string& moduleIni) {
    std::filesystem::create_directories(client);
    std::filesystem::create_directories(sources);
    WriteBytes(client + "/Module.ini", moduleIni);
    WriteBytes(sources + "/vdTrvnlN.so", "driver bytes");
    WriteBytes(sources + "/TrovanelTray", "tray bytes");
  }
  // Builds the step anew for each run, so only the folder's contents and the error text carry over
  // from one run to the next.
  BOOL Run(BOOL remove) {
    CModuleStep step;
    step.moduleName = "Trovanel";
    step.driverSource = (sources + "/vdTrvnlN.so").c_str();
    step.driverFileName = "vdTrvnlN.so";
    step.secondSource = (sources + "/TrovanelTray").c_str();
    step.secondFileName = "TrovanelTray";
    step.clientFolder = client.c_str();
    step.remove = remove;
    CInstallerReport report(nullptr, &error);
    return InstallClientModuleIni(step, report);
  }
  std::string File(const char* name) const { return ReadFileBytes(client + "/" + name); }

  TempRoot root;
  std::string client = root / "ica";
  std::string sources = root / "private";
  CString error;
};

TEST(ModuleIni, InstallTwiceThenRemoveRestoresTheFile) {
  IniClient ica(Golden("client.ini"));
  ASSERT_TRUE(ica.Run(FALSE)) << ica.error.GetString();
  EXPECT_EQ(ica.File("Module.ini"), Golden("client-installed.ini"));
  // Looked at before the second install, since each swap keeps the file it replaces under this
  // name.
  EXPECT_EQ(ica.File("Module.trovanel.bak.ini"), Golden("client.ini"));
  EXPECT_EQ(ica.File("vdTrvnlN.so"), "driver bytes");
  EXPECT_EQ(ica.File("TrovanelTray"), "tray bytes");

  // A second install must change nothing: no second list item, key line or section.
  ASSERT_TRUE(ica.Run(FALSE));
  EXPECT_EQ(ica.File("Module.ini"), Golden("client-installed.ini"));

  ASSERT_TRUE(ica.Run(TRUE)) << ica.error.GetString();
  EXPECT_EQ(ica.File("Module.ini"), Golden("client.ini"));
  EXPECT_FALSE(std::filesystem::exists(ica.client + "/vdTrvnlN.so"));
  EXPECT_FALSE(std::filesystem::exists(ica.client + "/TrovanelTray"));
}

TEST(ModuleIni, FirstItemOfTheListIsRemovedWithItsComma) {
  IniClient ica(Golden("first.ini"));
  ASSERT_TRUE(ica.Run(TRUE));
  EXPECT_EQ(ica.File("Module.ini"), Golden("first-removed.ini"));
  // The key line goes before the section's first line without '='.
  ASSERT_TRUE(ica.Run(FALSE));
  EXPECT_EQ(ica.File("Module.ini"), Golden("first-reinstalled.ini"));
}

TEST(ModuleIni, KeepsWindowsLineEnds) {
  // The added lines must take the file's "\r\n" as well. The list "A" becomes "A,Trovanel", and
  // the key line goes to the end of its section because no line there lacks an '='.
  IniClient ica("[ICA 3.0]\r\nVirtualDriver = A\r\n[VirtualDriver]\r\nA =\r\n");
  ASSERT_TRUE(ica.Run(FALSE));
  EXPECT_EQ(ica.File("Module.ini"),
            "[ICA 3.0]\r\nVirtualDriver = A,Trovanel\r\n[VirtualDriver]\r\nA =\r\n  Trovanel             =\r\n\r\n"
            "[Trovanel]\r\n  DriverName       = Unsupported\r\n  DriverNameWin16  = Unsupported\r\n"
            "  DriverNameWin32  = vdTrvnlN.so\r\n");
}

// The cases cover both sides of a match: a longer name on either end, a comment and a name found
// only in the value all fail, while case, blanks and a missing '=' do not matter.
TEST(ModuleIni, KeysAreWholeNames) {
  const struct {
    const char* line;
    const char* key;
    BOOL found;
  } cases[] = {
      {"  Trovanel             =", "Trovanel", TRUE}, {"TROVANEL=", "Trovanel", TRUE},
      {"Trovanel", "trovanel", TRUE},                 {"TrovanelX =", "Trovanel", FALSE},
      {"XTrovanel =", "Trovanel", FALSE},             {"; Trovanel =", "Trovanel", FALSE},
      {"A = Trovanel", "Trovanel", FALSE},            {"", "Trovanel", FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(IniLineHasKey(c.line, c.key), c.found) << c.line;
}

TEST(ModuleIni, FailuresStopWithTheirText) {
  IniClient missing("");
  std::filesystem::remove(missing.client + "/Module.ini");
  EXPECT_FALSE(missing.Run(FALSE));
  // The first 22 characters end at the opening quote, so the temporary path that follows is not
  // compared.
  EXPECT_EQ(missing.error.Left(22), "Ouverture du fichier '");

  // Module.ini is there this time, so the run gets past the edit and fails on copying the missing
  // driver.
  IniClient noDriver("[ICA 3.0]\n");
  std::filesystem::remove(noDriver.sources + "/vdTrvnlN.so");
  EXPECT_FALSE(noDriver.Run(FALSE));
  EXPECT_EQ(noDriver.error.Left(16), "MAJ du fichier '");
}

}  // namespace
