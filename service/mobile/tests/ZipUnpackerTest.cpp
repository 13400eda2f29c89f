/*
 * Checks CZipUnpacker against archives built on the spot by a Python child process, plus a few
 * hand-written byte strings. The tests that unpack follow the order the class is used in:
 * construct with a size limit, Open, then ExtractAll into an existing folder, which fills the list
 * of files. Refusals are checked on disk too, since a rejected archive must leave its output
 * folder empty.
 */
#include "service/mobile/ZipUnpacker.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "platform/tests/TempRoot.h"

namespace {

// An archive written by Python's zipfile: entries "name=text" ("name/" alone for a folder entry).
void MakeZip(const std::string& path, const std::vector<std::string>& entries) {
  // A text of exactly "0" is written 1000 times over, which gives an entry that is tiny when
  // packed and 1000 bytes when unpacked.
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                       "for e in sys.argv[2:]:\n  n, _, t = e.partition('=')\n  z.writestr(n, t * 1000 if t == '0' else t)\n"
                       "z.close()\n";
  std::string command = "/usr/bin/python3";
  std::vector<std::string> argv{command, "-c", script, path};
  argv.insert(argv.end(), entries.begin(), entries.end());
  std::vector<char*> args;
  // These pointers lead into the strings of argv, so argv must not change from here until execv.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    execv(args[0], args.data());
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A failure here returns from MakeZip only; the calling test carries on.
  ASSERT_EQ(status, 0);
}

// A name is judged by its parts: "..", "." and an empty part in the middle are refused, while the
// trailing slash of a folder entry is fine. "..." passes because it is an ordinary name, not a
// step upwards.
TEST(ZipUnpackerTest, EntryNamesThatLeaveTheFolderAreRefused) {
  const struct {
    const char* name;
    BOOL safe;
  } kCases[] = {{"a.txt", TRUE},    {"sub/a.txt", TRUE}, {"sub/", TRUE},     {"../x", FALSE},    {"a/../../x", FALSE},
                {"/etc/x", FALSE},  {"a\\..\\x", FALSE}, {"./a", FALSE},     {"a//b", FALSE},    {"", FALSE},
                {"c:x", FALSE},     {"a\nb", FALSE},     {"..", FALSE},      {"...", TRUE}};
  for (const auto& c : kCases) EXPECT_EQ(CZipUnpacker::IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(ZipUnpackerTest, UnpacksFilesInOrderAndMakesFolderEntries) {
  TempRoot root;
  MakeZip(root / "a.zip", {"one.txt=1", "sub/", "sub/two.txt=22", "three.txt=333"});
  std::filesystem::create_directories(root / "out");
  CZipUnpacker zip(1 << 20);
  CString error, item;
  ASSERT_TRUE(zip.Open((root / "a.zip").c_str(), error)) << error.str();
  EXPECT_EQ(zip.GetItemCount(), 4u);
  CListFiles files;
  ASSERT_TRUE(zip.ExtractAll((root / "out").c_str(), files, item, error)) << error.str();
  // The archive has four items but the list has three, as the folder entry "sub/" is created
  // without being listed.
  ASSERT_EQ(files.GetSize(), 3);
  EXPECT_EQ(files[0].str(), root / "out/one.txt");
  EXPECT_EQ(files[1].str(), root / "out/sub/two.txt");
  EXPECT_EQ(std::filesystem::file_size(root / "out/three.txt"), 3u);
}

TEST(ZipUnpackerTest, SlipsAndBombsWriteNothing) {
  TempRoot root;
  MakeZip(root / "slip.zip", {"fine.txt=x", "../evil.txt=x"});
  MakeZip(root / "bomb.zip", {"fine.txt=x", "zeros.txt=0"});
  for (const char* name : {"slip.zip", "bomb.zip"}) {
    std::string out = root / (std::string(name) + ".out");
    std::filesystem::create_directories(out);
    // With a limit of 999, the 1000 zeros are too much on their own. The slip archive holds two
    // bytes, so only its entry name can get it refused.
    CZipUnpacker zip(999);
    CString error, item;
    ASSERT_TRUE(zip.Open((root / name).c_str(), error)) << name;
    CListFiles files;
    EXPECT_FALSE(zip.ExtractAll(out.c_str(), files, item, error)) << name;
    EXPECT_FALSE(error.IsEmpty());
    // fine.txt comes first in both archives and is harmless, yet it must not be left behind
    // either.
    EXPECT_TRUE(std::filesystem::is_empty(out)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "evil.txt"));
  CZipUnpacker notZip(1000);
  std::ofstream(root / "no.zip") << "not a zip";
  CString error;
  EXPECT_FALSE(notZip.Open((root / "no.zip").c_str(), error));
}

TEST(ZipUnpackerTest, AnEmptyArchiveOpensWithNoItem) {
  TempRoot root;
  MakeZip(root / "empty.zip", {});
  CZipUnpacker zip(1000);
  CString error, item;
  ASSERT_TRUE(zip.Open((root / "empty.zip").c_str(), error)) << error.str();
  EXPECT_EQ(zip.GetItemCount(), 0u);
  CListFiles files;
  EXPECT_TRUE(zip.ExtractAll(root.Path(), files, item, error)) << error.str();
  EXPECT_EQ(files.GetSize(), 0);
  // The end record alone but claiming an entry, or followed by more bytes, is no empty archive.
  std::string end("PK\x05\x06" + std::string(18, '\0'));
  std::string oneEntry = end;
  // Byte 10 is the low byte of the total entry count in a ZIP end record, so this one claims one
  // entry that is not there.
  oneEntry[10] = 1;
  for (const std::string& bytes : {oneEntry, end + "x"}) {
    std::ofstream(root / "odd.zip", std::ios::binary) << bytes;
    CZipUnpacker odd(1000);
    EXPECT_FALSE(odd.Open((root / "odd.zip").c_str(), error)) << bytes.size();
  }
}

}  // namespace
