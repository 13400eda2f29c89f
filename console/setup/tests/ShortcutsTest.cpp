// Shortcuts as .desktop files in the XDG folders of the test's own root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commonlibcpp/base/ShellLink.h"
#include "commonlibcpp/base/Shortcuts.h"
#include "commonlibcpp/base/ShellFolders.h"
#include "console/setup/tests/SetupFixture.h"
#include "platform/WinError.h"

namespace {

namespace fs = std::filesystem;

class ShortcutsTest : public SetupFixture {};

// Pins folder identifiers to paths below the test root, first with the fixture's defaults, then
// with system-wide lists set, then after the user folders have been configured.
TEST_F(ShortcutsTest, SpecialFoldersAreTheXdgFolders) {
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS), m_root / "usr/local/share/applications");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROGRAMS), m_root / "home/.local/share/applications");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_STARTUP), m_root / "home/.config/autostart");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), m_root / "home/Desktop");
  // An unknown identifier yields an empty path rather than some default folder.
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
  // The tool inherits the fixture's XDG_CONFIG_HOME, so its settings land in the test root and not
  // in the real account. The space in the folder name checks that the quoted value is read back
  // whole.
  ASSERT_EQ(Run({"xdg-user-dirs-update", "--set", "DOCUMENTS", documents}), 0);
  ASSERT_EQ(Run({"xdg-user-dirs-update", "--set", "DESKTOP", m_root / "home/Bureau"}), 0);
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), documents);
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY), m_root / "home/Bureau");
}

// Creates two links in one nested folder, removes them one at a time, and checks after each step
// which folders remain.
TEST_F(ShortcutsTest, CreatedLinksAreValidDesktopEntriesAndRemovalPrunesOnlyEmptyFolders) {
  std::string programs = GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS).GetString();
  ASSERT_TRUE(SetCommonProgramsShortcut("Trovanel Administrator", "/opt/trovanel/TrovanelAdm", nullptr, nullptr,
                                        "Brevok\\Trovanel Server", TRUE));
  // Mixes a quoted path containing a space with a bare one, so the validator below sees arguments
  // that need escaping.
  ASSERT_TRUE(SetCommonProgramsShortcut("Uninstall Trovanel", "/opt/trovanel/TrovanelAdm", "/opt/trovanel",
                                        "-uninstall \"/opt/tro vanel\" /opt/trovanel", "Brevok\\Trovanel Server",
                                        TRUE));
  // The backslash in the folder argument separates levels: "Brevok\Trovanel Server" becomes Brevok
  // with Trovanel Server inside it.
  std::string folder = programs + "/Brevok/Trovanel Server";
  for (const char* name : {"Trovanel Administrator", "Uninstall Trovanel"}) {
    std::string output;
    EXPECT_EQ(Run({"desktop-file-validate", folder + "/" + name + ".desktop"}, &output), 0) << output;
  }
  // An unrelated entry beside Brevok; pruning must stop at the programs folder and leave this file
  // alone.
  WriteText(programs + "/other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");

  // Removal needs no target: the link's name and folder are enough to find it.
  ASSERT_TRUE(SetCommonProgramsShortcut("Trovanel Administrator", nullptr, nullptr, nullptr, "Brevok\\Trovanel Server",
                                        FALSE));
  EXPECT_TRUE(fs::exists(folder + "/Uninstall Trovanel.desktop")) << "the folder still holds the other link";
  ASSERT_TRUE(SetCommonProgramsShortcut("Uninstall Trovanel", nullptr, nullptr, nullptr, "Brevok\\Trovanel Server",
                                        FALSE));
  // Removing the last link empties Trovanel Server, and removing that empties Brevok, so both
  // levels go.
  EXPECT_FALSE(fs::exists(programs + "/Brevok"));
  EXPECT_TRUE(fs::exists(programs + "/other.desktop"));
  EXPECT_TRUE(SetCommonProgramsShortcut("Uninstall Trovanel", nullptr, nullptr, nullptr, "Brevok\\Trovanel Server",
                                        FALSE))
      << "removing a missing link is no error";

  ASSERT_TRUE(SetUserProgramsShortcut("One", "/bin/true", nullptr, nullptr, "Brevok\\Keep", TRUE));
  // Placed one level above Keep, so pruning has to remove Keep and then stop at Brevok, which is
  // not empty.
  WriteText(GetSpecialFolderPath(CSIDL_PROGRAMS).GetString() + std::string("/Brevok/notes.txt"), "kept");
  ASSERT_TRUE(SetUserProgramsShortcut("One", nullptr, nullptr, nullptr, "Brevok\\Keep", FALSE));
  EXPECT_FALSE(fs::exists(GetSpecialFolderPath(CSIDL_PROGRAMS).GetString() + std::string("/Brevok/Keep")));
  EXPECT_TRUE(fs::exists(GetSpecialFolderPath(CSIDL_PROGRAMS).GetString() + std::string("/Brevok/notes.txt")));
}

// An account that may change a folder on the menu's way (nobody's here) puts its link there to a folder
// of root's: the entry is refused and nothing lands in the link's target, whether the link stands for
// the entry's folder or for a folder above it.
TEST_F(ShortcutsTest, AMenuEntryIsNeverWrittenThroughALink) {
  // Only root can hand a folder to another user, so the set-up below cannot be built by an
  // ordinary account.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another account";
  std::string applications = "usr/local/share/applications", rootOnly = Folder("root-only");
  ASSERT_EQ(chmod(rootOnly.c_str(), 0700), 0);
  // Lets the second case resolve fully: with Brevok linked to root-only, Brevok/Trovanel Server
  // leads to this existing folder.
  fs::create_directory(rootOnly + "/Trovanel Server");
  // In each case nobodys is the folder given away, link the symbolic link placed inside it, and
  // target where that link leads. If followed, either one would put the entry in
  // root-only/Trovanel Server.
  const struct {
    std::string nobodys, link;
    std::string target;
  } cases[] = {
      {applications + "/Brevok", applications + "/Brevok/Trovanel Server", rootOnly + "/Trovanel Server"},
      {applications, applications + "/Brevok", rootOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // Clears the previous case's folders; the real Brevok directory left by the first would block
    // the link of the second. Symbolic links are removed without being followed, so root-only
    // stays intact.
    fs::remove_all(m_root / applications);
    ASSERT_EQ(chown(Folder(c.nobodys).c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(c.target, m_root / c.link);
    // lchown changes the owner of the link itself; chown would follow it and give away root's
    // folder.
    ASSERT_EQ(lchown((m_root / c.link).c_str(), 65534, 65534), 0);
    EXPECT_FALSE(SetCommonProgramsShortcut("Trovanel Administrator", "/opt/trovanel/TrovanelAdm", nullptr, nullptr,
                                           "Brevok\\Trovanel Server", TRUE));
    // Checked straight after the call, before another one can replace the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Just the folder made before the loop may be listed, so a refusal that still left something
    // behind would fail here.
    EXPECT_EQ(PathsBelow(rootOnly), (std::vector<std::string>{"Trovanel Server"}));
  }
}

// Saves awkward values through one link object and reads them back through another, so the
// comparison covers both escaping and unescaping.
TEST_F(ShortcutsTest, LinkPropertiesSurviveTheFileAndItsQuoting) {
  std::string path = m_root / "links/Tricky.desktop";
  {
    // The scope ends this object before the file is read, so the values checked later can come
    // only from disk.
    CShellLink link;
    ASSERT_TRUE(link.Create(path.c_str()));
    // Quotes, dollar signs, percent signs and backslashes are special in a desktop entry's command
    // line, and a raw line break would end the description early.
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
  // Desktop entries have no standard key for an icon index or a show state, yet both numbers must
  // survive the file.
  EXPECT_EQ(index, 3);
  EXPECT_EQ(show, 7);
}

// Switches autostart on and off for one program and checks the query against each state, starting
// from no entry at all.
TEST_F(ShortcutsTest, RunAtStartupIsTheUsersAutostartEntry) {
  EXPECT_FALSE(IsRunAtStartup("/opt/trovanel/TrovanelTray.exe"));
  SetRunAtStartup("/opt/trovanel/TrovanelTray.exe", TRUE);
  // The entry takes the program's file name without folder or extension: TrovanelTray.exe gives
  // TrovanelTray.desktop.
  EXPECT_TRUE(fs::exists(m_root / "home/.config/autostart/TrovanelTray.desktop"));
  EXPECT_TRUE(IsRunAtStartup("/opt/trovanel/TrovanelTray.exe"));
  SetRunAtStartup("/opt/trovanel/TrovanelTray.exe", FALSE);
  EXPECT_FALSE(IsRunAtStartup("/opt/trovanel/TrovanelTray.exe"));
}

}  // namespace
