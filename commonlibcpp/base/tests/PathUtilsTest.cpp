/*
 * Checks the path helpers, first as plain string functions and then on real files inside a
 * TempRoot folder made for each test. Failures are compared by their full text, which ends in the
 * Win32 message with its code in decimal and hexadecimal, so a changed wording breaks callers and
 * tests alike. The removal tests place links and files outside the tree and confirm that these
 * survive. Two tests need another root folder or another user, which a process cannot simply undo,
 * so they do that work in the child process of EXPECT_EXIT and report through its exit code.
 */
#include "commonlibcpp/base/PathUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/File.h"
#include "platform/WinError.h"
#include "platform/tests/TempRoot.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The error text for a folder that is not there.
CString MissingFolderError(const std::string& path) {
  return ("Unable to list directory '" + path + "' (The system cannot find the file specified. (2/00000002h))").c_str();
}

}  // namespace

TEST(PathUtils, CombinePath) {
  // A separator is added only where the folder lacks one, and an empty name adds none unless an
  // extension follows: "/dir" with "txt" gives "/dir/.txt". A null folder acts like an empty one,
  // and an empty extension adds no dot.
  struct Case {
    const char* folder;
    const char* name;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"/", "a", nullptr, "/a"},
      {"/dir/", "a", "txt", "/dir/a.txt"},
      {"/dir", "a", "txt", "/dir/a.txt"},
      {"/dir", "", nullptr, "/dir"},
      {"/dir", "", "txt", "/dir/.txt"},
      {"", "a", "txt", "a.txt"},
      {nullptr, "a", "", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombinePath(c.folder, c.name, c.extension), c.expected) << c.folder << " + " << c.name;
  }
}

TEST(PathUtils, GetPathPartAndSuffix) {
  struct Case {
    const char* path;
    // By index: folder, full name, extension, name without extension. The last dot splits, so
    // "file.tar.gz" gives "gz" and "file.tar". For ".profile" the last part is the whole name when
    // no folder precedes it, but empty when one does.
    const char* parts[4];
  } cases[] = {
      {"/dir/file.tar.gz", {"/dir", "file.tar.gz", "gz", "file.tar"}},
      {"file", {"", "file", "", "file"}},
      {"/x", {"/", "x", "", "x"}},
      {".profile", {"", ".profile", "profile", ".profile"}},
      {"/home/.profile", {"/home", ".profile", "profile", ""}},
      {"/dir.d/name", {"/dir.d", "name", "", "name"}},
      {"/dir/", {"/dir", "", "", ""}},
  };
  for (const Case& c : cases) {
    for (int part = 0; part < 4; ++part) EXPECT_EQ(GetPathPart(c.path, part), c.parts[part]) << c.path << " " << part;
    // An index beyond the four parts gives an empty string.
    EXPECT_EQ(GetPathPart(c.path, 4), "");
  }
  // The suffix goes in front of the extension, or at the end if there is none.
  EXPECT_EQ(InsertNameSuffix("/dir/job.pdf", "1"), "/dir/job.1.pdf");
  EXPECT_EQ(InsertNameSuffix("/dir/job", "old"), "/dir/job.old");
  EXPECT_EQ(InsertNameSuffix("job.pdf", "1"), "job.1.pdf");
}

TEST(PathUtils, ModuleAndTemporaryFolders) {
  // Ties the test to the name of its executable; renaming the binary means changing these two
  // lines.
  EXPECT_EQ(GetProgramName(), "base_tests");
  EXPECT_EQ(GetModuleDirectory() + "/base_tests", GetModulePath());
  EXPECT_TRUE(std::regex_match(GetModuleFileDate(nullptr, FALSE).str(), std::regex(R"(\d{4}/\d\d/\d\d)")));
  EXPECT_TRUE(std::regex_match(GetModuleFileDate(nullptr, TRUE).str(),
                               std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")));
  EXPECT_EQ(GetCurrentDir(), fs::current_path().string());

  TempRoot root;
  // The variable is read on each call, so the change takes effect at once, and removing it brings
  // back /tmp/. The result ends in a slash in both cases.
  setenv("TMPDIR", root.Path().c_str(), 1);
  EXPECT_EQ(GetTempDirectory(), root.Path() + "/");
  // The prefix is cut to its first three letters, "tro". The call yields a name and creates no
  // file, so a caller has to expect the name to be taken by someone else in the meantime.
  EXPECT_EQ(GetTempFilePath("trovanel"), root.Path() + "/tro1.TMP");
  EXPECT_FALSE(FileExists(GetTempFilePath("trovanel")));
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempDirectory(), "/tmp/");
}

TEST(PathUtils, ExistenceSizeAndTimes) {
  TempRoot root;
  fs::create_directory(root / "dir");
  WriteFile(root / "dir/file", std::string(70000, 'x'));
  fs::create_directory_symlink(root / "dir", root / "link");
  // Links are followed, so a link to a folder counts as a folder. A trailing slash makes an
  // existing folder answer FALSE to both questions, except for "/" itself.
  struct Case {
    std::string path;
    BOOL file, folder;
  } cases[] = {
      {root / "dir", FALSE, TRUE},
      {root / "dir/", FALSE, FALSE},
      {root / "link", FALSE, TRUE},
      {root / "dir/file", TRUE, FALSE},
      {root / "missing", FALSE, FALSE},
      {"/", FALSE, TRUE},
      {"", FALSE, FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.path.c_str()), c.file) << c.path;
    EXPECT_EQ(DirectoryExists(c.path.c_str()), c.folder) << c.path;
  }

  // Starts at 1 so that the 0 after the failed call is seen to be written by it.
  DWORD size = 1;
  EXPECT_TRUE(GetFileSizeByName((root / "dir/file").c_str(), size));
  EXPECT_EQ(size, 70000u);
  EXPECT_FALSE(GetFileSizeByName((root / "missing").c_str(), size));
  EXPECT_EQ(size, 0u);

  // The third field is the weekday, given as 0 although 7 May 2024 was a Tuesday, so it has to be
  // ignored. 08:09:10 UTC on that day is 1715040000 + 28800 + 540 + 10 = 1715069350.
  SYSTEMTIME utc{2024, 5, 0, 7, 8, 9, 10, 0};
  CString error;
  ASSERT_TRUE(TouchFile((root / "dir/file").c_str(), &error, &utc)) << error;
  struct stat st{};
  ASSERT_EQ(stat((root / "dir/file").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1715069350);
  SYSTEMTIME local{};
  // The time is set in UTC but read back as local time, hence the comparison with localtime_r
  // rather than with the fields above.
  ASSERT_TRUE(GetFileLastWriteTime((root / "dir/file").c_str(), local));
  tm expected{};
  time_t seconds = st.st_mtime;
  localtime_r(&seconds, &expected);
  EXPECT_EQ(local.wYear, expected.tm_year + 1900);
  EXPECT_EQ(local.wHour, expected.tm_hour);
  EXPECT_EQ(local.wSecond, 10);
  EXPECT_FALSE(GetFileLastWriteTime((root / "missing").c_str(), local));
  // A failed query clears the structure instead of leaving the earlier time in it.
  EXPECT_EQ(local.wYear, 0);

  time_t before = time(nullptr);
  ASSERT_TRUE(TouchFile((root / "dir/file").c_str(), &error));
  ASSERT_EQ(stat((root / "dir/file").c_str(), &st), 0);
  EXPECT_GE(st.st_mtime, before - 1);  // the file system's clock may lag a tick behind
  EXPECT_LE(st.st_mtime, time(nullptr));
  // Touching opens an existing file; it does not create a missing one.
  EXPECT_FALSE(TouchFile((root / "missing").c_str(), &error));
  EXPECT_EQ(error, "Open: The system cannot find the file specified. (2/00000002h)");
}

TEST(PathUtils, CopyFileContent) {
  TempRoot root;
  std::string content;
  // 7 and 256 share no factor, so the bytes run through all 256 values, zero and line ends
  // included.
  for (int i = 0; i < 20000; ++i) content += static_cast<char>(i * 7);
  WriteFile(root / "source", content);
  // Longer than the source, so that leftover bytes would show if the copy did not shorten the
  // file.
  WriteFile(root / "destination", std::string(30000, 'o'));
  EXPECT_TRUE(CopyFileContent((root / "destination").c_str(), (root / "source").c_str()));
  EXPECT_EQ(ReadFileBytes(root / "destination"), content);
  EXPECT_TRUE(CopyFileContent((root / "empty-copy").c_str(), (root / "destination").c_str()));
  EXPECT_EQ(ReadFileBytes(root / "empty-copy"), content);

  EXPECT_FALSE(CopyFileContent((root / "other").c_str(), (root / "missing").c_str()));
  // A missing source must be noticed before the destination is created, or an empty file would
  // remain.
  EXPECT_FALSE(FileExists((root / "other").c_str()));
  EXPECT_FALSE(CopyFileContent((root / "no/such/folder").c_str(), (root / "source").c_str()));

  // Copying a file onto itself, even through a link, must not empty it.
  fs::create_symlink(root / "source", root / "alias");
  EXPECT_FALSE(CopyFileContent((root / "alias").c_str(), (root / "source").c_str()));
  EXPECT_EQ(ReadFileBytes(root / "source"), content);
}

TEST(PathUtils, CreateDirectoryTree) {
  TempRoot root;
  CString error;
  // A folder that already exists counts as success.
  EXPECT_TRUE(CreateDirectoryTree(root.Path().c_str(), &error));
  EXPECT_TRUE(CreateDirectoryTree((root / "a/b/c").c_str(), &error)) << error;
  EXPECT_TRUE(DirectoryExists((root / "a/b/c").c_str()));
  EXPECT_TRUE(CreateDirectoryTree((root / "x//y/").c_str(), &error)) << error;
  EXPECT_TRUE(DirectoryExists((root / "x/y").c_str()));
  EXPECT_TRUE(error.IsEmpty());

  WriteFile(root / "a/plain", "");
  // A plain file blocks the path. The error names the component that could not be created, not the
  // whole path asked for, and carries code 183, which is B7 in hexadecimal.
  EXPECT_FALSE(CreateDirectoryTree((root / "a/plain/d/e").c_str(), &error));
  EXPECT_EQ(error, ("unable to create directory '" + (root / "a/plain") +
                    "' (Cannot create a file when that file already exists. (183/000000B7h))")
                       .c_str());
  // The error argument may be left out.
  EXPECT_FALSE(CreateDirectoryTree((root / "a/plain/d").c_str()));
}

TEST(PathUtils, EmptyDirectoryKeepsFoldersAndLinkTargets) {
  TempRoot root;
  fs::create_directories(root / "work/sub");
  WriteFile(root / "work/sub/kept", "k");
  WriteFile(root / "work/one", "1");
  WriteFile(root / "work/two", "2");
  WriteFile(root / "outside", "o");
  fs::create_symlink(root / "outside", root / "work/link");
  CString error;
  EXPECT_TRUE(EmptyDirectory((root / "work").c_str(), &error)) << error;
  // The one entry left is "sub", still with its file; the two files and the link are gone, and the
  // file the link pointed to is unharmed.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "work"), fs::directory_iterator()), 1);
  EXPECT_TRUE(FileExists((root / "work/sub/kept").c_str()));
  EXPECT_EQ(ReadFileBytes(root / "outside"), "o");
  // A folder holding nothing but subfolders is already empty in this sense, so a second run
  // succeeds.
  EXPECT_TRUE(EmptyDirectory((root / "work").c_str(), &error));

  EXPECT_FALSE(EmptyDirectory((root / "missing").c_str(), &error));
  EXPECT_EQ(error, MissingFolderError(root / "missing"));
}

TEST(PathUtils, RemoveDirectoryTreeNeverLeavesTheTree) {
  TempRoot root;
  fs::create_directories(root / "outside/folder");
  WriteFile(root / "outside/file", "precious");
  WriteFile(root / "outside/folder/inner", "precious too");
  fs::create_directories(root / "work/a/b");
  WriteFile(root / "work/a/b/f", "x");
  WriteFile(root / "work/top", "y");
  fs::create_symlink(root / "outside/file", root / "work/a/file-link");
  // Links to a file and to a folder sit at different depths; removal has to delete the links
  // themselves and not descend through them.
  fs::create_directory_symlink(root / "outside/folder", root / "work/a/b/folder-link");
  fs::create_directory_symlink(root / "outside", root / "work-link");

  CString error;
  // When the path itself is a link to a folder, the call refuses to list it, so neither the link
  // nor its target is touched.
  EXPECT_FALSE(RemoveDirectoryTree((root / "work-link").c_str(), &error));
  EXPECT_EQ(error.Left(25), "Unable to list directory ");
  EXPECT_TRUE(fs::is_symlink(root / "work-link"));

  // The trailing slash is accepted here, although DirectoryExists rejects it.
  EXPECT_TRUE(RemoveDirectoryTree((root / "work/").c_str(), &error)) << error;
  EXPECT_FALSE(fs::exists(root / "work"));
  EXPECT_EQ(ReadFileBytes(root / "outside/file"), "precious");
  EXPECT_EQ(ReadFileBytes(root / "outside/folder/inner"), "precious too");

  EXPECT_FALSE(RemoveDirectoryTree((root / "work").c_str(), &error));
  EXPECT_EQ(error, MissingFolderError(root / "work"));
}

TEST(PathUtils, RemoveDirectoryTreeRefusesTheRootFolderAndAnEmptyPath) {
  TempRoot root;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to try it inside a chroot, where a slip costs nothing";
  WriteFile(root / "keep", "x");
  std::string inside = root.Path();
  // The chroot applies to the child alone. Exit code 3 means the setup failed, 1 that a path was
  // not refused as expected, 2 that a null path was accepted or that files went missing.
  EXPECT_EXIT(
      {
        if (chroot(inside.c_str()) != 0 || chdir("/") != 0) _exit(3);
        fs::create_directories("/tmp/sub");
        for (const char* path : {"", "/", "//", "/./", "/.", "///./", "/tmp/..", "/tmp/sub/../.."}) {
          CString error;
          // The message quotes the path exactly as passed, even for forms such as "/tmp/sub/../.."
          // that reach the root only once resolved.
          std::string expected = std::string("!Error: Refusing to remove directory '") + path +
                                 "' (The parameter is incorrect. (87/00000057h))";
          // Result, text and last error must all agree; 87 is 57 in hexadecimal.
          if (RemoveDirectoryTree(path, &error) || error != expected.c_str() || GetLastError() != ERROR_INVALID_PARAMETER) {
            _exit(1);
          }
        }
        _exit(RemoveDirectoryTree(nullptr) || !FileExists("/keep") || !DirectoryExists("/tmp/sub") ? 2 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(PathUtils, RemoveDirectoryTreeStopsAtTheFirstFailure) {
  TempRoot root;
  fs::create_directories(root / "work/locked");
  WriteFile(root / "work/locked/file", "x");
  // A file that cannot be deleted: the caller may not write the folder holding it (root may write
  // anything, so the work then runs as an unprivileged user).
  chmod(root.Path().c_str(), 0755);
  // Deleting a file takes write permission on its folder, not on the file, so 0555 is enough to
  // block it.
  chmod((root / "work/locked").c_str(), 0555);
  std::string work = root / "work";
  // Giving up root cannot be reversed, so it happens in the child. Exit code 3 marks a failed user
  // change, 1 a wrong result or text.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(3);
        CString error;
        BOOL removed = RemoveDirectoryTree(work.c_str(), &error);
        std::string expected = "!Error: Unable to delete file '" + work + "/locked/file' (Access is denied. (5/00000005h))";
        _exit(!removed && error == expected.c_str() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(FileExists((root / "work/locked/file").c_str()));
  // Write permission has to come back, or the temporary tree could not be cleaned up by an
  // ordinary user.
  chmod((root / "work/locked").c_str(), 0755);
}
