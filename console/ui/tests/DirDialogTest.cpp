/*
 * Checks how the folder dialog trims its start folder, limits choices to a root and refuses a
 * missing root, without opening a window.
 */
#include <gtest/gtest.h>

#include "console/ui/DirDialog.h"

namespace {

TEST(DirDialogTest, StartFolderAndRoot) {
  // Trailing blanks go first, then a single separator, so "/var/log//" keeps one slash and "/"
  // becomes empty.
  const char* const trimmed[][2] = {
      {"/var/log/", "/var/log"}, {"C:\\Logs\\", "C:\\Logs"}, {"/var/log/  \t", "/var/log"},
      {"/var/log//", "/var/log/"}, {"", ""}, {"/", ""},
  };
  for (const auto& row : trimmed) EXPECT_EQ(row[1], CDirDialog::TrimStartFolder(row[0])) << row[0];

  // Whole path components are compared and ".." is resolved, so "/srv/shared" is outside.
  EXPECT_TRUE(CDirDialog::IsBelowRoot("/srv/share/a", "/srv/share"));
  EXPECT_TRUE(CDirDialog::IsBelowRoot("/srv/share", "/srv/share/"));
  EXPECT_FALSE(CDirDialog::IsBelowRoot("/srv/shared", "/srv/share"));
  EXPECT_FALSE(CDirDialog::IsBelowRoot("/srv/share/../other", "/srv/share"));

  // A root that is no folder: FALSE at once, nothing shown, the earlier result kept.
  CDirDialog dialog;
  dialog.m_selectedPath = "/kept";
  dialog.m_rootFolder = "/no/such/folder";
  EXPECT_FALSE(dialog.DoBrowse());
  EXPECT_EQ("/kept", dialog.m_selectedPath);
  CString status = "x";
  EXPECT_TRUE(dialog.SelectionChanged("/tmp", status));
  EXPECT_EQ("", status);
}

}  // namespace
