// The driver manager's files in the machine's root: without ODBCSYSINI and ODBCINI of the caller's, the
// data sources come from <root>/etc/odbc.ini and unixODBC makes no ~/.odbc.ini in the account's home.
// It needs a process of its own (ctest runs each test so): unixODBC keeps what it read of another test's
// odbc.ini for the life of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "commonlibcpp/odbc/Connection.h"
#include "commonlibcpp/odbc/Utils.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

TEST(OdbcRootConfiguration, TheRootsFilesServeAndNothingIsWrittenInTheHome) {
  ScopedEnv system("ODBCSYSINI", nullptr), user("ODBCINI", nullptr);
  TempRoot root;
  std::filesystem::create_directories(root / "etc");
  std::ofstream(root / "etc/odbcinst.ini") << "";
  std::ofstream(root / "etc/odbc.ini") << "[RootSource]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                          "Database=" << root / "root.db" << "\n";
  // unixODBC's user file is in the passwd entry's home, whatever HOME says.
  std::string home = std::string(getpwuid(getuid())->pw_dir) + "/.odbc.ini";
  bool homeFileBefore = std::filesystem::exists(home);
  // The configuration library stays loaded, so the leak check can name (and suppress) its caches.
  dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);

  ODBC::CDataSources sources;
  ASSERT_TRUE(ODBC::CUtils().EnumDataSources(sources));
  ASSERT_EQ(1, sources.GetSize());
  EXPECT_EQ(CString("RootSource"), sources[0].Name);
  EXPECT_EQ(root / "etc", Env("ODBCSYSINI"));
  EXPECT_EQ(root / "etc/odbc.ini", Env("ODBCINI"));
  if (!homeFileBefore) {
    EXPECT_FALSE(std::filesystem::exists(home)) << home;
  }

  // A root changed since moves the values set here; the caller's own stay.
  {
    TempRoot other;
    ODBC::CUtils::UseRootConfiguration();
    EXPECT_EQ(other / "etc", Env("ODBCSYSINI"));
    EXPECT_EQ(other / "etc/odbc.ini", Env("ODBCINI"));
  }
  std::filesystem::create_directories(root / "callers");
  ScopedEnv callers("ODBCSYSINI", (root / "callers").c_str()), callersUser("ODBCINI", (root / "callers/user.ini").c_str());
  ODBC::CUtils::UseRootConfiguration();
  EXPECT_EQ(root / "callers", Env("ODBCSYSINI"));
  EXPECT_EQ(root / "callers/user.ini", Env("ODBCINI"));
}

// Root's process with an account's environment (sudo -E): the files of a folder that account owns name
// a driver library, which must not be loaded; the root's etc folder serves instead.
TEST(OdbcRootConfiguration, RootTakesNoOdbcFilesOfAnotherAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempRoot root;
  std::string folder = root / "home/nobody", marker = root / "marker";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(root / "etc");
  std::ofstream(folder + "/odbcinst.ini") << "[Marker]\nDriver=" ODBC_MARKER_DRIVER "\n";
  std::ofstream(folder + "/odbc.ini") << "[MarkerSource]\nDriver=Marker\n";
  for (const std::string& path : {folder, folder + "/odbcinst.ini", folder + "/odbc.ini"}) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  ScopedEnv system("ODBCSYSINI", folder.c_str()), user("ODBCINI", (folder + "/odbc.ini").c_str());
  ScopedEnv markerFile("TROVANEL_MARKER_FILE", marker.c_str());
  dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);

  ODBC::CConnection connection;
  EXPECT_FALSE(connection.Connect("MarkerSource", "", ""));
  EXPECT_FALSE(std::filesystem::exists(marker)) << "root loaded the account's driver";
  EXPECT_EQ(root / "etc", Env("ODBCSYSINI"));
  EXPECT_EQ(root / "etc/odbc.ini", Env("ODBCINI"));
}

}  // namespace
