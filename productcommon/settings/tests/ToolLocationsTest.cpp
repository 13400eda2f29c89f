/*
 * Checks how the paths of outside programs are found: the PDF reader from the registry or the
 * desktop's MIME files, Ghostscript from PATH, Acrobat from its registry keys, and also a user's
 * stored environment values. The cases build registry keys, desktop entries and small executables
 * under a TempRoot, then call the lookup and compare both the path and the error text. Two cases
 * exercise the retries for an open command that is not there yet, and watch them through one
 * logger shared by the whole process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/log/Priority.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/ProgramLookup.h"
#include "productcommon/settings/ToolLocations.h"

namespace {

// A desktop of the test's own: XDG folders inside the test root, none of the machine's.
class TestDesktop {
 public:
  // The root must outlive the paths taken from it here, so declare it first in a test.
  // XDG_CURRENT_DESKTOP is unset because it can select desktop-specific mimeapps lists that rank
  // above the plain one.
  explicit TestDesktop(const TempRoot& root)
      : m_data("XDG_DATA_HOME", (root / "share").c_str()),
        m_dataDirs("XDG_DATA_DIRS", (root / "system-share").c_str()),
        m_config("XDG_CONFIG_HOME", (root / "config").c_str()),
        m_configDirs("XDG_CONFIG_DIRS", (root / "system-config").c_str()),
        m_desktop("XDG_CURRENT_DESKTOP", nullptr) {}

 private:
  ScopedEnv m_data, m_dataDirs, m_config, m_configDirs, m_desktop;
};

void WriteExecutable(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream is closed at the end of the statement, so the script is complete before
  // its mode changes. A new file has no execute permission of its own, hence the chmod.
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  chmod(path.c_str(), 0755);
}

// First half of a registration: the default value of .pdf names a class, and SetOpenCommand gives
// that class its command. A failed ASSERT here leaves only the helper; the test is marked failed
// but runs on.
void RegisterPdfClass(const char* className) {
  CRegistry pdf(HKEY_CLASSES_ROOT, ".pdf");
  ASSERT_TRUE(pdf.Open(TRUE));
  ASSERT_TRUE(pdf.SetValue("", className));
}

void SetOpenCommand(const char* className, const char* commandLine) {
  CRegistry command(HKEY_CLASSES_ROOT, FormatString("%s\\Shell\\Open\\Command", className));
  ASSERT_TRUE(command.Open(TRUE));
  ASSERT_TRUE(command.SetValue("", commandLine));
}

// The common layer's logger, bound once for the process, with a capture at Error level, emptied.
CCaptureAppender& RetryLog() {
  static CLogger logger{"net.brevok.Trovanel.Common", PRIORITY_ERROR, TRUE};
  static CCaptureAppender capture{"Capture", PRIORITY_ERROR};
  static bool bound = [] {
    logger.AddAppender(&capture);
    CCommonLogger::Bind(&logger);
    return true;
  }();
  (void)bound;
  capture.Clear();
  return capture;
}

}  // namespace

// A command that starts with a quote yields the text up to the closing quote, or to the end if
// none follows; any other yields the text up to the first blank or tab. A lone quote gives an
// empty path and still no error.
TEST(ToolLocationsTest, ProgramOfTheRegisteredOpenCommand) {
  TempRoot root;
  TestDesktop desktop(root);
  struct Case {
    const char* commandLine;
    const char* program;
  } cases[] = {{"\"C:\\Tools\\Reader.exe\" /p \"%1\"", "C:\\Tools\\Reader.exe"},
               {"\"/opt/My Reader/reader --print", "/opt/My Reader/reader --print"},
               {"\"", ""},
               {"C:\\Tools\\Reader.exe %1", "C:\\Tools\\Reader.exe"},
               {"/usr/bin/evince\t%U", "/usr/bin/evince"},
               {"/usr/bin/evince", "/usr/bin/evince"}};
  RegisterPdfClass("TrovanelTest.Document");
  for (const Case& c : cases) {
    SetOpenCommand("TrovanelTest.Document", c.commandLine);
    // The marker shows that a successful lookup leaves the error text alone.
    CString error = "untouched";
    EXPECT_EQ(c.program, GetReaderPathFromHKeyClassesRoot(error)) << c.commandLine;
    EXPECT_EQ("untouched", error);
  }
}

TEST(ToolLocationsTest, NoAssociationAndNoDesktopReader) {
  TempRoot root;
  TestDesktop desktop(root);
  CString error;
  EXPECT_EQ("", GetReaderPathFromHKeyClassesRoot(error));
  // Only the start is compared, since the part in parentheses depends on the system's error. Find
  // returning 0 means the message begins with this text.
  EXPECT_EQ(0, error.Find("[GetReaderPathFromHKeyClassesRoot] Unable to open HKCR registry key '.pdf' ("));
  CRegistry pdf(HKEY_CLASSES_ROOT, ".pdf");
  ASSERT_TRUE(pdf.Open(TRUE));
  // The key now exists without a default value, which moves the failure one step on and replaces
  // the earlier message.
  EXPECT_EQ("", GetReaderPathFromHKeyClassesRoot(error));
  EXPECT_EQ(0, error.Find("[GetReaderPathFromHKeyClassesRoot] Unable to query default value for Reader Path ("));
}

// Two entries claim application/pdf, so the choice has to come from mimeapps.list. The blank in
// the program's name checks that the quotes of the Exec line are honoured.
TEST(ToolLocationsTest, DesktopDefaultReaderFromMimeapps) {
  TempRoot root;
  TestDesktop desktop(root);
  std::string program = root / "bin/pdf reader";
  WriteExecutable(program);
  WriteExecutable(root / "bin/other");
  std::filesystem::create_directories(root / "share/applications");
  std::ofstream(root / "share/applications/test-reader.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test reader\nMimeType=application/pdf;\n"
      << "Exec=\"" << program << "\" --print %f\n";
  std::ofstream(root / "share/applications/test-other.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nMimeType=application/pdf;\nExec=" << (root / "bin/other")
      << " %U\n";
  std::filesystem::create_directories(root / "config");
  std::ofstream(root / "config/mimeapps.list") << "[Default Applications]\napplication/pdf=test-reader.desktop;\n";
  CString error = "untouched";
  EXPECT_EQ(program, GetReaderPathFromHKeyClassesRoot(error).str());
  EXPECT_EQ("untouched", error);
  // A registration in the store comes first.
  RegisterPdfClass("TrovanelTest.Document");
  SetOpenCommand("TrovanelTest.Document", "/usr/bin/registered %1");
  EXPECT_EQ("/usr/bin/registered", GetReaderPathFromHKeyClassesRoot(error));
}

TEST(ToolLocationsTest, DesktopFallsBackOnAssociationsAndTheCache) {
  TempRoot root;
  TestDesktop desktop(root);
  WriteExecutable(root / "bin/cached");
  WriteExecutable(root / "bin/added");
  // PATH holds just this folder, so the bare names in the Exec lines resolve to the scripts
  // written above and "not-installed" resolves to nothing.
  ScopedEnv path("PATH", (root / "bin").c_str());
  std::filesystem::create_directories(root / "system-share/applications");
  std::ofstream(root / "system-share/applications/cached.desktop") << "[Desktop Entry]\nExec=cached %f\n";
  std::ofstream(root / "system-share/applications/hidden.desktop") << "[Desktop Entry]\nExec=cached\nHidden=true\n";
  std::ofstream(root / "system-share/applications/gone.desktop") << "[Desktop Entry]\nExec=not-installed %f\n";
  // The order matters: the hidden entry is passed over although its program exists, the next one's
  // program cannot be found, and the third is taken.
  std::ofstream(root / "system-share/applications/mimeinfo.cache")
      << "[MIME Cache]\napplication/pdf=hidden.desktop;gone.desktop;cached.desktop;\n";
  EXPECT_EQ(root / "bin/cached", GetDesktopPdfReader().str());
  std::ofstream(root / "system-share/applications/added.desktop") << "[Desktop Entry]\nTryExec=added\nExec=added\n";
  std::filesystem::create_directories(root / "system-config");
  // The default names a program that is not installed, so the search goes on to the added
  // associations, which come before the cache that answered the first call.
  std::ofstream(root / "system-config/mimeapps.list")
      << "[Default Applications]\napplication/pdf=gone.desktop\n[Added Associations]\napplication/pdf=added.desktop;\n";
  EXPECT_EQ(root / "bin/added", GetDesktopPdfReader().str());
}

// The word is cut out after two rounds of unescaping. In the fourth case the file holds two
// backslashes and a quote: the first round leaves one backslash and the quote, the second leaves
// the quote. In the fifth the first round already makes a blank, so the word ends at /opt/My.
TEST(ToolLocationsTest, ProgramOfAnExecLine) {
  struct Case {
    const char* exec;
    const char* program;
  } cases[] = {{"evince %U", "evince"},
               {"  /usr/bin/okular\t%f", "/usr/bin/okular"},
               {"\"/opt/My Reader/reader\" --print %f", "/opt/My Reader/reader"},
               {"\"/opt/a \\\\\"b\\\\\" c\" %f", "/opt/a \"b\" c"},  // \\" in the file is a quote
               {"/opt/My\\sReader %f", "/opt/My"},                      // \s is a blank, which ends the word
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(c.program, CProgramLookup::ExecProgram(c.exec)) << c.exec;
}

// The class is registered but has no open command, so the lookup tries six times. Five failures
// are logged as retries, and the sixth ends in the error text.
TEST(ToolLocationsTest, MissingOpenCommandIsRetriedThenGivenUp) {
  TempRoot root;
  CCaptureAppender& log = RetryLog();
  RegisterPdfClass("Late.Document");
  CString error;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("", GetReaderPathFromHKeyClassesRoot(error));
  // Five waits lie between six attempts, so this bound means 480 ms for each on average. The
  // steady clock is not moved by changes of the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
  EXPECT_EQ(0, error.Find("[GetReaderPathFromHKeyClassesRoot/Late.Document\\\\Shell\\Open\\Command] maxretries 6 "
                          "reached - Unable to open HKCR registry key 'Late.Document\\\\Shell\\Open\\Command' ("))
      << error.GetString();
  std::vector<CString> texts = log.Texts();
  // Must stop the test on a mismatch, because the loop indexes five lines.
  ASSERT_EQ(5u, texts.size());
  for (UINT retry = 1; retry <= 5; ++retry) {
    CString line = FormatString(
        "  GetReaderPathFromHKeyClassesRoot/Late.Document\\\\Shell\\Open\\Command. unable to open registry key, "
        "retry %u...",
        retry);
    EXPECT_NE(-1, texts[retry - 1].Find(line)) << texts[retry - 1].GetString();
  }
}

TEST(ToolLocationsTest, OpenCommandThatAppearsDuringTheRetriesIsFound) {
  TempRoot root;
  CCaptureAppender& log = RetryLog();
  RegisterPdfClass("Late.Document");
  // Installed once the lookup has failed and waits to retry.
  std::thread installer([&log] {
    log.WaitFor("unable to open registry key, retry 1...");
    SetOpenCommand("Late.Document", "\"/opt/late/reader\" %1");
  });
  CString error = "untouched";
  CString path = GetReaderPathFromHKeyClassesRoot(error);
  // Joined before the checks, and before the root and the captured log reference go out of scope.
  installer.join();
  EXPECT_EQ("/opt/late/reader", path);
  EXPECT_EQ("untouched", error);
  // The number of retries depends on when the command lands between two attempts, so only the
  // first one is certain.
  EXPECT_GE(log.Texts().size(), 1u);
}

TEST(ToolLocationsTest, GhostscriptOnPath) {
  TempRoot root;
  WriteExecutable(root / "bin/gs");
  CString error = "untouched";
  {
    // The first folder does not exist and must be skipped for the second to be reached. The
    // Ghostscript version passed in has no part in the path found.
    ScopedEnv path("PATH", (root / "none:" + root.Path() + "/bin").c_str());
    EXPECT_EQ(root / "bin/gs", GetGhostScriptPath("GPL Ghostscript\\10.0", error).str());
    EXPECT_EQ("untouched", error);
  }
  ScopedEnv path("PATH", (root / "none").c_str());
  EXPECT_EQ("", GetGhostScriptPath("", error));
  EXPECT_EQ("[GetGhostScriptPath] Unable to find 'gs' on PATH", error);
}

// Values are read from the hive of the given SID and returned as stored, with %USERPROFILE% left
// in place. An unknown name or SID gives an empty text.
TEST(ToolLocationsTest, UserEnvironmentValueIsUnexpanded) {
  TempRoot root;
  CString sid = FormatString("S-1-22-1-%u", static_cast<unsigned>(geteuid()));  // this user's hive
  CRegistry environment(HKEY_USERS, sid + "\\Environment");
  ASSERT_TRUE(environment.Open(TRUE));
  ASSERT_TRUE(environment.SetValue("PDFDIR", "%USERPROFILE%\\PDF"));
  EXPECT_EQ("%USERPROFILE%\\PDF", GetUserEnvironmentValue(sid, "PDFDIR"));
  EXPECT_EQ("", GetUserEnvironmentValue(sid, "MISSING"));
  EXPECT_EQ("", GetUserEnvironmentValue("S-1-22-1-4000000", "PDFDIR"));
  // 999 characters and their terminator fill the 1,000-character buffer.
  CString longValue(static_cast<char>('v'), 999);
  ASSERT_TRUE(environment.SetValue("LONG", longValue));
  EXPECT_EQ(longValue, GetUserEnvironmentValue(sid, "LONG"));
}

// The first flag chooses between App Paths, whose default value is returned as it stands, and the
// InstallPath key of the given version, whose folder gets the program name appended. The second
// flag chooses the Reader over Acrobat, so it changes the key name in both modes.
TEST(ToolLocationsTest, AcrobatFromItsAppPathsOrInstallPathKey) {
  TempRoot root;
  CString error = "untouched";
  EXPECT_EQ("", GetAcrobatPath(TRUE, TRUE, "", error));
  EXPECT_THAT(error.str(), ::testing::StartsWith("[GetAcrobatPath/Auto] Unable to open HKLM registry key "
                                                 "'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"
                                                 "AcroRd32.exe' ("));
  CRegistry appPath(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Acrobat.exe");
  ASSERT_TRUE(appPath.Open(TRUE));
  error = "untouched";
  EXPECT_EQ("", GetAcrobatPath(TRUE, FALSE, "", error));
  EXPECT_THAT(error.str(), ::testing::StartsWith("[GetAcrobatPath/Auto] Unable to query default value for Reader Path ("));
  ASSERT_TRUE(appPath.SetValue("", "/opt/acrobat/bin/acrobat"));
  EXPECT_EQ("/opt/acrobat/bin/acrobat", GetAcrobatPath(TRUE, FALSE, "", error));

  CRegistry install(HKEY_LOCAL_MACHINE, "SOFTWARE\\Adobe\\Acrobat Reader\\11.0\\InstallPath");
  ASSERT_TRUE(install.Open(TRUE));
  ASSERT_TRUE(install.SetValue("", "/opt/reader"));
  error = "untouched";
  EXPECT_EQ("/opt/reader/AcroRd32.exe", GetAcrobatPath(FALSE, TRUE, "11.0", error));
  EXPECT_EQ("untouched", error);
  // The Reader's key written above must not answer for Acrobat, which has a product key of its
  // own.
  EXPECT_EQ("", GetAcrobatPath(FALSE, FALSE, "11.0", error));
  EXPECT_THAT(error.str(), ::testing::StartsWith("[GetAcrobatPath/!Auto] Unable to open HKLM registry key "
                                                 "'SOFTWARE\\Adobe\\Adobe Acrobat\\11.0\\InstallPath' ("));
}
