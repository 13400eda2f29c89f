#include "service/mobile/ConverterProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "service/mobile/ConverterFolder.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A confined converter (the tests run as root) is nobody, sees only its own loopback and none of the
// service's variables, and works in a folder of its own with its copy of the source. What it leaves is
// taken back only when it is a plain file of its own: a link it made to a file of the service's is not
// followed, and the folder goes at the end.
TEST(ConverterProcessTest, AConfinedConverterIsNobodyWithoutNetworkAndItsLinksAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "the converter's account is taken by root only";
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("converter-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  std::ofstream(root / "in.txt") << "the source\n";
  std::ofstream(root / "secret") << "the service's own\n";
  setenv("TROVANEL_ROOT", root.c_str(), 1);
  CString path, error;
  {
    CConverterFolder work;
    ASSERT_TRUE(work.Create((root / "in.txt").c_str(), error)) << error.GetString();
    ASSERT_TRUE(work.HandOver(error)) << error.GetString();
    path = work.GetPath();
    const std::string script = "{ id -u; tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' '; echo \"$HOME\"; "
                               "echo \"${TROVANEL_ROOT:-none}\"; cat in.txt; } > out.txt; ln -s " +
                               (root / "secret").string() + " link.pdf";
    DWORD exitCode = 99;
    ASSERT_TRUE(RunConverterProcess({"sh", "-c", script.c_str()}, path, 60, TRUE, exitCode, error))
        << error.GetString();
    EXPECT_EQ(exitCode, 0u);
    ASSERT_TRUE(work.TakeBack("out.txt", (root / "out.txt").c_str()));
    EXPECT_EQ(ReadAll(root / "out.txt"), "65534\nlo\n" + std::string(path.GetString()) + "\nnone\nthe source\n");
    EXPECT_FALSE(work.TakeBack("link.pdf", (root / "taken.pdf").c_str()));
    EXPECT_FALSE(std::filesystem::exists(root / "taken.pdf"));
    EXPECT_FALSE(work.TakeBack("missing.pdf", (root / "taken.pdf").c_str()));
  }
  EXPECT_FALSE(std::filesystem::exists(path.GetString()));
  unsetenv("TROVANEL_ROOT");
  std::filesystem::remove_all(root);
}

// A program that does not exist is a start failure with its text, not a run.
TEST(ConverterProcessTest, AProgramThatCannotStartIsAnError) {
  DWORD exitCode = 0;
  CString error;
  EXPECT_FALSE(RunConverterProcess({"/nonexistent/converter"}, "/", 60, TRUE, exitCode, error));
  EXPECT_NE(error.Find("(2/"), -1) << error.GetString();
}

}  // namespace
