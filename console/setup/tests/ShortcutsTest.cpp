// Shortcuts as .desktop files in the XDG folders of the test's own root.
#include <gtest/gtest.h>

#include <filesystem>

#include "commonlibcpp/base/ShellLink.h"
#include "commonlibcpp/base/Shortcuts.h"
#include "commonlibcpp/base/ShellFolders.h"
#include "console/setup/tests/SetupFixture.h"

namespace {

namespace fs = std::filesystem;

class ShortcutsTest : public SetupFixture {};

TEST_F(ShortcutsTest, SpecialFoldersAreTheXdgFolders) {
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS), m_root / "usr/local/share/applications");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROGRAMS), m_root / "home/.local/share/applications");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_STARTUP), m_root / "home/.config/autostart");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), m_root / "home/Desktop");
  EXPECT_EQ(GetSpecialFolderPath(0x7777), "");
  {
    // The machine's folders stay below the root whatever the desktop's lists say; the all-users menu is
    // the programs' prefix's (the build's here, a test program lying in no installed layout).
    ScopedEnv data("XDG_DATA_DIRS", "/usr/share:/usr/local/share");
    ScopedEnv config("XDG_CONFIG_DIRS", "/etc/xdg");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS), m_root / "usr/local/share/applications");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_STARTUP), m_root / "etc/xdg/autostart");
  }
  // xdg-user-dirs writes the user folders the way desktops read them.
  std::string documents = m_root / "home/My Papers";
  ASSERT_EQ(Run({"xdg-user-dirs-update", "--set", "DOCUMENTS", documents}), 0);
  ASSERT_EQ(Run({"xdg-user-dirs-update", "--set", "DESKTOP", m_root / "home/Bureau"}), 0);
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), documents);
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY), m_root / "home/Bureau");
}

TEST_F(ShortcutsTest, CreatedLinksAreValidDesktopEntriesAndRemovalPrunesOnlyEmptyFolders) {
  std::string programs = GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS).GetString();
  ASSERT_TRUE(SetCommonProgramsShortcut("Trovanel Administrator", "/opt/trovanel/TrovanelAdm", nullptr, nullptr,
                                        "Brevok\\Trovanel Server", TRUE));
  ASSERT_TRUE(SetCommonProgramsShortcut("Uninstall Trovanel", "/opt/trovanel/TrovanelAdm", "/opt/trovanel",
                                        "-uninstall \"/opt/tro vanel\" /opt/trovanel", "Brevok\\Trovanel Server",
                                        TRUE));
  std::string folder = programs + "/Brevok/Trovanel Server";
  for (const char* name : {"Trovanel Administrator", "Uninstall Trovanel"}) {
    std::string output;
    EXPECT_EQ(Run({"desktop-file-validate", folder + "/" + name + ".desktop"}, &output), 0) << output;
  }
  WriteText(programs + "/other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");

  ASSERT_TRUE(SetCommonProgramsShortcut("Trovanel Administrator", nullptr, nullptr, nullptr, "Brevok\\Trovanel Server",
                                        FALSE));
  EXPECT_TRUE(fs::exists(folder + "/Uninstall Trovanel.desktop")) << "the folder still holds the other link";
  ASSERT_TRUE(SetCommonProgramsShortcut("Uninstall Trovanel", nullptr, nullptr, nullptr, "Brevok\\Trovanel Server",
                                        FALSE));
  EXPECT_FALSE(fs::exists(programs + "/Brevok"));
  EXPECT_TRUE(fs::exists(programs + "/other.desktop"));
  EXPECT_TRUE(SetCommonProgramsShortcut("Uninstall Trovanel", nullptr, nullptr, nullptr, "Brevok\\Trovanel Server",
                                        FALSE))
      << "removing a missing link is no error";

  ASSERT_TRUE(SetUserProgramsShortcut("One", "/bin/true", nullptr, nullptr, "Brevok\\Keep", TRUE));
  WriteText(GetSpecialFolderPath(CSIDL_PROGRAMS).GetString() + std::string("/Brevok/notes.txt"), "kept");
  ASSERT_TRUE(SetUserProgramsShortcut("One", nullptr, nullptr, nullptr, "Brevok\\Keep", FALSE));
  EXPECT_FALSE(fs::exists(GetSpecialFolderPath(CSIDL_PROGRAMS).GetString() + std::string("/Brevok/Keep")));
  EXPECT_TRUE(fs::exists(GetSpecialFolderPath(CSIDL_PROGRAMS).GetString() + std::string("/Brevok/notes.txt")));
}

TEST_F(ShortcutsTest, LinkPropertiesSurviveTheFileAndItsQuoting) {
  std::string path = m_root / "links/Tricky.desktop";
  {
    CShellLink link;
    ASSERT_TRUE(link.Create(path.c_str()));
    ASSERT_TRUE(link.SetInfo("/opt/my tools/run", "/var/work", "a \"b c\" $HOME 100% back\\slash", "Line one\nLine two",
                             "/usr/share/icons/t.png", 3, 7));
    ASSERT_TRUE(link.Save());
  }
  std::string output;
  EXPECT_EQ(Run({"desktop-file-validate", path}, &output), 0) << output;
  CShellLink link;
  ASSERT_TRUE(link.Create(path.c_str()));
  ASSERT_TRUE(link.Load());
  CString target, workingDir, arguments, description, icon;
  int index = 0, show = 0;
  ASSERT_TRUE(link.GetInfo(&target, &workingDir, &arguments, &description, &icon, &index, &show));
  EXPECT_EQ(target, "/opt/my tools/run");
  EXPECT_EQ(workingDir, "/var/work");
  EXPECT_EQ(arguments, "a \"b c\" $HOME 100% back\\slash");
  EXPECT_EQ(description, "Line one\nLine two");
  EXPECT_EQ(icon, "/usr/share/icons/t.png");
  EXPECT_EQ(index, 3);
  EXPECT_EQ(show, 7);
}

TEST_F(ShortcutsTest, RunAtStartupIsTheUsersAutostartEntry) {
  EXPECT_FALSE(IsRunAtStartup("/opt/trovanel/TrovanelTray.exe"));
  SetRunAtStartup("/opt/trovanel/TrovanelTray.exe", TRUE);
  EXPECT_TRUE(fs::exists(m_root / "home/.config/autostart/TrovanelTray.desktop"));
  EXPECT_TRUE(IsRunAtStartup("/opt/trovanel/TrovanelTray.exe"));
  SetRunAtStartup("/opt/trovanel/TrovanelTray.exe", FALSE);
  EXPECT_FALSE(IsRunAtStartup("/opt/trovanel/TrovanelTray.exe"));
}

}  // namespace
