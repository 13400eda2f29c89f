#include "commonlibcpp/base/SystemUtils.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Registry.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

// Sets or removes variables for one test and restores them afterwards, the newest first, so that a
// variable set twice gets its first value back.
class ScopedEnvVars {
 public:
  void Set(const char* name, const char* value) { m_vars.push_back(std::make_unique<ScopedEnv>(name, value)); }
  ~ScopedEnvVars() {
    while (!m_vars.empty()) m_vars.pop_back();
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> m_vars;
};

}  // namespace

TEST(ExecuteProgram, ReturnsTheExitCodeAndRunsInTheFolder) {
  TempRoot root;
  int code = 0;
  EXPECT_TRUE(ExecuteProgram("/bin/sh -c \"exit 7\"", nullptr, TRUE, 0, &code));
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(ExecuteProgram("sh -c \"kill -9 $$\"", "", TRUE, 0, &code));
  EXPECT_EQ(code, 128 + 9);
  EXPECT_TRUE(ExecuteProgram("sh -c \"pwd > out; printf '%s|' \\\"$1\\\" > args\" x \"two words\"",
                             root.Path().c_str(), TRUE, 0, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes(root / "out"), root.Path() + "\n");
  EXPECT_EQ(ReadFileBytes(root / "args"), "two words|");

  EXPECT_FALSE(ExecuteProgram("/no/such/program", nullptr, TRUE, 0, &code));
  EXPECT_FALSE(ExecuteProgram("/bin/true", (root / "missing").c_str(), TRUE, 0, &code));

  // The program runs while the file is there (at most the hang bound): a wait for it would last that long.
  std::ofstream(root / "held").close();
  auto started = std::chrono::steady_clock::now();
  code = 42;
  EXPECT_TRUE(ExecuteProgram("sh -c \"i=0; while [ -e held ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i+1)); done\"",
                             root.Path().c_str(), FALSE, 0, &code));
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHangBound);
  EXPECT_EQ(code, 42);
  std::filesystem::remove(root / "held");
}

TEST(ExecuteProgram, FindsRunningPrograms) {
  EXPECT_TRUE(IsProcessRunning(GetModulePath()));
  EXPECT_FALSE(IsProcessRunning("/no/such/program"));
}

TEST(Environment, ExpandEnvVars) {
  ScopedEnvVars env;
  env.Set("TEMP", "/Tmp/Dir");
  env.Set("NOTSET", nullptr);
  struct Case {
    const char* text;
    BOOL matchCase;
    const char* expected;
  } cases[] = {
      {"%TEMP%/x", TRUE, "/TMP/DIR/x"},
      {"%temp%/x", TRUE, "/tmp/dir/x"},
      {"%Temp%/x", TRUE, "/Tmp/Dir/x"},
      {"%temp%/x", FALSE, "/Tmp/Dir/x"},
      {"a%TEMP%b%TEMP%c", FALSE, "a/Tmp/Dirb/Tmp/Dirc"},
      {"no token", TRUE, "no token"},
      {"100% done", TRUE, "100% done"},
      {"%NOTSET%/%TEMP%", FALSE, "%NOTSET%/%TEMP%"},
      {"%TEMP%/%NOTSET%/%TEMP%", FALSE, "/Tmp/Dir/%NOTSET%/%TEMP%"},
      {"%%", FALSE, "%%"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandEnvVars(c.text, c.matchCase), c.expected) << c.text;

  CString value;
  int start = -1, length = -1;
  EXPECT_TRUE(FindEnvVarToken("ab%TEMP%cd", value, start, length));
  EXPECT_EQ(value, "/Tmp/Dir");
  EXPECT_EQ(start, 2);
  EXPECT_EQ(length, 6);
  EXPECT_FALSE(FindEnvVarToken("x%NOTSET%", value, start, length));
  EXPECT_EQ(value, "");
  EXPECT_EQ(start, 1);
  EXPECT_FALSE(FindEnvVarToken("one % only", value, start, length));

  std::string longValue(20000, 'v');
  env.Set("LONGVALUE", longValue.c_str());
  EXPECT_EQ(GetEnvVar("LONGVALUE").GetLength(), 20000);
  EXPECT_EQ(ExpandEnvVars("%LONGVALUE%", FALSE).GetLength(), 16383);
}

TEST(Environment, WindowsVariablesMapToLinuxValues) {
  TempRoot root;
  ScopedEnvVars env;
  for (const char* name :
       {"TEMP", "TMP", "USERPROFILE", "APPDATA", "XDG_CONFIG_HOME", "ProgramFiles", "COMPUTERNAME"}) {
    env.Set(name, nullptr);
  }
  env.Set("TMPDIR", "/var/tmp");
  EXPECT_EQ(GetEnvVar("TEMP"), "/var/tmp");
  EXPECT_EQ(GetEnvVar("USERPROFILE"), root / "home");
  EXPECT_EQ(GetEnvVar("APPDATA"), root / "home/.config");
  env.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(ExpandEnvVars("%APPDATA%/Brevok", FALSE), "/cfg/Brevok");
  EXPECT_FALSE(GetEnvVar("ProgramFiles").IsEmpty());
  // Linux sets no COMPUTERNAME: the host's name stands in, a value set wins.
  EXPECT_EQ(GetLocalComputerName(), GetEnvVar("COMPUTERNAME"));
  EXPECT_FALSE(GetEnvVar("COMPUTERNAME").IsEmpty());
  EXPECT_EQ(ExpandEnvVars("%COMPUTERNAME%", FALSE), GetLocalComputerName());
  env.Set("COMPUTERNAME", "SESSIONHOST");
  EXPECT_EQ(GetEnvVar("ComputerName"), "SESSIONHOST");
  env.Set("TMPDIR", nullptr);
  EXPECT_EQ(GetEnvVar("TMP"), "/tmp");

  EXPECT_TRUE(SetEnvVar("TROVANEL_TEST_VAR", "value"));
  EXPECT_EQ(GetEnvVar("trovanel_test_var"), "value");
  EXPECT_TRUE(SetEnvVar("TROVANEL_TEST_VAR", nullptr));
  EXPECT_EQ(GetEnvVar("TROVANEL_TEST_VAR"), "");
  EXPECT_FALSE(SetEnvVar("A=B", "x"));
}

TEST(TimeStamps, Formats) {
  SYSTEMTIME t{2024, 5, 2, 7, 8, 9, 10, 42};
  EXPECT_EQ(GetTimeStampString(TRUE, TRUE, &t), "2024-05-07_08-09-10.042");
  EXPECT_EQ(GetTimeStampString(FALSE, FALSE, &t), "20240507080910");
  EXPECT_EQ(GetTimeStampString(TRUE, FALSE, &t), "2024-05-07_08-09-10");
  EXPECT_EQ(GetTimeStampString(FALSE, TRUE, &t), "20240507080910042");
  EXPECT_EQ(GetDateStampString(TRUE, &t), "2024-05-07");
  EXPECT_EQ(GetDateStampString(FALSE, &t), "20240507");
  EXPECT_EQ(FormatTimeStamp(&t, FALSE), "2024/05/07 08:09:10");
  EXPECT_EQ(FormatTimeStamp(&t, TRUE), "2024/05/07 08:09:10.042");
  EXPECT_TRUE(std::regex_match(FormatTimeStamp(nullptr, TRUE).str(),
                               std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3})")));
}

TEST(SystemInformation, KernelReleaseInTheVersionTexts) {
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  unsigned major = 0, minor = 0;
  std::sscanf(names.release, "%u.%u", &major, &minor);
  EXPECT_EQ(GetOSMajorVersion(), major);
  EXPECT_EQ(GetOSMinorVersion(), minor);
  EXPECT_FALSE(IsRunningOnWow64());
  CString name = GetLocalComputerName();
  EXPECT_FALSE(name.IsEmpty());
  EXPECT_EQ(CString(name).MakeUpper(), name);
  EXPECT_EQ(name.Find('.'), -1);

  OSVERSIONINFOEX wrongSize{};
  EXPECT_FALSE(GetOSVersionInfo(wrongSize));

  std::string text = GetSystemInfoText().str();
  std::string version = FormatString("Version      : %u.%u (Build ", major, minor).str();
  EXPECT_EQ(text.rfind("-- Compilation: 64Bits/Unicode\n-- OS Version and revision:\n" + version, 0), 0u) << text;
  EXPECT_NE(text.find(std::string("Linux ") + names.release + ")\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n-- System infos:\nNum processors         : "), std::string::npos);
  EXPECT_NE(text.find("\n-- Native system infos:\n"), std::string::npos);
  EXPECT_NE(text.find("Processor architecture : x64 (AMD or Intel)\nProcessor type         : AMD_X8664\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("\nRunning on Wow64 system: No\n")) << text;
}

TEST(Accounts, SidTextsOfLocalAccounts) {
  CString sid = "unchanged";
  EXPECT_TRUE(GetAccountSidString("nobody", sid));
  EXPECT_EQ(sid, "S-1-22-1-65534");
  EXPECT_TRUE(GetAccountSidString("root", sid));
  EXPECT_EQ(sid, "S-1-5-18");
  sid = "unchanged";
  EXPECT_FALSE(GetAccountSidString("no-such-account-here", sid));
  EXPECT_EQ(sid, "unchanged");

  CString name, domain;
  ASSERT_TRUE(LookupAccountBySidString("S-1-22-1-65534", name, domain));
  EXPECT_EQ(name, "nobody");
  EXPECT_EQ(domain, GetLocalComputerName());
  EXPECT_FALSE(LookupAccountBySidString("S-1-x", name, domain));
  EXPECT_FALSE(LookupAccountBySidString("S-1-22-1-4000000000", name, domain));
}

TEST(Environment, UserVariablesAndDomainInTheRegistry) {
  TempRoot root;
  ScopedEnvVars env;
  env.Set("USERDOMAIN", nullptr);
  EXPECT_EQ(GetUserDomain(), "");
  {
    CRegistry winlogon(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
    ASSERT_TRUE(winlogon.Open(TRUE));
    ASSERT_TRUE(winlogon.SetValue("CachePrimaryDomain", "BREVOK"));
  }
  EXPECT_EQ(GetUserDomain(), "BREVOK");
  env.Set("USERDOMAIN", "OFFICE");
  EXPECT_EQ(GetUserDomain(), "OFFICE");

  ASSERT_TRUE(SetUserEnvVar("TROVANELWORKDIR", "/srv/work"));
  CRegistry environment(HKEY_CURRENT_USER, "Environment", nullptr, KEY_READ);
  ASSERT_TRUE(environment.Open(FALSE));
  CString value;
  DWORD type = 0, size = 0;
  EXPECT_TRUE(environment.QueryValue("TROVANELWORKDIR", value));
  EXPECT_EQ(value, "/srv/work");
  EXPECT_TRUE(environment.QueryValue("TROVANELWORKDIR", &type, nullptr, &size));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}
