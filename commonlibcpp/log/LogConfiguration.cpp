/*
 * Finds, reads, dumps and generates the XML texts that configure logging. FindLogConfigurationText
 * tries an explicit file first, then builds a file name and walks the candidate folders, handing
 * each path to ReadTextFile until one can be read. The name and one of the folders come from the
 * program file, which SetLogProgramFile can override under a lock. BuildUdpConsoleConfiguration
 * reads no file and puts its XML together from level numbers and a category list.
 * DumpLogConfiguration writes a given text to the temporary folder when the environment asks for
 * it.
 */
#include "commonlibcpp/log/LogConfiguration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commonlibcpp/log/Priority.h"
#include "commonlibcpp/log/XmlEntityTable.h"
#include "platform/CodePage.h"
#include "platform/CriticalSection.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/WinError.h"

// The root lets every level through, so the appender's threshold "info" is what limits the console
// output.
const char* const g_defaultLogConfiguration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<logger:configuration replace=\"false\">\r\n"
    "\r\n"
    "    <appender name=\"DefaultAppender\" class=\"ConsoleAppender\">\r\n"
    "        <param name=\"Threshold\" value=\"info\" />\r\n"
    "        <layout class=\"BasicLayout\"/>\r\n"
    "    </appender>\r\n"
    "\r\n"
    "    <root>\r\n"
    "        <priority value=\"all\" />\r\n"
    "        <appender-ref ref=\"DefaultAppender\"/>\r\n"
    "    </root>\r\n"
    "\r\n"
    "</logger:configuration>\r\n";

namespace {

const char kConfigurationExtension[] = ".log4cpp.xml";
const size_t kReadBlock = 64 * 1024;

// A static inside a function is built on first use, so the lock also works for callers that run
// during the start-up of other static objects.
CCriticalSection& ProgramFileLock() {
  static CCriticalSection lock;
  return lock;
}

CString& ProgramFileOverride() {
  static CString path;
  return path;
}

CString Environment(const char* name) {
  const char* value = std::getenv(name);
  return CString(value ? value : "");
}

// The folder of a path with its trailing '/', "" when the path has none.
CString FolderOf(const CString& path) {
  int slash = path.ReverseFind('/');
  return slash < 0 ? CString() : path.Left(slash + 1);
}

// Without a "/" ReverseFind gives -1, so Mid starts at 0 and the whole path is the name.
CString FileNameOf(const CString& path) { return path.Mid(path.ReverseFind('/') + 1); }

// The file name without its extension (the text after the last ".").
CString BaseNameOf(const CString& path) {
  // The folder is cut off first, so a "." in a folder name is not taken for the extension:
  // "/opt/v1.2/server" gives "server".
  CString name = FileNameOf(path);
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

int CharacterCount(const CString& text) {
  int count = 0;
  // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continuation bytes
  // have. A two-byte letter therefore counts once.
  for (char ch : text.str()) count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return count;
}

// The machine-wide folder of configuration files: HKLM\Software\com\Log4Cpp, value LogConfigPath, used
// unexpanded; "" when missing, not a string or longer than 259 characters.
CString RegistryConfigFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\com\\Log4Cpp", 0, KEY_READ, &key) != ERROR_SUCCESS) return CString();
  // Four bytes for each character, the longest UTF-8 form, so the limit can be checked in
  // characters after reading.
  char buffer[MAX_PATH * 4];
  DWORD size = sizeof buffer;
  DWORD type = REG_NONE;
  LONG status = RegQueryValueEx(key, "LogConfigPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return CString();
  // A registry string may be stored without a closing zero, so the search for its end stops at the
  // size returned.
  CString folder(buffer, static_cast<int>(strnlen(buffer, size)));
  return CharacterCount(folder) < MAX_PATH ? folder : CString();
}

// The candidate paths of the configuration file, in search order.
std::vector<CString> SearchPaths(const CString& fileName) {
  CString programFolder = FolderOf(GetLogProgramFile());
  std::vector<CString> paths;
  CString configPath = Environment("LOG4CPP_CONFIG_PATH");
  // With LOG4CPP_CONFIG_PATH set, the program's folder is tried before HOME; otherwise it comes
  // after it. programFolder already ends in "/", unlike the other folders, which get one added
  // here.
  if (!configPath.IsEmpty()) {
    paths.push_back(configPath + "/" + fileName);
    paths.push_back(programFolder + fileName);
  }
  CString profile = Environment("HOME");
  if (!profile.IsEmpty()) paths.push_back(profile + "/" + fileName);
  paths.push_back(programFolder + fileName);
  CString registryFolder = RegistryConfigFolder();
  if (!registryFolder.IsEmpty()) paths.push_back(registryFolder + "/" + fileName);
  return paths;
}

CString TempFolder() {
  CString folder = Environment("TMPDIR");
  return folder.IsEmpty() ? CString("/tmp") : folder;
}

CString LevelName(int level) { return CString(GetPriorityName(level)); }

void AppendAppender(CString& xml, const char* name, const char* className, const char* params) {
  // The doubled percent signs come out single, so the pattern in the XML reads "%d
  // [%-5p][%-12c{1}] %m %n". `params` must be complete lines, as it goes in directly before the
  // layout element.
  xml.AppendFormat(
      "    <appender name=\"%s\" class=\"%s\">\r\n%s"
      "        <layout class=\"PatternLayout\">\r\n"
      "            <param name=\"ConversionPattern\" value=\"%%d [%%-5p][%%-12c{1}] %%m %%n\" />\r\n"
      "        </layout>\r\n"
      "    </appender>\r\n",
      name, className, params);
}

void AppendReferences(CString& xml, BOOL withConsole) {
  xml += "        <appender-ref ref=\"LFDefaultUDPConsoleAppender\"/>\r\n";
  if (withConsole) xml += "        <appender-ref ref=\"LFDefaultConsoleAppender\"/>\r\n";
}

}  // namespace

BOOL ReadTextFile(const char* path, CString& text) {
  text.Empty();
  FILE* file = std::fopen(path, "rb");
  if (!file) return FALSE;
  // Converted as a whole: a block boundary must not split a multi-byte character.
  std::string bytes;
  std::vector<char> block(kReadBlock);
  size_t read;
  while ((read = std::fread(block.data(), 1, block.size(), file)) > 0) bytes.append(block.data(), read);
  // The error state has to be read before fclose, after which the stream may not be used. A read
  // error gives FALSE and leaves the text empty, even if some blocks had arrived.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return FALSE;
  text = AnsiToText(bytes);
  return TRUE;
}

CString GetLogProgramFile() {
  CSingleLock lock(&ProgramFileLock(), TRUE);
  // The result is a copy made while the lock is held, so a later SetLogProgramFile does not change
  // it.
  return ProgramFileOverride().IsEmpty() ? GetModuleFileNameString() : ProgramFileOverride();
}

void SetLogProgramFile(const char* path) {
  CSingleLock lock(&ProgramFileLock(), TRUE);
  ProgramFileOverride() = path;
}

CString FindLogConfigurationText(BOOL search, const char* explicitFile) {
  CString text;
  CString explicitPath(explicitFile);
  // Success means readable, not filled: an empty file ends the search too, and its result looks
  // the same as finding no file.
  if (!explicitPath.IsEmpty() && ReadTextFile(explicitPath, text)) return text;
  if (!search) return CString();
  // For the program "/opt/app/server" the name is "server.log4cpp.xml". An explicit
  // "/etc/logs/my.xml" that could not be read is searched for as "my.xml", without its folder.
  CString fileName = explicitPath.IsEmpty() ? BaseNameOf(GetLogProgramFile()) + kConfigurationExtension
                                            : FileNameOf(explicitPath);
  for (const CString& path : SearchPaths(fileName)) {
    if (ReadTextFile(path, text)) return text;
  }
  return CString();
}

void DumpLogConfiguration(const char* programName, const CString& configurationText) {
  if (Environment("LOG4CPP_DUMP_CONFIG") != "1") return;
  CString path = TempFolder() + "/Log4CppConfigDump_" + programName + ".log";
  // The temporary folder is shared: never follow a link planted under the predictable name.
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  CString text = FormatString("Log4Cpp configuration for '%s'\r\n\r\n", programName) + configurationText;
  std::string wide = TextToUtf16LE(text.str());
  // write may accept only part of the data, so the loop goes on from the first unwritten byte. An
  // error ends it and leaves a shortened dump, which is not reported.
  for (size_t done = 0; done < wide.size();) {
    ssize_t n = write(fd, wide.data() + done, wide.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

CString BuildUdpConsoleConfiguration(int rootLevel, const char* categories, int defaultLevel, BOOL withConsole) {
  CString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<logger:configuration replace=\"false\">\r\n\r\n";
  AppendAppender(xml, "LFDefaultUDPConsoleAppender", "UDPConsoleColorAppender",
                 "        <param name=\"Hosts\" value=\"localhost\" />\r\n"
                 "        <param name=\"Port\" value=\"4899\" />\r\n");
  if (withConsole) AppendAppender(xml, "LFDefaultConsoleAppender", "ConsoleAppender", "");
  CString list(categories);
  int pos = 0;
  // Tokenize moves `pos` past each item and sets it to -1 when none is left, which ends the loop.
  // An empty list thus gives a configuration with only the root.
  for (CString item = list.Tokenize(",", pos); pos >= 0; item = list.Tokenize(",", pos)) {
    item.Trim();
    if (item.IsEmpty()) continue;
    // The item "net.io:debug" gives the category "net.io" with level "debug"; a plain "net.io"
    // takes the default level. The level text is passed on as written, without a check.
    int colon = item.Find(':');
    CString name = colon < 0 ? item : item.Left(colon);
    CString level = colon < 0 ? LevelName(defaultLevel) : item.Mid(colon + 1);
    // Additivity is off because each category refers to the appenders itself and needs none from
    // the root. The escaped strings are temporaries that live until the end of this statement, so
    // their GetString pointers hold for the call.
    xml.AppendFormat("\r\n    <category name=\"%s\" additivity=\"false\">\r\n        <priority value=\"%s\" />\r\n",
                     XmlEscape(name.Trim()).GetString(), XmlEscape(level.Trim()).GetString());
    AppendReferences(xml, withConsole);
    xml += "    </category>\r\n";
  }
  xml.AppendFormat("\r\n    <root>\r\n        <priority value=\"%s\" />\r\n", XmlEscape(LevelName(rootLevel)).GetString());
  AppendReferences(xml, withConsole);
  xml += "    </root>\r\n\r\n</logger:configuration>\r\n";
  return xml;
}
