/*
 * Round-trips registry keys through the text files of CRegistryManager. A test fills a key,
 * exports it, imports the file under another key by way of mappings, and compares the file's bytes
 * or the values that Values reads back. Other tests feed in hand-written bodies to pin down which
 * lines are accepted and what the options change. The fixture supplies a temporary folder but does
 * not clear the registry, so the tests keep apart by using different key names.
 */
#include "commonlibcpp/base/RegistryManager.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/WinError.h"
#include "platform/tests/TempRoot.h"

namespace {

// Used instead of the default {REGMNGR}. ImportText writes it as the first line, so a manager
// passed there needs SetTag(kTag).
const char kTag[] = "{Brevok Registry V1.00}";
const char kPrinters[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
const char kPlaceholder[] = "$HKLM_SYSTEM_CURRENTCONTROLSET_CONTROL_PRINT_PRINTERS_PRINTERNAME$";

// Name, type and raw data. The data is kept as bytes, terminators included, so a REG_DWORD of 1 is
// the four bytes 01 00 00 00.
typedef std::tuple<std::string, DWORD, std::string> Value;

// Every value of a key, in enumeration order.
std::vector<Value> Values(HKEY root, const CString& path) {
  std::vector<Value> values;
  HKEY key = nullptr;
  // A key that cannot be opened looks like an empty one, so comparing two such results proves
  // nothing unless one is known to hold values.
  if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  char name[1000];
  // Each index takes two calls: the first learns the data size, the second fetches into a string
  // of that size. The loop ends when the first call fails, normally at the end of the values.
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name, type = 0, size = 0;
    if (RegEnumValue(key, i, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    // length goes in as the buffer size and comes out as the name length, so it must be reset or
    // the second call would have too little room.
    length = sizeof name;
    RegEnumValue(key, i, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    values.emplace_back(name, type, data);
  }
  RegCloseKey(key);
  return values;
}

CString PrinterKey(const char* printer) { return FormatString("%s\\%s", kPrinters, printer); }

// A manager set up as the printer-parameter files use it, for one printer.
struct PrinterManager : CRegistryManager {
  // The base is built before progress, so just the address is passed here. The string exists by
  // the time an export or import calls Record.
  explicit PrinterManager(const char* printer) : CRegistryManager(reinterpret_cast<LONG_PTR>(&progress), Record) {
    SetTag(kTag);
    SetRecursive(TRUE);
    // Export puts the placeholder where the printer's key was, and import puts the key of its own
    // printer back. This makes a file independent of the printer it came from.
    AddKeyMapping("HKEY_LOCAL_MACHINE\\" + PrinterKey(printer), kPlaceholder);
    AddValueNameMapping(printer, "$PRINTERNAME$");
  }
  // Gets one character per step, so the finished string shows what was handled and in which order.
  static void Record(LONG_PTR data, char ch) { *reinterpret_cast<std::string*>(data) += ch; }
  std::string progress;
};

// Fills a key with values that are hard to write as text. Their order matters, since the tests
// compare in enumeration order and rely on the value named after the printer being the third.
void FillPrinter(const char* printer) {
  CRegistry key(HKEY_LOCAL_MACHINE, PrinterKey(printer));
  ASSERT_TRUE(key.Open(TRUE));
  key.SetValue("Name", "Office \"A4\"\\\\server\\q\tx\ny");
  key.SetValue("Attributes", 0xFFFFFFFFu);
  key.SetValue(printer, "\x01\xAB\xFF", 3);
  key.SetValue("Empty", "", 0);
  // 13 counts the two texts with their terminators (6 + 6) and the literal's own closing zero,
  // which ends the list.
  key.SetValueMultiSZ("Ports", "LPT1:\0FILE:\0", 13);
  key.SetValueExpandSZ("Path", "%TEMP%\\x", 9);
  key.SetValue("Big", static_cast<DWORD64>(0x0102030405060708ull));
  auto data = key.OpenSubKey("PrinterDriverData");
  data->SetValue("Copies", 2u);
  // Separators and quotes inside a name and a text must not be taken for the end of a field.
  data->SetValue("Pipe|Name", "a|\"b\"|c");
}

class RegistryManagerTest : public ::testing::Test {
 protected:
  std::string File(const char* name) { return m_root / name; }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and can
  // be imported at once.
  void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  BOOL ImportText(CRegistryManager& manager, const std::string& body) {
    Write(File("in.reg"), std::string(kTag) + "\r\n" + body);
    return manager.Import(nullptr, File("in.reg").c_str());
  }

  TempRoot m_root;
};

TEST_F(RegistryManagerTest, ExportMatchesTheGoldenFileAndImportsUnderAnotherPrinter) {
  FillPrinter("Office");
  PrinterManager out("Office");
  ASSERT_TRUE(out.Export(nullptr, File("printer.reg").c_str(), FALSE, "HKEY_LOCAL_MACHINE\\" + PrinterKey("Office")));
  EXPECT_EQ(ReadFileBytes(TROVANEL_TESTDATA_DIR "/registry/printer.reg"), ReadFileBytes(File("printer.reg")));
  // A star for each key and a dot for each value: seven under the printer and two under
  // PrinterDriverData.
  EXPECT_EQ("*.......*..", out.progress);

  // Reads the golden file and not the fresh export, so import is tested even if export were to
  // change.
  PrinterManager in("Lab");
  ASSERT_TRUE(in.Import(nullptr, TROVANEL_TESTDATA_DIR "/registry/printer.reg"));
  std::vector<Value> expected = Values(HKEY_LOCAL_MACHINE, PrinterKey("Office"));
  std::get<0>(expected[2]) = "Lab";  // the value named after the printer
  EXPECT_EQ(expected, Values(HKEY_LOCAL_MACHINE, PrinterKey("Lab")));
  EXPECT_EQ(Values(HKEY_LOCAL_MACHINE, PrinterKey("Office\\PrinterDriverData")),
            Values(HKEY_LOCAL_MACHINE, PrinterKey("Lab\\PrinterDriverData")));
  // Import reports a letter by type: s for text, d for DWORD, b for binary, m for multi-text, and
  // _ for the expandable text and the 64-bit number.
  EXPECT_EQ("*sdbbm__*ds", in.progress);
}

TEST_F(RegistryManagerTest, LongValuesOfEveryTypeSurviveTheRoundTrip) {
  std::string big(20000, '\0');
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char& ch : big) ch = static_cast<char>(random());
  CRegistry key(HKEY_CURRENT_USER, "Software\\Source");
  ASSERT_TRUE(key.Open(TRUE));
  key.SetValue("Big", big.data(), static_cast<DWORD>(big.size()));
  key.SetValue("LongText", CString(static_cast<char>('t'), 9000));
  key.SetValue("Huge", std::string(40000, 'h').data(), 40000);  // past the first read buffer
  key.SetValue("Quoted\"Name\\", 1u);
  // Two bytes suit none of the structured types, such as the four-byte big-endian DWORD; they must
  // come through unchanged all the same.
  for (DWORD type : {REG_NONE, REG_DWORD_BIG_ENDIAN, REG_LINK, REG_RESOURCE_LIST, REG_FULL_RESOURCE_DESCRIPTOR,
                     REG_RESOURCE_REQUIREMENTS_LIST}) {
    key.SetValue(FormatString("type%u", type), type, "\x05\x06", 2);
  }
  CRegistryManager out;
  out.AddKeyMapping("HKEY_CURRENT_USER\\Software\\Source", "$KEY$");
  ASSERT_TRUE(out.Export(nullptr, File("long.reg").c_str(), FALSE, "HKEY_CURRENT_USER\\Software\\Source"));
  CRegistryManager in;
  // The export wrote $KEY$ and this mapping says $key$, so placeholders must match without regard
  // to case.
  in.AddKeyMapping("HKEY_CURRENT_USER\\Software\\Copy", "$key$");
  ASSERT_TRUE(in.Import(nullptr, File("long.reg").c_str()));
  std::vector<Value> copied = Values(HKEY_CURRENT_USER, "Software\\Copy");
  EXPECT_EQ(Values(HKEY_CURRENT_USER, "Software\\Source"), copied);
  // Two empty lists would have passed the comparison above.
  ASSERT_FALSE(copied.empty());
  EXPECT_EQ(big, std::get<2>(copied[0]));
}

TEST_F(RegistryManagerTest, FilesStartWithTheTagOnceAndAppendsAddABlankLine) {
  CRegistry(HKEY_CURRENT_USER, "Software\\A").Open(TRUE);
  CRegistryManager manager;
  ASSERT_TRUE(manager.Export(nullptr, File("a.reg").c_str(), FALSE, "HKEY_CURRENT_USER\\Software\\A"));
  ASSERT_TRUE(manager.Export(nullptr, File("a.reg").c_str(), TRUE, "HKEY_CURRENT_USER\\Software\\A"));
  // The second export adds a blank line before its key and no second tag. The tag is the default
  // one, as none was set.
  EXPECT_EQ("{REGMNGR}\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\r\n",
            ReadFileBytes(File("a.reg")));
  // Appending to a file that does not exist yet must still begin with the tag. The rfind with
  // position 0 below tests for exactly that prefix.
  ASSERT_TRUE(manager.Export(nullptr, File("new.reg").c_str(), TRUE, "HKEY_CURRENT_USER\\Software\\A"));
  EXPECT_EQ(0u, ReadFileBytes(File("new.reg")).rfind("{REGMNGR}\r\n\r\n[", 0));
  // Refused in turn: a root without a subkey, a key that does not exist, an unknown root, and a
  // target folder that does not exist.
  EXPECT_FALSE(manager.Export(nullptr, File("b.reg").c_str(), FALSE, "HKEY_CURRENT_USER"));
  EXPECT_FALSE(manager.Export(nullptr, File("b.reg").c_str(), FALSE, "HKEY_CURRENT_USER\\Software\\Missing"));
  EXPECT_FALSE(manager.Export(nullptr, File("b.reg").c_str(), FALSE, "HKEY_NOWHERE\\Software\\A"));
  EXPECT_FALSE(manager.Export(nullptr, (m_root / "no/folder/c.reg").c_str(), FALSE, "HKEY_CURRENT_USER\\Software\\A"));
}

TEST_F(RegistryManagerTest, AnyAccountExportsWhatItMayRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  FillPrinter("Shared");
  std::string folder = m_root / "nobody";
  // The other account must be able to pass through the temporary folder to reach its own one below
  // it.
  ASSERT_EQ(0, chmod(m_root.Path().c_str(), 0755));
  ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
  ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
  std::string file = folder + "/machine.reg";
  pid_t pid = fork();
  if (pid == 0) {
    // Groups and group id go first, because after setresuid the process no longer has the
    // privilege to change them.
    bool dropped = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
    PrinterManager manager("Shared");
    // _exit ends the child here; returning would let it run on into the parent's checks. The exit
    // status carries the result across.
    _exit(dropped && manager.Export(nullptr, file.c_str(), FALSE, "HKEY_LOCAL_MACHINE\\" + PrinterKey("Shared")) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  PrinterManager manager("Shared");
  ASSERT_TRUE(manager.Export(nullptr, File("root.reg").c_str(), FALSE, "HKEY_LOCAL_MACHINE\\" + PrinterKey("Shared")));
  // Equal bytes show that the unprivileged export left nothing out compared with root's.
  EXPECT_EQ(ReadFileBytes(File("root.reg")), ReadFileBytes(file));
}

struct ImportCase {
  const char* body;
  BOOL altSeparator;
  BOOL result;
};

TEST_F(RegistryManagerTest, BadLinesStopTheImport) {
  // A value line needs exactly three fields and a key line before it. Separators inside quotes are
  // text, and an escaped quote does not close the field. 4294967296 is one more than a DWORD
  // holds, and 0G is not a hex byte. With altSeparator the fields are split by ! instead of |. An
  // unknown type name does not stop the import.
  const ImportCase cases[] = {
      {"\r\n[HKEY_CURRENT_USER\\Software\\I]\r\nREG_DWORD|\"one\"|1\r\n", FALSE, TRUE},
      {"[HKEY_CURRENT_USER\\Software\\I]\r\nREG_DWORD|\"one\"\r\n", FALSE, FALSE},
      {"[HKEY_CURRENT_USER\\Software\\I]\r\nREG_DWORD|\"one\"|1|2\r\n", FALSE, FALSE},
      {"[HKEY_CURRENT_USER\\Software\\I]\r\nREG_SZ|\"a|b\"|\"c|\\\"|\\\"d\"\r\n", FALSE, TRUE},
      {"[HKEY_CURRENT_USER\\Software\\I]\r\nREG_DWORD!\"one\"!1\r\n", FALSE, FALSE},
      {"[HKEY_CURRENT_USER\\Software\\I]\r\nREG_DWORD!\"one\"!1\r\n", TRUE, TRUE},
      {"[HKEY_CURRENT_USER]\r\n", FALSE, FALSE},
      {"REG_DWORD|\"one\"|1\r\n", FALSE, FALSE},
      {"[HKEY_CURRENT_USER\\Software\\I]\r\nREG_BINARY|\"b\"|\"0G\"\r\n", FALSE, FALSE},
      {"[HKEY_CURRENT_USER\\Software\\I]\r\nREG_DWORD|\"d\"|4294967296\r\n", FALSE, FALSE},
      {"[HKEY_CURRENT_USER\\Software\\I]\r\nREG_SZ|name|\"x\"\r\n", FALSE, FALSE},
      {"[HKEY_NOWHERE\\Software\\I]\r\n", FALSE, FALSE},
      {"[HKEY_CURRENT_USER\\Software\\I]\r\nUnknown registry type|\"q\"|\"01\"\r\n", FALSE, TRUE},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.body);
    CRegistryManager manager;
    manager.SetTag(kTag);
    manager.SetAltSeparator(c.altSeparator);
    EXPECT_EQ(c.result, ImportText(manager, c.body));
  }
  // All cases write to the same key, yet two values remain: the refused lines stored nothing and
  // the unknown type left no value "q". The length 4 is given because the data contains zeros.
  EXPECT_EQ((std::vector<Value>{{"one", REG_DWORD, std::string("\x01\0\0\0", 4)},
                                {"a|b", REG_SZ, std::string("c|\"|\"d") + '\0'}}),
            Values(HKEY_CURRENT_USER, "Software\\I"));

  CRegistryManager manager;
  // This manager has the default tag, so another first line is refused, and so is a file without
  // one.
  Write(File("bad.reg"), "{OTHER}\r\n");
  EXPECT_FALSE(manager.Import(nullptr, File("bad.reg").c_str()));
  Write(File("empty.reg"), "");
  EXPECT_FALSE(manager.Import(nullptr, File("empty.reg").c_str()));
  EXPECT_FALSE(manager.Import(nullptr, File("missing.reg").c_str()));
}

TEST_F(RegistryManagerTest, KeepFlagLeavesExistingValues) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\K");
  ASSERT_TRUE(key.Open(TRUE));
  key.SetValue("kept", 1u);
  CRegistryManager manager;
  manager.SetTag(kTag);
  // The setter returns the previous setting, which is off by default.
  EXPECT_FALSE(manager.SetKeepExistingValues(TRUE));
  ASSERT_TRUE(ImportText(manager, "[HKEY_CURRENT_USER\\Software\\K]\r\nREG_DWORD|\"kept\"|2\r\nREG_DWORD|\"new\"|3\r\n"));
  DWORD kept = 0, added = 0;
  EXPECT_TRUE(key.QueryValue("kept", kept));
  EXPECT_TRUE(key.QueryValue("new", added));
  // The file says 2, but the existing 1 stays; the value that was not there yet is added as usual.
  EXPECT_EQ(1u, kept);
  EXPECT_EQ(3u, added);
}

// Leaves out one sub-tree and one value.
struct FilteringManager : CRegistryManager {
  // Refuses a key whose full path contains \Skip at any point, so a key below it would be refused
  // by the same test.
  BOOL AcceptKey(const char* fullKey) override { return CString(fullKey).Find("\\Skip") < 0; }
  BOOL AcceptValue(const char* name) override { return CString(name) != "secret"; }
};

TEST_F(RegistryManagerTest, HooksLeaveKeysAndValuesOut) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\F");
  ASSERT_TRUE(key.Open(TRUE));
  key.SetValue("secret", "x");
  key.SetValue("open", "y");
  key.OpenSubKey("Skip\\Below")->SetValue("v", 1u);
  key.OpenSubKey("Keep")->SetValue("v", 2u);
  FilteringManager manager;
  // Without recursion neither Skip nor Keep would be visited, and the key hook would have nothing
  // to leave out.
  manager.SetRecursive(TRUE);
  ASSERT_TRUE(manager.Export(nullptr, File("f.reg").c_str(), FALSE, "HKEY_CURRENT_USER\\Software\\F"));
  EXPECT_EQ("{REGMNGR}\r\n\r\n[HKEY_CURRENT_USER\\Software\\F]\r\nREG_SZ|\"open\"|\"y\"\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\F\\Keep]\r\nREG_DWORD|\"v\"|2\r\n\r\n",
            ReadFileBytes(File("f.reg")));
}

}  // namespace

namespace {

TEST_F(RegistryManagerTest, ExpandFlagReplacesEnvironmentTokensInTexts) {
  setenv("TROVANEL_REG_TEST", "C:\\Work", 1);
  CString tail(static_cast<char>('z'), 20000);
  CRegistry key(HKEY_CURRENT_USER, "Software\\E");
  ASSERT_TRUE(key.Open(TRUE));
  // The first variable is set and the second is not; an unset token must stay in the text as
  // written.
  key.SetValue("path", "%TROVANEL_REG_TEST%\\x;%UNSET_TROVANEL_VAR%\\y");
  key.SetValue("long", "%TROVANEL_REG_TEST%" + tail);
  CRegistryManager manager;
  EXPECT_FALSE(manager.SetExpandEnvVars(TRUE));
  ASSERT_TRUE(manager.Export(nullptr, File("e.reg").c_str(), FALSE, "HKEY_CURRENT_USER\\Software\\E"));
  EXPECT_NE(std::string::npos,
            ReadFileBytes(File("e.reg")).find("REG_SZ|\"path\"|\"C:\\\\Work\\\\x;%UNSET_TROVANEL_VAR%\\\\y\"\r\n"));
  // Import expands as well: the doubled backslash in the file becomes one, and the token becomes
  // C:\Work.
  manager.SetTag(kTag);
  ASSERT_TRUE(ImportText(manager, "[HKEY_CURRENT_USER\\Software\\E2]\r\nREG_SZ|\"p\"|\"%TROVANEL_REG_TEST%\\\\q\"\r\n"));
  CRegistry imported(HKEY_CURRENT_USER, "Software\\E2", nullptr, KEY_READ);
  CString value;
  ASSERT_TRUE(imported.Open());
  EXPECT_TRUE(imported.QueryValue("p", value));
  EXPECT_EQ("C:\\Work\\q", value);
  CRegistryManager reader;
  // This reader does not expand, so the expanded text it finds must come from the export. The
  // mapping sends the file's key E to E3, leaving the source untouched.
  reader.AddKeyMapping("HKEY_CURRENT_USER\\Software\\E3", "HKEY_CURRENT_USER\\Software\\E");
  ASSERT_TRUE(reader.Import(nullptr, File("e.reg").c_str()));
  CRegistry copy(HKEY_CURRENT_USER, "Software\\E3", nullptr, KEY_READ);
  ASSERT_TRUE(copy.Open());
  EXPECT_TRUE(copy.QueryValue("long", value));
  EXPECT_EQ("C:\\Work" + tail, value);  // expanded whole, never cut
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("TROVANEL_REG_TEST");
}

}  // namespace
