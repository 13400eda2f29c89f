// The fill and read-back rules of the console's combo boxes, through their entries (no display).
#include <gtest/gtest.h>

#include "console/ui/ComboBoxBandwidth.h"
#include "console/ui/ComboBoxClientCompatibility.h"
#include "console/ui/ComboBoxCompressionLevel.h"
#include "console/ui/ComboBoxDrive.h"
#include "console/ui/ComboBoxReader.h"

namespace {

// Gives a visible marker when nothing is selected, so an absent selection differs from an empty
// text.
CString SelectedText(const CComboModel& model) {
  CString text;
  return model.GetSelectedText(text) ? text : CString("<none>");
}

TEST(ComboBoxesTest, Bandwidth) {
  // The first argument picks the language: 9 gives English texts and 12 French ones. The second is
  // the stored limit, here the last of the fifteen entries, at index 14.
  CComboModel model = CComboBoxBandwidth::Entries(9, 8192);
  ASSERT_EQ(15, model.GetCount());
  EXPECT_EQ("unlimited", model.GetEntry(0).text);
  EXPECT_EQ("16", model.GetEntry(1).text);
  EXPECT_EQ(14, model.GetSelection());
  EXPECT_EQ(8192, CComboBoxBandwidth::SelectedBandwidth(model));

  // A stored 0 selects the "unlimited" entry and reads back as 0.
  model = CComboBoxBandwidth::Entries(12, 0);
  EXPECT_EQ("illimitée", SelectedText(model));
  EXPECT_EQ(0, CComboBoxBandwidth::SelectedBandwidth(model));

  // A stored limit the list lacks is kept as it is, not turned into "unlimited".
  model = CComboBoxBandwidth::Entries(9, 100);
  ASSERT_EQ(16, model.GetCount());
  EXPECT_EQ("100", SelectedText(model));
  EXPECT_EQ(100, CComboBoxBandwidth::SelectedBandwidth(model));

  // With no selection the limit reads as 0, the same value as unlimited.
  model.Select(-1);
  EXPECT_EQ(0, CComboBoxBandwidth::SelectedBandwidth(model));
}

TEST(ComboBoxesTest, CompatibilityCompressionAndReader) {
  CComboModel model = CComboBoxClientCompatibility::Entries(2);
  EXPECT_EQ(3, model.GetCount());
  EXPECT_EQ(2, CComboBoxClientCompatibility::SelectedCompatibility(model));
  // The value 0 is shown as its plain number and reads back unchanged.
  model = CComboBoxClientCompatibility::Entries(0);
  EXPECT_EQ("0", SelectedText(model));
  EXPECT_EQ(0, CComboBoxClientCompatibility::SelectedCompatibility(model));
  // No selection gives 3 here, not the 0 that the bandwidth box gives.
  model.Select(-1);
  EXPECT_EQ(3, CComboBoxClientCompatibility::SelectedCompatibility(model));

  // Eleven entries run from level -1 to level 9, so level n sits at index n + 1: level 5 is
  // selected at index 6 and level 9 is at index 10.
  model = CComboBoxCompressionLevel::Entries(9, 5);
  ASSERT_EQ(11, model.GetCount());
  EXPECT_EQ("Default compression level (-1)", model.GetEntry(0).text);
  EXPECT_EQ("No compression (0)", model.GetEntry(1).text);
  EXPECT_EQ("Best for speed level (1)", model.GetEntry(2).text);
  EXPECT_EQ("Best compression level (9)", model.GetEntry(10).text);
  EXPECT_EQ(6, model.GetSelection());
  EXPECT_EQ("Compression level (5)", SelectedText(model));
  EXPECT_EQ(5, CComboBoxCompressionLevel::SelectedLevel(model));
  EXPECT_EQ("Niveau de compression maximum (9)", CComboBoxCompressionLevel::Entries(12, 9).GetEntry(10).text);
  // A level beyond 9 is read back as stored, not clamped.
  model = CComboBoxCompressionLevel::Entries(9, 12);
  EXPECT_EQ(12, CComboBoxCompressionLevel::SelectedLevel(model));
  // Without a selection the level is -1, the default compression entry's value.
  model.Select(-1);
  EXPECT_EQ(-1, CComboBoxCompressionLevel::SelectedLevel(model));

  // 99 selects the "Spécifique" entry and still reads back as 99.
  model = CComboBoxReader::Entries(12, 99);
  EXPECT_EQ("PDF Auto.", model.GetEntry(0).text);
  EXPECT_EQ("Spécifique", SelectedText(model));
  EXPECT_EQ(99, CComboBoxReader::SelectedReader(model));
  model = CComboBoxReader::Entries(9, 50);
  EXPECT_EQ(50, CComboBoxReader::SelectedReader(model));
  // 89 is the reader returned when nothing is selected.
  model.Select(-1);
  EXPECT_EQ(89, CComboBoxReader::SelectedReader(model));
}

TEST(ComboBoxesTest, NetworkDrives) {
  // Lines follow the Linux mount table: device, mount point, file system type, options. The cifs,
  // nfs4 and smb3 mounts are kept in their order, while proc and ext4 are dropped. The octal
  // escape \040 in a mount point becomes a blank.
  const char* mounts =
      "proc /proc proc rw 0 0\n"
      "//files/share /mnt/X: cifs rw 0 0\n"
      "nas:/export /net/with\\040blank nfs4 rw 0 0\n"
      "/dev/sda1 / ext4 rw 0 0\n"
      "//files/z /mnt/Z: smb3 rw 0 0\n";
  std::vector<CString> drives = CComboBoxDrive::NetworkDrives(mounts);
  ASSERT_EQ(3u, drives.size());
  EXPECT_EQ("/mnt/X:", drives[0]);
  EXPECT_EQ("/net/with blank", drives[1]);
  EXPECT_EQ("/mnt/Z:", drives[2]);

  // The stored drive is matched without case, and the selected text keeps the mount's own
  // spelling.
  EXPECT_EQ("/mnt/Z:", SelectedText(CComboBoxDrive::Entries(drives, "/MNT/z:")));
  // A drive that is no longer mounted is added as a fourth entry and selected, so the stored
  // choice is not lost.
  CComboModel kept = CComboBoxDrive::Entries(drives, "/mnt/gone");
  EXPECT_EQ(4, kept.GetCount());
  EXPECT_EQ("/mnt/gone", SelectedText(kept));
  // An empty stored drive adds no entry and selects nothing.
  EXPECT_EQ(0, CComboBoxDrive::Entries({}, "").GetCount());
  EXPECT_EQ(-1, CComboBoxDrive::Entries(drives, "").GetSelection());
}

}  // namespace
