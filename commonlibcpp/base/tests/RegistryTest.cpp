/*
 * Checks the registry wrapper through its members and through the free functions that take a root
 * and a path, against a store kept in files below a temporary root. The fixture supplies an open
 * writable key, and values are often read back through a second, read-only object, so that the
 * check sees what was stored and not what the writer holds. Failures are checked as closely as
 * successes: the error code, the untouched output argument and the absence of keys made on the
 * way. The last two tests need no fixture; one of them replaces the logger that CRegistry writes
 * to.
 */
#include "commonlibcpp/base/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/WinError.h"
#include "platform/tests/TempRoot.h"

namespace {

// Several tests spell this path out in full, as in Software\Brevok\Test\Old, so a change here has
// to be carried into those literals.
const char kKey[] = "Software\\Brevok\\Test";

// Google Test builds a new fixture object for each TEST_F. Constructing m_key does not open it, so
// a test that writes calls Key() first.
class RegistryTest : public ::testing::Test {
 protected:
  // An open key at kKey in HKEY_LOCAL_MACHINE.
  CRegistry& Key() {
    // A fatal ASSERT works just in functions that return void, so a failed open is recorded here
    // and the test goes on with a closed key.
    if (!m_key.Open(TRUE)) ADD_FAILURE() << "open " << m_key.GetLastError();
    return m_key;
  }
  // Reads a value through its own read-only key. A failed open or query leaves the placeholder in
  // place, which lets callers tell an absent value from an empty one.
  CString Text(const char* name) {
    CString value = "<missing>";
    CRegistry reader(HKEY_LOCAL_MACHINE, kKey, nullptr, KEY_READ);
    if (reader.Open()) reader.QueryValue(name, value);
    return value;
  }

  // Declared before m_key so that the root is constructed first and destroyed last; the key's
  // destructor then still runs while the root exists.
  TempRoot m_root;
  CRegistry m_key{HKEY_LOCAL_MACHINE, kKey};
};

TEST_F(RegistryTest, OpenWithoutCreateFailsOnAMissingKeyAndMakesNothing) {
  CRegistry reader(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Nothing\\Here", nullptr, KEY_READ);
  EXPECT_FALSE(reader.Open());
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, reader.GetLastError());
  // A failed open for reading must not even leave the store file behind.
  EXPECT_FALSE(std::filesystem::exists(m_root / "var/lib/trovanel/registry/machine.db"));
  EXPECT_TRUE(reader.Close());  // never opened

  // Open(TRUE) makes the missing levels of the path in one call. The parent is then found under
  // the spelling SOFTWARE, since key names compare without regard to case.
  CRegistry writer(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Nothing\\Here");
  EXPECT_TRUE(writer.Open(TRUE));
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brevok\\Nothing"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Other"));

  // The constructor just notes root and path; a write before Open fails with an invalid handle.
  CRegistry closed(HKEY_LOCAL_MACHINE, kKey);
  EXPECT_FALSE(closed.SetValue("v", 1));
  EXPECT_EQ(ERROR_INVALID_HANDLE, closed.GetLastError());

  // The third argument names a machine, and another host is refused even when creation is asked
  // for.
  CRegistry remote(HKEY_LOCAL_MACHINE, kKey, "otherhost");
  EXPECT_FALSE(remote.Open(TRUE));
}

// The type of the argument selects the overload for writing and for reading, so each value is read
// into a variable of the type it was written with. The values sit where a wrong width or sign
// would show.
TEST_F(RegistryTest, TypedValuesRoundTrip) {
  CRegistry& key = Key();
  ASSERT_TRUE(key.SetValue("dword", 0xFFFFFFFFu));
  ASSERT_TRUE(key.SetValue("int", -7));
  ASSERT_TRUE(key.SetValue("long", -8L));
  // Without the cast 200 would be an int and take another overload; the same holds for the WORD
  // below.
  ASSERT_TRUE(key.SetValue("byte", static_cast<BYTE>(200)));
  ASSERT_TRUE(key.SetValue("word", static_cast<WORD>(60000)));
  // Bit 40 lies above the low 32 bits, so a value cut to a DWORD would come back as 0.
  ASSERT_TRUE(key.SetValue("qword", static_cast<DWORD64>(1) << 40));
  ASSERT_TRUE(key.SetValue("double", 2.5));
  ASSERT_TRUE(key.SetValue("text", "tab\there"));
  ASSERT_TRUE(key.SetValue("ctext", CString("line\nbreak")));

  DWORD dword = 0, type = 0, size = 0;
  int i = 0;
  long l = 0;
  BYTE b = 0;
  WORD w = 0;
  DWORD64 q = 0;
  double d = 0;
  EXPECT_TRUE(key.QueryValue("dword", dword));
  EXPECT_EQ(0xFFFFFFFFu, dword);
  EXPECT_TRUE(key.QueryValue("int", i));
  EXPECT_EQ(-7, i);
  EXPECT_TRUE(key.QueryValue("long", l));
  EXPECT_EQ(-8L, l);
  EXPECT_TRUE(key.QueryValue("byte", b));
  EXPECT_EQ(200, b);
  EXPECT_TRUE(key.QueryValue("word", w));
  EXPECT_EQ(60000, w);
  EXPECT_TRUE(key.QueryValue("qword", q));
  EXPECT_EQ(static_cast<DWORD64>(1) << 40, q);
  EXPECT_TRUE(key.QueryValue("double", d));
  EXPECT_EQ(2.5, d);
  // A null data pointer asks for type and size alone, and the call still succeeds.
  EXPECT_TRUE(key.QueryValue("qword", &type, nullptr, &size));
  EXPECT_EQ(REG_QWORD, type);
  // The registry has no floating-point type, so a double is stored as raw bytes.
  EXPECT_TRUE(key.QueryValue("double", &type, nullptr, &size));
  EXPECT_EQ(REG_BINARY, type);
  // Control characters have to survive the store, and value names are found without regard to
  // case: "text" was written, "TEXT" is read.
  EXPECT_EQ("tab\there", Text("TEXT"));
  EXPECT_EQ("line\nbreak", Text("ctext"));

  // Readers take the stored bytes whatever the type, as long as they fit.
  ASSERT_TRUE(key.SetValue("short", "abc"));
  // "abc" and its terminator are the four bytes 61 62 63 00, which just fill a DWORD; read as
  // little-endian they give 0x00636261. "text" has eight characters and a terminator, nine bytes,
  // and is refused.
  EXPECT_TRUE(key.QueryValue("short", dword));
  EXPECT_EQ(0x00636261u, dword);
  EXPECT_FALSE(key.QueryValue("text", dword));
  EXPECT_EQ(ERROR_MORE_DATA, key.GetLastError());
}

// Covers the border between stored bytes and C strings: a value may lack its terminator, fill the
// buffer exactly or exceed it.
TEST_F(RegistryTest, TextReadersEndTheTextAndReadLongValuesWhole) {
  CRegistry& key = Key();
  ASSERT_TRUE(key.SetValue("bare", REG_SZ, "abc", 3));  // stored without terminator
  CString value;
  EXPECT_TRUE(key.QueryValue("bare", value));
  EXPECT_EQ("abc", value);
  char buffer[8];
  // The filler makes a missing terminator visible: the comparison would run on from "abc" into the
  // x characters.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_TRUE(key.QueryValue("bare", buffer, sizeof buffer));
  EXPECT_STREQ("abc", buffer);

  // The whole buffer is offered: 999 characters and their terminator fill 1,000 bytes; 1,000 stored
  // characters without a terminator leave no room for one.
  char thousand[1000];
  // The cast selects the constructor that repeats one character a given number of times.
  CString fits(static_cast<char>('f'), 999);
  ASSERT_TRUE(key.SetValue("fits", fits));
  EXPECT_TRUE(key.QueryValue("fits", thousand, sizeof thousand));
  EXPECT_EQ(fits, CString(thousand));
  ASSERT_TRUE(key.SetValue("bare999", REG_SZ, fits.GetString(), 999));
  EXPECT_TRUE(key.QueryValue("bare999", thousand, sizeof thousand));
  EXPECT_EQ(fits, CString(thousand));
  CString full(static_cast<char>('F'), 1000);
  ASSERT_TRUE(key.SetValue("bare1000", REG_SZ, full.GetString(), 1000));
  EXPECT_FALSE(key.QueryValue("bare1000", thousand, sizeof thousand));
  EXPECT_EQ(ERROR_MORE_DATA, key.GetLastError());

  // Longer than the buffers in this test, so the CString reader has to take its size from the
  // value, while the reader with a fixed buffer has to refuse.
  CString longText(static_cast<char>('L'), 20000);
  ASSERT_TRUE(key.SetValue("long", longText));
  EXPECT_TRUE(key.QueryValue("long", value));
  EXPECT_EQ(20000, value.GetLength());
  // Finds "lll" inside a run of capital L: the search looks for a piece of text and ignores case,
  // unlike the list functions, which compare whole items.
  EXPECT_TRUE(key.ValueContains("long", "lll"));
  char small[5000];
  EXPECT_FALSE(key.QueryValue("long", small, sizeof small));  // never writes past the buffer
  EXPECT_EQ(ERROR_MORE_DATA, key.GetLastError());

  // A failed query must leave the caller's text alone; Text() above relies on this for its
  // placeholder.
  CString untouched = "keep";
  EXPECT_FALSE(key.QueryValue("absent", untouched));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.GetLastError());
  EXPECT_EQ("keep", untouched);
}

// One call of AddRemoveListItem with the whole value expected afterwards. An empty string in after
// means that the value still exists without text, which differs from nullptr.
struct ListCase {
  const char* before;  // nullptr: no value
  // TRUE takes the item out, FALSE adds it at the end unless the list already holds it.
  BOOL remove;
  const char* item;
  const char* after;  // nullptr: still no value
};

TEST_F(RegistryTest, AddRemoveListItemWorksOnWholeItems) {
  // Taking "b.exe" out of "ab.exe,b.exe,cb.exe" must remove that item and one separator, leaving
  // "ab.exe,cb.exe"; a plain text search would hit the tail of "ab.exe" first. Adding to an empty
  // or absent value puts no separator in front.
  const ListCase cases[] = {
      {"a,b,c", TRUE, "a", "b,c"},
      {"a,b,c", TRUE, "b", "a,c"},
      {"a,b,c", TRUE, "c", "a,b"},
      {"a", TRUE, "a", ""},
      {"a,b,c", FALSE, "b", "a,b,c"},
      {"a,b,c", FALSE, "d", "a,b,c,d"},
      {nullptr, TRUE, "a", nullptr},
      {nullptr, FALSE, "a", "a"},
      {"", FALSE, "a", "a"},
      // Never a piece of a neighbour: "b.exe" is not in "ab.exe" nor in "b.exe2".
      {"ab.exe,b.exe2", FALSE, "b.exe", "ab.exe,b.exe2,b.exe"},
      {"ab.exe,b.exe,cb.exe", TRUE, "b.exe", "ab.exe,cb.exe"},
      {"ab.exe,b.exe2", TRUE, "b.exe", "ab.exe,b.exe2"},
      // File names compare without regard to case.
      {"C:\\Prog\\Tool.EXE,x.exe", TRUE, "c:\\prog\\tool.exe", "x.exe"},
      {"C:\\Prog\\Tool.EXE", FALSE, "c:\\prog\\tool.exe", "C:\\Prog\\Tool.EXE"},
  };
  CRegistry& key = Key();
  for (const ListCase& c : cases) {
    // A std::string cannot be built from a null pointer, hence the substitute text for cases
    // without a value.
    SCOPED_TRACE(std::string(c.before ? c.before : "<none>") + (c.remove ? " - " : " + ") + c.item);
    // The cases share one value name, so what the previous case left is removed first. The result
    // is ignored because there may be nothing to delete.
    key.DeleteValue("AppSetup");
    if (c.before) {
      ASSERT_TRUE(key.SetValue("AppSetup", c.before));
    }
    // Success is also expected when nothing has to change, as when an item is removed from an
    // absent value or added a second time.
    EXPECT_TRUE(key.AddRemoveListItem(c.remove, "AppSetup", c.item, ","));
    // The null case is mapped to the placeholder that Text() returns for an absent value.
    EXPECT_EQ(CString(c.after ? c.after : "<missing>"), Text("AppSetup"));
  }
  ASSERT_TRUE(key.SetValue("AppSetup", "one,two"));
  EXPECT_TRUE(RegistryValueContains(HKEY_LOCAL_MACHINE, kKey, "AppSetup", "TWO"));
  EXPECT_TRUE(RegistryAddRemoveListItem(HKEY_LOCAL_MACHINE, kKey, TRUE, "AppSetup", "one", ","));
  EXPECT_EQ("two", Text("AppSetup"));
  // A missing key is a failure even when adding, whereas a missing value is not.
  EXPECT_FALSE(RegistryAddRemoveListItem(HKEY_LOCAL_MACHINE, "Software\\None", FALSE, "AppSetup", "x", ","));
}

TEST_F(RegistryTest, EnumerationAndSearch) {
  CRegistry& key = Key();
  key.SetValue("first", 1);
  // A pointer with a length stores binary data, which is what EnumNextBinaryValue looks for below.
  key.SetValue("blob1", "\x01\x02", 2);
  key.SetValue("text", "t");
  key.SetValue("blob2", "\x03", 1);
  // OpenSubKey makes the key if it is missing, so the call alone is enough to set up a sub-key.
  key.OpenSubKey("Beta");
  key.OpenSubKey("alpha");
  EXPECT_EQ(4u, key.GetValueCount());
  EXPECT_EQ(2u, key.GetSubKeyCount());
  char name[50];
  // The position is kept in the key object: each call goes on after the last hit and passes over
  // values of other types, here "first" and "text".
  ASSERT_TRUE(key.EnumNextBinaryValue(name, sizeof name));
  EXPECT_STREQ("blob1", name);
  ASSERT_TRUE(key.EnumNextBinaryValue(name, sizeof name));
  EXPECT_STREQ("blob2", name);
  EXPECT_FALSE(key.EnumNextBinaryValue(name, sizeof name));
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, key.GetLastError());
  CString found;
  // The search ignores case, but the name handed back is spelled as it was created.
  EXPECT_TRUE(key.FindSubKey("BETA", &found));
  EXPECT_EQ("Beta", found);
  EXPECT_FALSE(key.FindSubKey("gamma"));
  // Sub-keys are listed by name without regard to case. "alpha" comes first although "Beta" was
  // made earlier and a capital B sorts before a small a by byte value.
  ASSERT_TRUE(key.EnumKey(0, name, sizeof name));
  EXPECT_STREQ("alpha", name);
  EXPECT_TRUE(key.ExistValue("TEXT"));
  EXPECT_TRUE(key.DeleteAllValues());
  EXPECT_EQ(0u, key.GetValueCount());
}

TEST_F(RegistryTest, CopyRenameAndDeleteTrees) {
  CRegistry& key = Key();
  {
    auto tree = key.OpenSubKey("Old");
    tree->SetValue("top", "1");
    // One call makes both levels, so the tree is deep enough to show whether copy, rename and
    // delete go all the way down.
    auto deep = tree->OpenSubKey("Child\\Grandchild");
    deep->SetValue("deep", 42);
  }
  // The destination comes before the source, and the two may lie under different roots.
  EXPECT_TRUE(CopyRegistryKey(HKEY_CURRENT_USER, "Software\\Copy", HKEY_LOCAL_MACHINE, "Software\\Brevok\\Test\\Old"));
  CRegistry copied(HKEY_CURRENT_USER, "Software\\Copy\\Child\\Grandchild", nullptr, KEY_READ);
  DWORD deep = 0;
  ASSERT_TRUE(copied.Open());
  EXPECT_TRUE(copied.QueryValue("deep", deep));
  EXPECT_EQ(42u, deep);

  // After a rename the old name must be gone and the whole tree below it reachable under the new
  // one.
  EXPECT_TRUE(key.RenameKey("Old", "New"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Test\\Old"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Test\\New\\Child\\Grandchild"));
  // A rename that fails for want of a source must not leave an empty destination.
  EXPECT_FALSE(key.RenameKey("Missing", "Other"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Test\\Other"));

  EXPECT_FALSE(DeleteRegistryKeyAndSubKeys(HKEY_LOCAL_MACHINE, "NoBackslash"));
  EXPECT_FALSE(DeleteRegistryKeyAndSubKeys(HKEY_LOCAL_MACHINE, "Software\\Absent\\Key"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Absent"));  // nothing made on the way
  EXPECT_TRUE(DeleteRegistryKeyAndSubKeys(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Test\\New"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Test\\New"));
  // The tree was deleted just above, so this second attempt has to fail; the reason is read from
  // the global last error, not from the key's own.
  EXPECT_FALSE(key.DeleteKeyAndSubKeys("New"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
}

// A copy that writes into the tree it is still reading could meet its own output again and again,
// so such a destination has to be refused before anything is made.
TEST_F(RegistryTest, ACopyIntoTheSourcesOwnSubTreeIsRefused) {
  CRegistry& key = Key();
  key.OpenSubKey("Old\\Child")->SetValue("v", 1u);
  struct Case {
    const char* destination;
    const char* source;
  };
  // Covers a direct child, the source itself and a destination two missing levels further down.
  for (const Case& c : {Case{"Old\\Inside", "Old"}, Case{"Old", "Old"}, Case{"Old\\Child\\Deeper\\Still", "Old\\Child"}}) {
    SCOPED_TRACE(c.destination);
    EXPECT_FALSE(key.CopyKey(c.destination, c.source));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, key.GetLastError());
    // The code is shown in decimal and as eight hexadecimal digits: 87 is 0x57.
    EXPECT_EQ(CString("The parameter is incorrect. (87/00000057h)"), key.GetLastErrorText());
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, CString(kKey) + "\\" + c.destination + "\\Child\\Child"));
  }
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, CString(kKey) + "\\Old\\Inside"));
  // The same key reached through another root, and a destination made by the call itself.
  EXPECT_FALSE(CopyRegistryKey(HKEY_CLASSES_ROOT, "Copy", HKEY_LOCAL_MACHINE, "Software"));
  // HKEY_CLASSES_ROOT maps to Software\Classes of the machine root, so its key Copy lies inside
  // the source although the two paths share no text.
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ::GetLastError());
  EXPECT_FALSE(CopyRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Test\\Old\\Child\\Copy", HKEY_LOCAL_MACHINE,
                               "Software\\Brevok\\Test\\Old"));
  // A sibling whose name starts with the source's, or a key above the source, is no sub-tree of it.
  EXPECT_TRUE(key.CopyKey("OldCopy", "Old"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, CString(kKey) + "\\OldCopy\\Child"));
  EXPECT_TRUE(CopyRegistryKey(HKEY_LOCAL_MACHINE, kKey, HKEY_LOCAL_MACHINE, "Software\\Brevok\\Test\\Old\\Child"));
  DWORD copied = 0;
  // Copying Child upwards onto kKey puts its value v directly into the fixture's key, which sees
  // it without being opened again.
  EXPECT_TRUE(key.QueryValue("v", copied));
  EXPECT_EQ(1u, copied);
}

// The first argument selects the machine root when TRUE and the user root when FALSE. A display
// name passed along acts as a guard: an entry with another name is neither reported as found nor
// deleted.
TEST_F(RegistryTest, UninstallEntries) {
  const char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trovanel";
  TUninstallInfo info;
  info.DisplayVersion = "1.2";
  // A size of 0 counts as not given, and so does an empty Publisher; neither gets a value in the
  // entry.
  info.EstimatedSize = 0;
  ASSERT_TRUE(SetUninstallEntry(TRUE, "Trovanel", "Trovanel Client", "/usr/bin/remove", info));
  CRegistry entry(HKEY_LOCAL_MACHINE, kEntry, nullptr, KEY_READ);
  ASSERT_TRUE(entry.Open());
  EXPECT_FALSE(entry.ExistValue("Publisher"));
  EXPECT_FALSE(entry.ExistValue("EstimatedSize"));
  EXPECT_TRUE(entry.ExistValue("DisplayVersion"));

  TUninstallInfo read;
  read.Publisher = "untouched";
  // The key exists but its display name differs, so the call fails and DisplayName stays empty.
  EXPECT_FALSE(GetUninstallEntry(TRUE, &read, "Trovanel", "Other Name"));
  EXPECT_EQ("", read.DisplayName);
  EXPECT_TRUE(GetUninstallEntry(TRUE, &read, "Trovanel", "Trovanel Client"));
  EXPECT_EQ("Trovanel Client", read.DisplayName);
  EXPECT_EQ("/usr/bin/remove", read.UninstallString);
  EXPECT_EQ("1.2", read.DisplayVersion);
  EXPECT_EQ("untouched", read.Publisher);  // no value: the field stays

  EXPECT_FALSE(DeleteUninstallEntry(TRUE, "Absent", nullptr));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Absent"));
  EXPECT_FALSE(DeleteUninstallEntry(TRUE, "Trovanel", "Other Name"));
  EXPECT_TRUE(DeleteUninstallEntry(TRUE, "Trovanel", "Trovanel Client"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kEntry));
  // The entry was written to the machine root; looking under the user root must fail and make no
  // keys there.
  EXPECT_FALSE(DeleteUninstallEntry(FALSE, "Trovanel", nullptr));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft"));
}

TEST(RegistryNames, RootNamesBothWays) {
  EXPECT_EQ(HKEY_LOCAL_MACHINE, GetHKEYFromName("hkey_local_machine"));
  EXPECT_EQ(HKEY_USERS, GetHKEYFromName("HKEY_USERS"));
  // This root is unknown in both directions: the lookup gives nullptr and the reverse gives a
  // fixed text, so callers have to check for both.
  EXPECT_EQ(nullptr, GetHKEYFromName("HKEY_CURRENT_CONFIG"));
  EXPECT_EQ("HKEY_CLASSES_ROOT", GetHKEYName(HKEY_CLASSES_ROOT));
  EXPECT_EQ("Unknown HKEYRoot", GetHKEYName(HKEY_CURRENT_CONFIG));
}

}  // namespace

namespace {

TEST(RegistryLogger, CallsAreTracedToTheRegistryCategory) {
  TempRoot root;
  CLogger* before = CLogFactory::Instance().GetLogger("net.brevok.common.registry");
  // Reloading puts a new logger object into the factory, so a pointer fetched earlier no longer
  // names the one in use.
  CLogger* log = CRegistry::ReloadLogger();
  EXPECT_NE(before, log);
  EXPECT_EQ(log, CLogFactory::Instance().GetLogger("net.brevok.common.registry"));
  CCaptureAppender capture("Capture", PRIORITY_ALL);
  log->SetLevel(PRIORITY_DEBUG);
  // Without additivity the messages stay with this logger and are not passed on to the appenders
  // of its parents.
  log->SetAdditivity(FALSE);
  // The logger is given the address of a local object, so it has to be replaced before capture
  // goes out of scope.
  log->AddAppender(&capture);
  {
    CRegistry key(HKEY_CURRENT_USER, "Software\\Traced");
    key.Close();
    // Open(TRUE) first tries a plain open, which logs error 2 for the missing key, and then
    // creates it; both messages are expected below.
    key.Open(TRUE);
  }
  EXPECT_TRUE(capture.Contains("CRegistry::Close Software\\Traced (not opened)"));
  EXPECT_TRUE(capture.Contains("CRegistry::Open error (The system cannot find the file specified. (2/00000002h))"));
  EXPECT_TRUE(capture.Contains("CRegistry::Open Ok (Key created)!!!"));
  CRegistry::ReloadLogger();  // the next logger no longer holds the appender
}

}  // namespace
