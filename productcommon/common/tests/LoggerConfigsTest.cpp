/*
 * Loads the logger configuration built into each program, logs through it and checks that the line
 * reaches the expected file. The rows of kCases drive one parameterised test, which sets the
 * environment variables for the folders, loads the text into a CLogFactory, starts the appenders,
 * writes, stops them and reads the files back. The plain tests after it check details of the
 * texts, the names of log files and work folders, and the order in which configuration files are
 * looked up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "commonlibcpp/log/AppenderSkeleton.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

namespace {

struct ConfigCase {
  const char* module;
  // A function and not a string, so the text is fetched while the test runs and not during the
  // initialisation of statics.
  std::function<CString()> text;
  const char* category;      // a category the text configures
  const char* appender;      // its file appender
  // A null pointer marks a console appender, for which the test ends once the appender has been
  // found.
  const char* file;          // where that appender writes, below the test's root; "" when the program sets it
  const char* errors;        // what the reader reports
};

// The service's text comes in two forms: FALSE writes to TrovanelSvc.log and TRUE to
// TrovanelSvc-TVM.log, each with a category of its own.
const ConfigCase kCases[] = {
    {"TrovanelSvc", [] { return CTrovanelCommon::GetSvcLoggerConfig(FALSE); }, "net.brevok.Trovanel.Svc",
     "DefaultAppender", "svclog/TrovanelSvc.log", ""},
    {"TrovanelSvc", [] { return CTrovanelCommon::GetSvcLoggerConfig(TRUE); },
     "net.brevok.Trovanel.ArchiveDBConnection", "DefaultAppender", "svclog/TrovanelSvc-TVM.log", ""},
    {"TrovanelAdm", [] { return CString(CTrovanelCommon::GetLoggerConfigAdm()); }, "net.brevok.Trovanel.Adm",
     "DefaultAppender", "tmp/TrovanelAdmLogDir/TrovanelAdm.log", ""},
    {"TrovanelClientICA", [] { return CString(CTrovanelCommon::GetLoggerConfigClientICA()); },
     "net.brevok.Trovanel.TrovanelClientICA", "LOGFILE", "tmp/TrovanelClient/TrovanelClientICA.log", ""},
    {"TrovanelGatewayICA", [] { return CString(CTrovanelCommon::GetLoggerConfigGatewayICA()); },
     "net.brevok.Trovanel.TrovanelGatewayICA", "LOGFILE", "tmp/TrovanelClient/TrovanelGatewayICA.log", ""},
    {"TrovanelClientAutoDeploy", [] { return CString(CTrovanelCommon::GetLoggerConfigClientAutoDeploy()); },
     "net.brevok.Trovanel.TrovanelClientAutoDeploy", "LOGFILE", "tmp/TrovanelClient/TrovanelClientAutoDeploy.log",
     ""},
    {"TrovanelGatewayRDP", [] { return CString(CTrovanelCommon::GetLoggerConfigGatewayRDP()); },
     "net.brevok.Trovanel.TrovanelGatewayRDP", "LOGFILE", "tmp/TrovanelClient/TrovanelGatewayRDP.log", ""},
    {"TrovanelMon", [] { return CString(CTrovanelCommon::GetLoggerConfigMon()); }, "net.brevok.Trovanel.TrovanelMon",
     "DefaultAppender", "", ""},
    {"TrovanelMon", [] { return CString(CTrovanelCommon::GetLoggerConfigMon()); },
     "net.brevok.Trovanel.TrovanelMon.Statistics", "CSVStatistics", "", ""},
    {"TrovanelMonMngr", [] { return CString(CTrovanelCommon::GetLoggerConfigMonMngr()); },
     "net.brevok.Trovanel.MonitorManager", "DefaultAppender", nullptr, ""},
    {"TrovanelSendTo", [] { return CString(CTrovanelCommon::GetLoggerConfigSendTo()); },
     "net.brevok.Trovanel.TrovanelSendTo", "DefaultAppender", "", ""},
    // The per-session program's window appender lives in that program, outside the logging library.
    {"TrovanelUSR", [] { return CString(CTrovanelCommon::GetLoggerConfigUSR()); }, "net.brevok.Trovanel.Usr",
     "DefaultAppender", "",
     "Unable to add appender 'LOGBOX' in factory (Appender class 'EditWindowAppender' not supported)."},
    {"TrovanelUtil", [] { return CString(CTrovanelCommon::GetLoggerConfigUtil()); },
     "net.brevok.Trovanel.TrovanelUtil", "FileAppender", "", ""},
};

class LoggerConfigsTest : public testing::TestWithParam<ConfigCase> {};

TEST_P(LoggerConfigsTest, EachTextLoadsAndWritesWhereItSays) {
  const ConfigCase& c = GetParam();
  TempRoot root;
  // Both variables are set before the text is loaded, since the file paths in the texts refer to
  // them.
  ScopedEnv temp("TEMP", (root / "tmp").c_str());
  ScopedEnv svc("TROVANELSVCLOGDIR", (root / "svclog").c_str());
  CString text = c.text();
  ASSERT_EQ(0, text.Find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  EXPECT_EQ(-1, text.Find('\\')) << "Linux paths";

  CLogFactory factory;
  CString errors;
  // Loading must succeed exactly when the row expects no error text. In the TrovanelUSR row it
  // fails over one appender, yet the other appender is still built and the test goes on to use it.
  EXPECT_EQ(*c.errors == '\0', factory.LoadConfiguration(c.module, text, errors, FALSE)) << errors;
  EXPECT_EQ(c.errors, errors);
  CAppenderSkeleton* appender = factory.GetAppender(c.appender);
  ASSERT_NE(nullptr, appender) << c.appender;
  if (!c.file) return;  // a console appender
  std::string file = *c.file ? root / c.file : root / "set-by-program.log";
  // The path has to be in place before the appender starts, because these texts name no file for
  // it.
  if (!*c.file) appender->SetParam("File", file.c_str());
  CString startErrors;
  factory.StartAppenders(startErrors);
  // StartAppenders leaves out an appender whose AutoStart is false, such as the one of
  // TrovanelUtil, so it is started by hand here.
  if (!appender->IsAutoStart()) appender->Start(startErrors);  // as the program does
  factory.GetLogger(c.category)->Info("hello from %s", c.module);
  // This line must not turn up in the file, which shows that the configured level filters it.
  factory.GetLogger(c.category)->Debug("not at this level");
  // Stopping comes before reading, so that no line still held by an appender is missed.
  factory.StopAppenders(startErrors);
  std::string written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
    // A daily appender puts the date before the extension.
    std::string name = entry.path().filename().string(), wanted = std::filesystem::path(file).stem().string();
    // A file counts when it lies in the expected folder and its name begins with the expected
    // stem, so a date between stem and extension does no harm. The contents of all such files are
    // joined.
    if (entry.is_regular_file() && entry.path().parent_path() == std::filesystem::path(file).parent_path() &&
        name.rfind(wanted, 0) == 0) {
      written += ReadFileBytes(entry.path().string());
    }
  }
  EXPECT_NE(std::string::npos, written.find(std::string("hello from ") + c.module)) << file << ": " << written;
  EXPECT_EQ(std::string::npos, written.find("not at this level"));
}

INSTANTIATE_TEST_SUITE_P(Programs, LoggerConfigsTest, testing::ValuesIn(kCases));

// The parameterised tests are registered under the prefix Programs/, so these plain tests can use
// the same suite name beside them.
TEST(LoggerConfigsTest, SvcPatternAndOtherTexts) {
  CString svc = CTrovanelCommon::GetSvcLoggerConfig(FALSE);
  // The variable's name is still in the text as it is handed out; it is not expanded at this
  // point.
  EXPECT_NE(-1, svc.Find("<param name=File value=\"%TROVANELSVCLOGDIR%/TrovanelSvc.log\"/>"));
  EXPECT_NE(-1, svc.Find("%d [%-5p] [%t]-[%c{1}] %m%n"));
  // Unlike what the common check asks for, this text has a blank line after the XML declaration.
  EXPECT_EQ(0, CString(CTrovanelCommon::GetLoggerConfigUSR()).Find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<"));
  EXPECT_NE(-1, CString(CTrovanelCommon::GetLoggerConfigUtil()).Find("<param name=\"AutoStart\" value=\"false\"/>"));
}

TEST(LoggerConfigsTest, MonitorFileNamesAndWorkFolders) {
  TempRoot root;
  ASSERT_TRUE(RegSetHKLMTrovanelMonLogDir("/var/log/trovanel/mon"));
  // A number of 0 gives the plain name. Any other is added as eight upper-case hexadecimal digits,
  // so 0x1A2B becomes 00001A2B.
  EXPECT_EQ("/var/log/trovanel/mon/TrovanelMon.log", CTrovanelCommon::GetMonLogFileName(0));
  EXPECT_EQ("/var/log/trovanel/mon/TrovanelMon-00001A2B.log", CTrovanelCommon::GetMonLogFileName(0x1A2B));
  EXPECT_EQ("/var/log/trovanel/mon/TrovanelPort-*.log", CTrovanelCommon::GetPortLogFilesPattern());
  EXPECT_EQ("/var/log/trovanel/mon/TrovanelMon.stat.csv", CTrovanelCommon::GetMonStatFileName());
  ScopedEnv temp("TEMP", "/tmp/u1");
  EXPECT_EQ("/tmp/u1/TrovanelUSRWorkDir", CTrovanelCommon::GetUSRWorkDir());
}

TEST(LoggerConfigsTest, ConfigurationFileOfTheProfileThenTheInstallFolder) {
  TempRoot root;
  ScopedEnv profile("USERPROFILE", (root / "home").c_str());
  ASSERT_TRUE(RegSetHKLMTrovanelInstallDir((root / "install").c_str()));
  CString text;
  // Neither folder holds a file yet, so the call has to report failure.
  EXPECT_FALSE(CTrovanelCommon::ReadLoggerConfigFile("TrovanelSvc", text));
  std::filesystem::create_directories(root / "install");
  std::ofstream(root / "install/TrovanelSvc.log4cpp.xml") << "<install/>";
  // With no file in the profile, the search falls back to the install folder.
  ASSERT_TRUE(CTrovanelCommon::ReadLoggerConfigFile("TrovanelSvc", text));
  EXPECT_EQ("<install/>", text);
  std::ofstream(root / "home/TrovanelSvc.log4cpp.xml") << "<profile/>";
  // Both files exist now, and the one in the profile wins over the installed one.
  ASSERT_TRUE(CTrovanelCommon::ReadLoggerConfigFile("TrovanelSvc", text));
  EXPECT_EQ("<profile/>", text);
}

}  // namespace
