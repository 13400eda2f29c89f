/*
 * Tests how CLogFactory finds log configuration texts and turns them into loggers and appenders.
 * LoadConfiguration is driven through a file search over temporary folders, while
 * LoadXmlConfiguration gets its built-in and file texts directly. Results are read back through
 * FindLogger, through the appenders Recorder and Counter, and from files on disk. Many tests share
 * CLogFactory::Instance(), whose loggers outlive a test, so category names must not be reused
 * between them. The two reload tests work on a private factory, so their counts depend on nothing
 * loaded elsewhere.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commonlibcpp/log/LogConfiguration.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace fs = std::filesystem;

namespace {

// Points the configuration search at a program file inside the test's root.
class ScopedProgram {
 public:
  explicit ScopedProgram(const std::string& path) { SetLogProgramFile(path.c_str()); }
  // The program file is process-wide state. Without this call a path inside a temporary root would
  // stay set for the tests that follow.
  ~ScopedProgram() { SetLogProgramFile(nullptr); }
};

// Records the messages of the events it is given.
class Recorder : public CAppenderSkeleton {
 public:
  explicit Recorder(const char* name) : CAppenderSkeleton(name, PRIORITY_ALL) {}
  BOOL DoAppend(const CLoggingEvent& event) override {
    messages.push_back(event.m_message.str());
    return TRUE;
  }
  std::vector<std::string> messages;
};

// Owned by the factory, so that it lives as long as the loggers that point at it.
Recorder& SharedRecorder(const char* name) {
  // The name must not be listed yet: AddAppender answers a duplicate name with the appender
  // already listed, and the recorder returned here would then get no events.
  auto* recorder = new Recorder(name);
  recorder->SetOwnedByFactory(TRUE);
  CLogFactory::Instance().AddAppender(recorder, TRUE);
  return *recorder;
}

// Binary mode keeps line ends as given. The stream is a temporary, so the file is flushed and
// closed before the function returns.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

const char kBuiltIn[] = "<logger:configuration><root/></logger:configuration>";

// Must use FindLogger: GetLogger creates a logger for an unknown category, which would make the
// check true by itself.
bool Listed(const std::string& name) { return CLogFactory::Instance().FindLogger(name.c_str()) != nullptr; }

// One arrangement of files and the folder expected to win. The name also goes into the category
// names, so it has to be unique, or loggers left in the shared factory by another case would
// satisfy the checks.
struct SearchCase {
  const char* name;
  bool configPath;                  // LOG4CPP_CONFIG_PATH set
  std::vector<const char*> files;   // folders holding a configuration file: config, program, profile, registry
  const char* found;                // the folder whose file applies, or "" for none
};

class ConfigurationSearch : public testing::TestWithParam<SearchCase> {};

// Each file names a category after its folder, so the categories listed afterwards show which file
// was applied. For ProfileBeforeProgram all four folders hold a file, yet only the profile
// category may appear beside the built-in one.
TEST_P(ConfigurationSearch, FirstReadableFileAppliesOverTheBuiltInText) {
  const SearchCase& c = GetParam();
  TempRoot root;
  const std::string folders[][2] = {
      {"config", root / "cfg"}, {"program", root / "bin"}, {"profile", root / "home"}, {"registry", root / "reg"}};
  ScopedProgram program(root / "bin/testprog");
  ScopedEnv configPath("LOG4CPP_CONFIG_PATH", c.configPath ? (root / "cfg").c_str() : nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\com\\Log4Cpp", &key));
  std::string registryFolder = root / "reg";
  // REG_SZ data includes the terminating null, hence the size plus one.
  RegSetValueEx(key, "LogConfigPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(registryFolder.c_str()),
                static_cast<DWORD>(registryFolder.size() + 1));
  RegCloseKey(key);
  for (const auto& folder : folders) {
    for (const char* place : c.files) {
      if (folder[0] != place) continue;
      std::string category = std::string("search.") + c.name + "." + place;
      WriteFile(folder[1] + "/testprog.log4cpp.xml",
                "<c><root/><category name=\"" + category + "\"/></c>");
    }
  }
  std::string builtIn = std::string("<c><root/><category name=\"search.") + c.name + ".builtin\"/></c>";
  CString errors;
  EXPECT_TRUE(CLogFactory::Instance().LoadConfiguration("testprog", builtIn.c_str(), errors, TRUE))
      << errors.GetString();
  EXPECT_TRUE(Listed(std::string("search.") + c.name + ".builtin"));
  for (const auto& folder : folders) {
    std::string category = std::string("search.") + c.name + "." + folder[0];
    // Checks both directions: the winning folder's category must be listed and the others must
    // not. NoneFound matches no folder, so all four must be absent.
    EXPECT_EQ(Listed(category), folder[0] == c.found) << category;
  }
}

// The variable changes the order as well as adding a folder. With it set, program is taken before
// profile; with it unset, profile is taken before program. The registry folder is used when the
// others hold no file.
INSTANTIATE_TEST_SUITE_P(
    Order, ConfigurationSearch,
    testing::Values(SearchCase{"ConfigPathFirst", true, {"config", "program", "profile", "registry"}, "config"},
                    SearchCase{"ThenProgramBeforeProfile", true, {"program", "profile", "registry"}, "program"},
                    SearchCase{"ProfileBeforeProgram", false, {"config", "program", "profile", "registry"}, "profile"},
                    SearchCase{"ThenProgram", false, {"program", "registry"}, "program"},
                    SearchCase{"RegistryLast", false, {"registry"}, "registry"},
                    SearchCase{"NoneFound", true, {}, ""}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// The entry in cfg fails to read and the search moves on; the file in bin reads as empty and the
// search stops there. The valid file in home never gets its turn.
TEST(ConfigurationSearch, UnreadableFileIsSkippedEmptyFileEndsTheSearch) {
  TempRoot root;
  ScopedProgram program(root / "bin/testprog");
  ScopedEnv configPath("LOG4CPP_CONFIG_PATH", (root / "cfg").c_str());
  fs::create_directories(root / "cfg/testprog.log4cpp.xml");  // a folder of that name cannot be read
  WriteFile(root / "bin/testprog.log4cpp.xml", "");
  WriteFile(root / "home/testprog.log4cpp.xml", "<c><root/><category name=\"search.empty.profile\"/></c>");
  CString errors;
  EXPECT_TRUE(CLogFactory::Instance().LoadConfiguration("testprog", kBuiltIn, errors, TRUE));
  EXPECT_FALSE(Listed("search.empty.profile"));

  // an explicit file is read first; when it is missing its name is searched for
  WriteFile(root / "explicit/client.log4cpp.xml", "<c><root/><category name=\"search.explicit.file\"/></c>");
  WriteFile(root / "home/client.log4cpp.xml", "<c><root/><category name=\"search.explicit.profile\"/></c>");
  EXPECT_TRUE(CLogFactory::Instance().LoadConfiguration("client", kBuiltIn, errors, TRUE,
                                                        (root / "explicit/client.log4cpp.xml").c_str()));
  EXPECT_TRUE(Listed("search.explicit.file"));
  EXPECT_FALSE(Listed("search.explicit.profile"));
  // FALSE turns the search off. The missing explicit file is no error, and the built-in text is
  // applied alone although home holds a matching file.
  EXPECT_TRUE(CLogFactory::Instance().LoadConfiguration("client", kBuiltIn, errors, FALSE,
                                                        (root / "missing/client.log4cpp.xml").c_str()));
  EXPECT_FALSE(Listed("search.explicit.profile"));
  EXPECT_TRUE(CLogFactory::Instance().LoadConfiguration("client", kBuiltIn, errors, TRUE,
                                                        (root / "missing/client.log4cpp.xml").c_str()));
  EXPECT_TRUE(Listed("search.explicit.profile"));
}

// The text mixes good and faulty entries: the load applies what it can, gathers the faults and
// returns FALSE. RecAttach has no appender element here; references to it resolve to the recorder
// already listed in the factory.
TEST(LoadXmlConfiguration, AttachesByAdditivityAndReportsEveryFailure) {
  CLogFactory& factory = CLogFactory::Instance();
  Recorder& recorder = SharedRecorder("RecAttach");
  CLogger* early = factory.GetLogger("attach.early");
  const char* file =
      "<logger:configuration>\r\n"
      "  <appender name=\"Bad\" class=\"NoSuchAppender\"/>\r\n"
      "  <appender name=\"Odd\" class=\"FileAppender\"><param name=\"Bogus\" value=\"1\"/>"
      "<layout class=\"NoLayoutClass\"/></appender>\r\n"
      "  <appender name=\"Lay\" class=\"NullAppender\"/>\r\n"
      "  <appender name=\"Pat\" class=\"ConsoleAppender\"><param name=\"Active\" value=\"false\"/>"
      "<layout class=\"PatternLayout\"><param name=\"Nope\" value=\"x\"/></layout></appender>\r\n"
      "  <category name=\"attach.a\"><priority value=\"all\"/><appender-ref ref=\"RecAttach\"/></category>\r\n"
      "  <category name=\"attach.a.b\"><appender-ref ref=\"RecAttach\"/><appender-ref ref=\"Missing\"/>"
      "<appender-ref ref=\"Bad\"/></category>\r\n"
      "  <category name=\"attach.a.c\" additivity=\"false\"><appender-ref ref=\"RecAttach\"/></category>\r\n"
      "  <category name=\"attach.a.d\"><appender-ref ref=\"Odd\"/><appender-ref ref=\"Lay\"/>"
      "<appender-ref ref=\"Pat\"/></category>\r\n"
      "  <category name=\"attach.early\"><priority value=\"debug\"/><appender-ref ref=\"RecAttach\"/></category>\r\n"
      "  <root/>\r\n"
      "</logger:configuration>\r\n";
  CString errors;
  EXPECT_FALSE(factory.LoadXmlConfiguration("attach", kBuiltIn, errors, file));
  // Faults come in the order in which categories refer to appenders, not in the order of the
  // appender elements. Bad is declared first, but attach.a.b names Missing before it, so Missing
  // is reported first.
  EXPECT_EQ(errors,
            "Unable to find 'Missing' appender configuration\n"
            "Unable to add appender 'Bad' in factory (Appender class 'NoSuchAppender' not supported).\n"
            "Unrecognized param 'Bogus' for appender [class:FileAppender]:Odd.\n"
            "Unable to add layout 'NoLayoutClass' for appender 'Odd' in factory (Layout class 'NoLayoutClass' not "
            "supported).\n"
            "Unable to add appender 'Lay' in factory (Appender class 'NullAppender' not supported).\n"
            "Unrecognized param 'Nope' for layout 'PatternLayout'.");

  CLogger* ab = factory.FindLogger("attach.a.b");
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab->GetLevel(), PRIORITY_INFO) << "the level is never inherited";
  // attach.a.b is additive, so RecAttach is reached through its own reference and again through
  // attach.a. With additivity off, attach.a.c records its message once.
  ab->Info("twice");
  ab->Debug("not admitted");
  factory.FindLogger("attach.a.c")->Info("once");
  CLogger* ad = factory.FindLogger("attach.a.d");
  // The two are Pat, whose unknown layout parameter is merely reported, and RecAttach coming from
  // attach.a. Lay is absent because its class could not be created.
  ASSERT_EQ(ad->GetAppenderCount(), 2) << "Odd lost its layout and stays out";
  EXPECT_STREQ(ad->GetAppenderName(0), "Pat");
  EXPECT_EQ(early, factory.FindLogger("attach.early"));
  EXPECT_EQ(early->GetLevel(), PRIORITY_INFO) << "a logger fetched before keeps its level";
  early->Info("early");
  EXPECT_EQ(recorder.messages, (std::vector<std::string>{"twice", "twice", "once", "early"}));
}

// XMLStream1 in the messages is the built-in text and XMLStream2 the file text. The errors
// variable is reused, so the exact comparisons also require a load to replace the previous text
// instead of adding to it.
TEST(LoadXmlConfiguration, TextsThatCannotBeRead) {
  CLogFactory& factory = CLogFactory::Instance();
  CString errors;
  EXPECT_FALSE(factory.LoadXmlConfiguration("bad", "<c>", errors, "<c><root/><category name=\"unread.file\"/></c>"));
  EXPECT_EQ(errors, "unable to load configuration [XMLStream1] (Load XML file stream:c must be closed with </c>)");
  EXPECT_FALSE(Listed("unread.file"));

  // The replace attribute drops what the built-in text defined, then the missing root fails the
  // load, so neither text's category reaches the factory.
  EXPECT_FALSE(factory.LoadXmlConfiguration(
      "bad", "<c><root/><category name=\"unread.builtin\"/></c>", errors,
      "<c replace=\"true\"><category name=\"unread.second\"/></c>"));
  EXPECT_EQ(errors, "unable to load configuration [XMLStream2] (unable to find root configuration in XML stream)");
  EXPECT_FALSE(Listed("unread.builtin")) << "the replace happened before the root was missed";
  EXPECT_FALSE(Listed("unread.second"));

  EXPECT_TRUE(factory.LoadXmlConfiguration("bad", "<c><root/><category name=\"unread.kept\"/></c>", errors,
                                           "<c active=\"false\"><category name=\"unread.inactive\"/></c>"));
  EXPECT_TRUE(Listed("unread.kept"));
  EXPECT_FALSE(Listed("unread.inactive"));
}

// A trailing blank after 1 would pass a numeric comparison and 11 would pass a prefix comparison;
// neither may produce a dump.
TEST(LoadXmlConfiguration, DumpOnlyForExactlyOne) {
  TempRoot root;
  ScopedEnv temp("TMPDIR", root.Path().c_str());
  CString errors;
  for (const char* value : {"1 ", "11", "0"}) {
    ScopedEnv dump("LOG4CPP_DUMP_CONFIG", value);
    EXPECT_TRUE(CLogFactory::Instance().LoadXmlConfiguration("nodump", kBuiltIn, errors, ""));
  }
  EXPECT_FALSE(fs::exists(root / "Log4CppConfigDump_nodump.log"));

  // a link planted under the dump's name is not followed
  ScopedEnv dump("LOG4CPP_DUMP_CONFIG", "1");
  WriteFile(root / "victim", "keep");
  fs::create_symlink(root / "victim", root / "Log4CppConfigDump_linked.log");
  EXPECT_TRUE(CLogFactory::Instance().LoadXmlConfiguration("linked", kBuiltIn, errors, ""));
  EXPECT_EQ(ReadFileBytes(root / "victim"), "keep");
}

std::vector<std::string> Lines(const std::string& path) {
  // Splitting at line feeds leaves the carriage return at the end of each line, where the rolling
  // test's pattern expects it.
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LoadXmlConfiguration, RollingFileConfigurationAppliedByAProgram) {
  TempRoot root;
  ScopedEnv temp("TMPDIR", root.Path().c_str());
  ScopedEnv name("ROLLTEST_NAME", "svc");
  ScopedEnv dump("LOG4CPP_DUMP_CONFIG", "1");
  const char* configuration =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
      "<logger:configuration replace=\"false\">\r\n"
      "    <appender name=\"RollFile\" class=\"RollingFileAppender\">\r\n"
      "        <param name=\"File\" value=\"%TMPDIR%/logs/${ROLLTEST_NAME}.log\" />\r\n"
      "        <param name=\"MaxFileSize\" value=\"1000\" />\r\n"
      "        <param name=\"MaxBackupIndex\" value=\"2\" />\r\n"
      "        <layout class=\"PatternLayout\">\r\n"
      "            <param name=\"ConversionPattern\" value=\"%d [%-5p] [%t]-[%c{1}] %m%n\" />\r\n"
      "        </layout>\r\n"
      "    </appender>\r\n"
      "    <category name=\"roll.test\">\r\n"
      "        <priority value=\"debug\" />\r\n"
      "        <appender-ref ref=\"RollFile\" />\r\n"
      "    </category>\r\n"
      "    <category name=\"roll.test.child\"><priority value=\"debug\" /></category>\r\n"
      "    <root/>\r\n"
      "</logger:configuration>\r\n";
  CLogFactory& factory = CLogFactory::Instance();
  CString errors;
  ASSERT_TRUE(factory.LoadXmlConfiguration("RollTest", configuration, errors, "")) << errors.GetString();
  // Starts what the shared factory lists, so the next check looks at RollFile itself and not at
  // the overall result.
  factory.StartAppenders(errors);
  ASSERT_TRUE(factory.FindAppender("RollFile")->IsOpen()) << errors.GetString();
  CLogger* child = factory.GetLogger("roll.test.child");
  // Enough to roll past both backups. With a five-digit thread id a line has 61 bytes, so 80 lines
  // make 4880 bytes, more than svc.log and two backups of about 1000 bytes each can hold. The
  // oldest lines are therefore dropped.
  const int kMessages = 80;
  for (int i = 0; i < kMessages; ++i) {
    if (i % 2) {
      child->Debug("message %03d", i);
    } else {
      child->Info("message %03d", i);
    }
  }
  CString stopErrors;
  factory.FindAppender("RollFile")->Stop(stopErrors);

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / "logs")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"svc.log", "svc.1.log", "svc.2.log"}));
  // oldest first; every line in the pattern's form, the numbers running on without a gap or a repeat
  const std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[(INFO |DEBUG)\] \[\d+\]-\[child\] message (\d{3})\r)");
  // -1 means no line has been read yet. The first number is accepted as it comes, since earlier
  // messages were rolled away.
  int next = -1;
  for (const char* file : {"svc.2.log", "svc.1.log", "svc.log"}) {
    std::vector<std::string> lines = Lines(root / ("logs/" + std::string(file)));
    ASSERT_FALSE(lines.empty()) << file;
    for (const std::string& line : lines) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, form)) << line;
      int number = std::stoi(match[2]);
      EXPECT_EQ(match[1], number % 2 ? "DEBUG" : "INFO ");
      if (next >= 0) {
        EXPECT_EQ(number, next);
      }
      next = number + 1;
    }
  }
  EXPECT_EQ(next, kMessages);

  // The dump is a header, an empty line and the same listing that GetConfigurationText returns,
  // stored as UTF-16LE.
  std::string expected = "Log4Cpp configuration for 'RollTest'\r\n\r\n" +
                         ReadFileBytes(TROVANEL_TESTDATA_DIR "/log/RollingListing.txt");
  EXPECT_EQ(ReadFileBytes(root / "Log4CppConfigDump_RollTest.log"), TextToUtf16LE(expected));
  EXPECT_EQ(factory.GetConfigurationText().str(), ReadFileBytes(TROVANEL_TESTDATA_DIR "/log/RollingListing.txt"));
}

// Counts the events it is given, from any number of threads.
class Counter : public CAppenderSkeleton {
 public:
  explicit Counter(const char* name) : CAppenderSkeleton(name, PRIORITY_ALL) {}
  BOOL DoAppend(const CLoggingEvent&) override {
    ++events;
    return TRUE;
  }
  std::atomic<int> events{0};
};

// Count is attached to the root and to reload.a. If reload.a were additive, the root's reference
// would count its lines a second time.
const char kCountedConfiguration[] =
    "<c><root><appender-ref ref=\"Count\"/></root>"
    "<category name=\"reload.a\" additivity=\"false\"><appender-ref ref=\"Count\"/></category></c>";

TEST(LoadXmlConfiguration, LoadingAgainReplacesTheAppendersInsteadOfAddingThem) {
  // Declared before the factory so that it is destroyed after it: the factory lists this appender
  // without owning it.
  Counter counter("Count");
  CLogFactory factory;
  factory.AddAppender(&counter, FALSE);
  CString errors;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(factory.LoadXmlConfiguration("reload", kCountedConfiguration, errors, "")) << errors.GetString();
  }
  CLogger* a = factory.FindLogger("reload.a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetAppenderCount(), 1);
  EXPECT_EQ(factory.GetRoot()->GetAppenderCount(), 1);
  a->Info("once");
  factory.GetRoot()->Info("once");
  EXPECT_EQ(counter.events, 2);
}

// The writers hold one logger pointer across 200 reloads, so a reload has to keep the logger
// object and swap its appenders as one step. Detaching first could lose lines and attaching first
// could double them; either would make events differ from logged.
TEST(LoadXmlConfiguration, ReloadWhileOtherThreadsLogWritesEveryLineOnce) {
  Counter counter("Count");
  CLogFactory factory;
  factory.AddAppender(&counter, FALSE);
  CString errors;
  ASSERT_TRUE(factory.LoadXmlConfiguration("reload", kCountedConfiguration, errors, ""));
  CLogger* a = factory.FindLogger("reload.a");
  std::atomic<bool> loading{true};
  std::atomic<int> logged{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      // At least one line, then as many as the reloads leave time for.
      do {
        a->Info("line");
        ++logged;
      } while (loading);
    });
  }
  for (int i = 0; i < 200; ++i) factory.LoadXmlConfiguration("reload", kCountedConfiguration, errors, "");
  loading = false;
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(a->GetAppenderCount(), 1);
  EXPECT_EQ(counter.events, logged);
}

}  // namespace
