// The context's naming helpers and callbacks, the client logging configuration and the reader path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "client/agent/ClientCommon.h"
#include "client/agent/ClientContext.h"
#include "client/agent/ClientSettings.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

TEST(ClientContextTest, NamesAndDefaultCallbacks) {
  TempRoot root;
  ScopedEnv runtime("XDG_RUNTIME_DIR", root.Path().c_str());
  // TEMP points elsewhere on purpose: the expected paths below lie under XDG_RUNTIME_DIR, which
  // shows that it takes precedence.
  ScopedEnv temp("TEMP", "/tmp"), tmp("TMP", nullptr);
  // The user's own folder, never the machine's shared TEMP.
  EXPECT_EQ(GetClientWorkDir(), (root / "TrovanelClient").c_str());
  EXPECT_EQ(GetGatewayWorkDir(), (root / "TrovanelGateway").c_str());
  // TRUE gives a pattern with '*' in place of the time stamp, fit for finding the logs of other
  // runs; FALSE gives the name for one run. A stamp has 17 characters, so the real name is 17 - 1
  // = 16 longer.
  EXPECT_EQ(GetClientLogFileName("ICA", TRUE), (root / "TrovanelClient/TrovanelClient.*.ICA.log").c_str());
  CString name = GetClientLogFileName("delvane.ICA", FALSE);
  EXPECT_EQ(name.GetLength(), GetClientLogFileName("delvane.ICA", TRUE).GetLength() + 16);
  EXPECT_EQ(GetProfileIntDefault("Trovanel", "DefaultPrint", 2), 2);
  char buffer[4];
  // The result is 0 although the buffer is filled: it does not count the default's characters. The
  // default is cut to the buffer, 3 characters and the NUL out of 4 bytes.
  EXPECT_EQ(GetProfileStringDefault("Trovanel", "AnotherReader", "abcdef", buffer, sizeof(buffer)), 0);
  EXPECT_STREQ(buffer, "abc");
  CClientContext context;
  EXPECT_TRUE(context.PublishWorkDir());
  struct stat st{};
  ASSERT_EQ(stat((root / "TrovanelClient").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask takes in the setuid, setgid and sticky bits too, so the folder must have exactly the
  // owner's rights and nothing more.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_STREQ(getenv("TROVANELWORKDIR"), (root / "TrovanelClient").c_str());
  // Host paths and logging configurations written with %TEMP% reach the same folder.
  EXPECT_EQ(ExpandEnvVars("%TEMP%\\TrovanelClient\\a.pdf", FALSE), root.Path() + "\\TrovanelClient\\a.pdf");
  // TMP was unset at the start. Publishing the work folder also points TEMP and TMP at its parent,
  // which is why the expansion above gives the new root and not /tmp.
  EXPECT_STREQ(getenv("TMP"), root.Path().c_str());
}

// The switch is a value of the user's registry that ReadStartSettings takes and sets back to 0.
// Three contexts stand for three runs: the first sees the machine value alone, the second uses up
// the user's value, and the third finds it cleared.
TEST(ClientContextTest, DebugSwitchHoldsForOneRun) {
  TempRoot root;
  ASSERT_TRUE(RegSetHKLMTrovanelClientDebugMode(1));
  CClientContext first;
  first.ReadStartSettings();
  EXPECT_FALSE(first.IsDebug()) << "a machine value switches nothing on";
  ASSERT_TRUE(RegSetHKCUTrovanelClientDebugMode(1));
  CClientContext second;
  second.ReadStartSettings();
  EXPECT_TRUE(second.IsDebug());
  EXPECT_EQ(RegGetHKCUTrovanelClientDebugMode(), 0);
  CClientContext third;
  third.ReadStartSettings();
  EXPECT_FALSE(third.IsDebug());
}

TEST(ClientContextTest, SystemLanguageOfTheEnvironment) {
  // LC_ALL overrides the other locale variables, so the language of the machine running the test
  // has no influence. The results are Windows primary language ids: 12 is French, 9 is English,
  // which the C locale also gets.
  ScopedEnv all("LC_ALL", "fr_FR.UTF-8");
  CClientContext context;
  context.ReadStartSettings();
  EXPECT_EQ(context.GetLanguage(), 12);
  ScopedEnv other("LC_ALL", "C");
  // Reading the settings again on the same context replaces the language found before.
  context.ReadStartSettings();
  EXPECT_EQ(context.GetLanguage(), 9);
}

TEST(ClientContextTest, BuiltInLoggingConfigurationWritesTheRunLog) {
  TempRoot root;
  ScopedEnv runtime("XDG_RUNTIME_DIR", root.Path().c_str());
  ScopedEnv temp("TEMP", nullptr), tmp("TMP", nullptr);
  // Neither the home folder nor the search path has a configuration file, so the logging falls
  // back to the one built in.
  ScopedEnv profile("USERPROFILE", (root / "home").c_str());
  ScopedEnv search("LOG4CPP_CONFIG_PATH", (root / "none").c_str());
  CClientContext context;
  // This must come before ConfigureLogging: TEMP is unset here, and the log's path is written with
  // %TEMP%, which publishing the folder sets.
  context.PublishWorkDir();
  CString errors;
  EXPECT_TRUE(context.ConfigureLogging("agenttest", "test", errors)) << errors.GetString();
  ASSERT_NE(context.GetLogger(), nullptr);
  CString file = context.GetLogFileName();
  // The 16 characters are "/TrovanelClient."; what follows differs from run to run.
  EXPECT_EQ(file.Left(GetClientWorkDir().GetLength() + 16), GetClientWorkDir() + "/TrovanelClient.");
  context.GetLogger()->Info("engine line");
  context.GetLogger()->Debug("hidden line");
  // Even an error from this logger stays out of the run log, so the registry code's messages do
  // not mix with the engine's.
  CLogFactory::Instance().GetLogger("net.brevok.common.registry")->Error("registry line");
  CString stopErrors;
  // Stopping the appenders brings lines still held in memory to the file; an Info line might
  // otherwise be missing when it is read below.
  CLogFactory::Instance().StopAppenders(stopErrors);
  std::ifstream in(file.GetString());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find(" [INFO ] engine line "), std::string::npos) << content;
  EXPECT_EQ(content.find("hidden line"), std::string::npos);
  EXPECT_EQ(content.find("registry line"), std::string::npos);
}

TEST(ClientContextTest, ReaderPaths) {
  TempRoot root;
  CString path, error;
  // An unknown id fails, yet path is still filled, with a text meant for display. Callers must go
  // by the result before they use path as a program.
  EXPECT_FALSE(CClientCommon::GetReaderPath(9, 42, path, error));
  EXPECT_EQ(error, "Unrecognized reader '42'");
  EXPECT_EQ(path, "[Reader not defined 42]");

  // Id 99 stands for the reader named in the settings. With no value set the call still succeeds
  // and gives an empty path, so success alone does not mean that there is a program to start.
  EXPECT_TRUE(CClientCommon::GetReaderPath(9, 99, path, error));
  EXPECT_EQ(path, "");
  ASSERT_TRUE(RegSetHKCUTrovanelClientSpecificReader("/usr/bin/user-reader"));
  EXPECT_TRUE(CClientCommon::GetReaderPath(9, 99, path, error));
  EXPECT_EQ(path, "/usr/bin/user-reader");
  // What counts is that the machine value exists, not that it holds something: an empty one still
  // hides the user's reader.
  ASSERT_TRUE(RegSetHKLMTrovanelClientSpecificReader(""));
  EXPECT_TRUE(CClientCommon::GetReaderPath(9, 99, path, error));
  EXPECT_EQ(path, "") << "an empty machine value wins";

  // Id 89 follows the registered handler of .pdf files, and without one it also succeeds with an
  // empty path.
  EXPECT_TRUE(CClientCommon::GetReaderPath(9, 89, path, error));
  EXPECT_EQ(path, "");
  // The lookup takes two steps: the default value of .pdf names a class, here PdfFile, and that
  // class's open command names the program. The quotes keep the blank in the folder name, and the
  // "%1" argument is dropped.
  CRegistry pdf(HKEY_CLASSES_ROOT, ".pdf", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(pdf.Open(TRUE));
  ASSERT_TRUE(pdf.SetValue("", "PdfFile"));
  CRegistry command(HKEY_CLASSES_ROOT, "PdfFile\\Shell\\Open\\Command", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(command.Open(TRUE));
  ASSERT_TRUE(command.SetValue("", "\"/opt/pdf reader/bin/reader\" \"%1\""));
  EXPECT_TRUE(CClientCommon::GetReaderPath(9, 89, path, error));
  EXPECT_EQ(path, "/opt/pdf reader/bin/reader");
}
