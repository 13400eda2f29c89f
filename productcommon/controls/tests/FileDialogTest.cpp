// The file dialog's record without a display: the buffers, their limits and the filter.
#include <gtest/gtest.h>

#include "platform/tests/ScopedEnv.h"
#include "productcommon/controls/MyFileDialog.h"

// The name has 600 characters, more than either buffer holds. The wide buffer keeps 519 and the
// narrow one 259, which leaves room for the terminating NUL in 520 and 260; the title limits of
// 127 and 63 likewise leave one place free in 128 and 64.
TEST(MyFileDialogTest, BuffersCutTheInitialNameToTheirSize) {
  std::string longName = "/" + std::string(599, 'n');
  CMyFileDialog wide(nullptr, TRUE, nullptr, nullptr, longName.c_str(), OFN_HIDEREADONLY);
  EXPECT_EQ(std::string(wide.GetFileBuffer()), longName.substr(0, 519));
  EXPECT_EQ(wide.GetMaxFileTitle(), 127u);
  CMyFileDialog narrow(nullptr, FALSE, nullptr, nullptr, longName.c_str(), 0, CMyFileDialog::kNarrowBuffers);
  EXPECT_EQ(std::string(narrow.GetFileBuffer()), longName.substr(0, 259));
  EXPECT_EQ(narrow.GetMaxFileTitle(), 63u);
  CMyFileDialog none(nullptr, TRUE, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(std::string(none.GetFileBuffer()), "");
  EXPECT_EQ(std::string(none.GetFileTitleBuffer()), "");
}

TEST(MyFileDialogTest, FilterEndsWithTwoNulsAndGivesTheWildcard) {
  struct Case {
    const char* filter;
    std::string record;
    const char* wildcard;
  };
  // Each bar becomes a NUL, and the record ends with two NULs whether the filter ends with two
  // bars, one or none. The lengths are given explicitly because a std::string made from a plain
  // literal stops at the first NUL: "Convert" and "convert.exe" are 7 + 1 + 11 + 2 = 21
  // characters.
  const Case cases[] = {
      {"Exe files (*.exe)|*.exe|All files (*.*)|*.*||", std::string("Exe files (*.exe)\0*.exe\0All files (*.*)\0*.*\0\0", 45),
       "Exe files (*.exe)|*.exe|All files (*.*)|*.*"},
      {"Trovanel config files (*.tvx)|*.tvx||", std::string("Trovanel config files (*.tvx)\0*.tvx\0\0", 37),
       "Trovanel config files (*.tvx)|*.tvx"},
      {"Convert|convert.exe|", std::string("Convert\0convert.exe\0\0", 21), "Convert|convert.exe"},
      {"Convert|convert.exe", std::string("Convert\0convert.exe\0\0", 21), "Convert|convert.exe"},
  };
  for (const Case& c : cases) {
    CMyFileDialog dialog(nullptr, TRUE, c.filter, "convert.exe", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    // Compared as std::string, so the NULs inside the record and at its end count.
    EXPECT_EQ(dialog.GetFilter().str(), c.record) << c.filter;
    EXPECT_EQ(dialog.GetWildcard(), c.wildcard) << c.filter;
  }
}

TEST(MyFileDialogTest, DefaultExtensionAsASuffix) {
  // A leading "." or "*." is dropped, so the three spellings give the same suffix.
  for (const char* extension : {"tvx", ".tvx", "*.tvx"}) {
    EXPECT_EQ(CMyFileDialog(nullptr, FALSE, nullptr, extension, nullptr, 0).GetExtension(), "tvx") << extension;
  }
  EXPECT_EQ(CMyFileDialog(nullptr, FALSE, nullptr, nullptr, nullptr, 0).GetExtension(), "");
}

TEST(MyFileDialogTest, WithoutTheToolkitDoModalIsACancel) {
  ScopedEnv display("DISPLAY", nullptr);
  CMyFileDialog dialog(nullptr, FALSE, "PDF|*.pdf||", "pdf", "/tmp/kept.pdf", 0);
  EXPECT_EQ(dialog.DoModal(), FALSE);
  // A cancel leaves the initial name in the buffer, so a caller has to look at DoModal's result
  // before using it.
  EXPECT_EQ(std::string(dialog.GetFileBuffer()), "/tmp/kept.pdf");
}
