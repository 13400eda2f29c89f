// The engine start: the work folder published under the build's variable, files of former runs older
// than two days purged (newer ones kept), and the print worker running until the stop joins it.
#include <utime.h>

#include <ctime>

#include "client/agent/ClientStartup.h"
#include "client/agent/tests/PrintFixture.h"
#include "client/agent/ClientSettings.h"
#include "commonlibcpp/base/SystemUtils.h"

namespace {

void Age(const std::string& path, int days) {
  utimbuf times{};
  times.actime = times.modtime = std::time(nullptr) - days * 24 * 3600;
  utime(path.c_str(), &times);
}

}  // namespace

class ClientStartupTest : public PrintFixture {};

TEST_F(ClientStartupTest, PurgesOldFilesAndRunsTheWorkerUntilStopped) {
  std::string old = WorkFile("Delvane3.pdf"), fresh = WorkFile("today.pdf"), spool = WorkFile("Delvane1.spl");
  std::string log = WorkFile("TrovanelClient.20200101000000000.delvane.ICA.log");
  Age(old, 3);
  Age(spool, 3);
  Age(log, 3);
  ScopedEnv variable("DELVANEWORKDIR", nullptr);
  CClientStartup startup(m_context, m_requests);
  EXPECT_TRUE(startup.InitClient("ICA", {"DELVANEWORKDIR", "Delvane"}));
  EXPECT_EQ(GetEnvVar("DELVANEWORKDIR"), m_workDir.c_str());
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_FALSE(std::filesystem::exists(spool));
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(Logged("PDF file '" + old + "' was deleted."));
  EXPECT_TRUE(Logged("SPL file '" + spool + "' was deleted."));
  EXPECT_TRUE(Logged("Log file '" + log + "' was deleted."));

  // A queued request the worker takes (DDE through reader 89: no reader serves it here).
  EXPECT_EQ(Text("00?1>0?89>%TEMP%\\TrovanelClient\\today.pdf?0?1"), TRUE);
  EXPECT_TRUE(m_capture.WaitFor("New printing request using selected reader to print..."));
  startup.StopClient();
  EXPECT_EQ(m_requests.GetQueue().GetCount(), 0u);
}

TEST_F(ClientStartupTest, StartupActionsStartTheFirstTrayProgramOfTheModuleFolder) {
  CClientStartup startup(m_context, m_requests);
  std::string folder = m_root / "module";
  std::filesystem::create_directories(folder);
  EXPECT_FALSE(startup.RunClientStartupActions(folder.c_str()));
  EXPECT_TRUE(Logged("Unable to find TrovanelTray.exe or TrovanelClient.exe from the execution module directory"));

  // Only the last of the three names: that one starts.
  std::string client = Recorder("client");
  std::filesystem::copy_file(client, folder + "/TrovanelClient");
  EXPECT_TRUE(startup.RunClientStartupActions(folder.c_str()));
  EXPECT_EQ(Recorded(client), std::vector<std::string>{folder + "/TrovanelClient"});
  EXPECT_TRUE(Logged("Execution of " + folder + "/TrovanelClient ok!!!"));

  // With the reader asked for at start-up, the registered reader starts first.
  std::string reader = Recorder("reader");
  RegisterReader(reader);
  RegSetHKCUTrovanelClientLaunchReaderAtStartup(1);
  std::string tray = Recorder("tray");
  std::filesystem::copy_file(tray, folder + "/TrovanelTray");
  EXPECT_TRUE(startup.RunClientStartupActions(folder.c_str()));
  EXPECT_EQ(Recorded(reader).size(), 1u);
  EXPECT_TRUE(Logged("Starting PDF reader '" + reader + "'..."));
  EXPECT_EQ(Recorded(tray), std::vector<std::string>{folder + "/TrovanelTray"}) << "before TrovanelClient";
  EXPECT_TRUE(Recorded(client, 300).empty());
}

TEST_F(ClientStartupTest, TrayProgramsOfAnInstallationAreFoundFromTheAddinFolder) {
  // The installed layout: the plug-in in FreeRDP's add-in folder, reached through a link as the client
  // may load it, the programs in <prefix>/bin under the names the build gives them.
  std::string prefix = m_root / "usr", addins = prefix + "/lib/x86_64-linux-gnu/freerdp2";
  std::filesystem::create_directories(addins);
  std::filesystem::create_directories(prefix + "/bin");
  std::filesystem::create_directory_symlink(addins, m_root / "link");
  EXPECT_EQ(CClientStartup::FindTrayProgram((m_root / "link").c_str()), "");
  std::string tray = Recorder("tray");
  std::filesystem::copy_file(tray, prefix + "/bin/TrovanelTray");
  EXPECT_EQ(CClientStartup::FindTrayProgram((m_root / "link").c_str()), (prefix + "/bin/TrovanelTray").c_str());
  // The program for the plug-ins comes first, wherever it lies; the Windows name matches without case.
  std::filesystem::copy_file(tray, prefix + "/bin/TrovanelTrayForPlugIn");
  EXPECT_EQ(CClientStartup::FindTrayProgram((m_root / "link").c_str()),
            (prefix + "/bin/TrovanelTrayForPlugIn").c_str());
  std::filesystem::copy_file(tray, addins + "/TrovanelTrayForPlugIn");
  EXPECT_EQ(CClientStartup::FindTrayProgram(addins.c_str()), (addins + "/TrovanelTrayForPlugIn").c_str());
  // A folder outside <prefix>/lib has no program folder beside it.
  EXPECT_EQ(CClientStartup::FindTrayProgram((m_root / "usr").c_str()), "");

  CClientStartup startup(m_context, m_requests);
  std::filesystem::remove(addins + "/TrovanelTrayForPlugIn");
  EXPECT_TRUE(startup.RunClientStartupActions((m_root / "link").c_str()));
  EXPECT_EQ(Recorded(tray), std::vector<std::string>{prefix + "/bin/TrovanelTrayForPlugIn"});
  EXPECT_TRUE(Logged("Execution of " + prefix + "/bin/TrovanelTrayForPlugIn ok!!!"));
}
