/*
 * Drives the accessor functions of the settings list and compares them with an expected table and
 * with hand-worked cases. The list macro is expanded here into one TMembers record of lambdas per
 * key, so the largest test can put each setting through the same steps: default, store, read back,
 * delete, JSON. Expected values come from keys.txt, with their computed parts filled in by
 * ResolveDefault, and stored bytes are checked through Raw, which bypasses the accessors. Each
 * test starts with a TempRoot and counts on an empty store after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Registry.h"
#include "platform/Module.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/SettingsList.h"

namespace {

// One row of testdata/settings/keys.txt, written from the product's settings lists.
struct TExpected {
  // The second to fifth fields of a row, in file order; the first field becomes the map key.
  // ExpectedRaw compares kind with "string", "BOOL", "DWORD" and "int" and takes any other text as
  // a WORD.
  std::string subKey, valueName, kind, fallback;
};

// Splits each row at its bars, skipping empty lines and lines that start with '#'. A row must have
// at least five fields, because they are indexed without a check. A file that cannot be opened
// gives an empty map, and a repeated key overwrites its earlier row; both show up in the count of
// 166 that the caller asserts.
std::map<std::string, TExpected> ExpectedKeys() {
  std::map<std::string, TExpected> rows;
  std::ifstream in(TROVANEL_TESTDATA_DIR "/settings/keys.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields are kept, so positions stay fixed: "K|S||string|" gives K, S, an empty name,
    // string and, from the push after the loop, an empty default.
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
      fields.push_back(line.substr(start, bar - start));
    }
    // No bar follows the last field, so the loop leaves it over; this adds the rest of the line.
    fields.push_back(line.substr(start));
    rows[fields[0]] = {fields[1], fields[2], fields[3], fields[4]};
  }
  return rows;
}

// The default of the list with its computed parts worked out for an empty store.
CString ResolveDefault(const std::string& fallback) {
  // Replace works in place, and a default without any of the markers comes back unchanged.
  CString text(fallback.c_str());
  text.Replace("{program}", GetModuleDirectory());
  text.Replace("{root}", TrovanelRoot());
  text.Replace("{env:MyTrovanelWorkDir}/", "");  // unset in these tests
  // A screen of size zero. The cases in ComputedDefaultsFollowWhatTheyAreMadeOf fit half the width
  // less 180 and half the height less 250, so 0 by 0 gives -180 and -250.
  text.Replace("{screen-x}", "-180");            // no display under the test root
  text.Replace("{screen-y}", "-250");
  return text;
}

// The compact JSON text of an object.
std::string Compact(const CJSon& json) {
  // The printed text is heap memory that the caller must free, hence the copy first. The null
  // check matters because a std::string cannot be built from a null pointer, while free accepts
  // one.
  char* text = JSonPrintUnformatted(json.GetNode());
  std::string result = text ? text : "";
  free(text);
  return result;
}

// These overloads bring each kind to text, so that a single std::function signature can hold the
// getters of all settings. A BOOL is an int and takes the %d form.
CString Text(const CString& value) { return value; }
CString Text(DWORD value) { return FormatString("%u", value); }
CString Text(int value) { return FormatString("%d", value); }
CString Text(WORD value) { return FormatString("%u", value); }

// The values the writers are tried with, and what they read back as.
#define SAMPLE_String(K) CString("v-" #K)
// 2 is true without being 1, which tells apart the two paths: the registry keeps the number 2,
// while JSON brings it back as 1.
#define SAMPLE_Bool(K) BOOL(2)
// The top bit is set, so a DWORD that passed through a signed type and was not converted back
// would read as a negative number.
#define SAMPLE_Dword(K) DWORD(0xFEDCBA98u)
#define SAMPLE_Int(K) int(-7)
// 48879 is above 32767, so a WORD treated as a signed 16-bit number would come back negative.
#define SAMPLE_Word(K) WORD(0xBEEF)

// The members of one setting, reached by the setting's own names.
struct TMembers {
  // Points at the literal made by #K, so copies of the record can share it.
  const char* key;
  // False for a JSON alias. The registry functions below then stay empty, and calling an empty
  // std::function throws, so callers test this flag first.
  bool registry;
  CString sample;
  // The first three return the value as text: from the machine, from the user, and from the getter
  // that combines both. The path is the subkey and value name joined by a backslash.
  std::function<CString()> hklm, hkcu, effective, path;
  std::function<CString(bool machine)> into;  // "<result>:<value>"
  // True selects HKLM and false HKCU, here as in the function above.
  std::function<BOOL(bool machine)> set, remove;
  std::function<CString(const CJSon&)> jsonGet;
  std::function<void(CJSon&)> jsonAdd, jsonSetSample;
  // Stores the value found in the JSON object under HKLM. It is set for aliases too, which makes
  // it their only way into the store here.
  std::function<BOOL(const CJSon&)> fromJSon;
};

// The ADD_ and REGISTRY_ macros are picked by pasting the shape column of the list onto their
// prefix, so a new shape in the list needs one of each.
#define ADD_Plain(K) [](CJSon& json) { JSonAddHKLM##K(json); }
#define ADD_JSonAlias(K) ADD_Plain(K)
// This function also takes the flag that selects the default; 1 stands for the plain
// "%PRINTER_NAME%" form.
#define ADD_NameFormat(K) [](CJSon& json) { JSonAddHKLM##K(json, 1); }
// Fills the registry part of a variable m that must exist where the macro is expanded. The value
// given to the reading getter starts as the sample, not the default, so a getter that failed
// without writing the default would be noticed.
#define REGISTRY_MEMBERS(K, kind)                                                                  \
  m.registry = true;                                                                               \
  m.hklm = [] { return Text(RegGetHKLM##K()); };                                                   \
  m.hkcu = [] { return Text(RegGetHKCU##K()); };                                                   \
  m.effective = [] { return Text(RegGet##K()); };                                                  \
  m.path = [] { return RegValuePath##K(); };                                                       \
  m.into = [](bool machine) {                                                                      \
    SETTING_TYPE_##kind value = SAMPLE_##kind(K);                                                  \
    BOOL read = machine ? RegGetHKLM##K(value) : RegGetHKCU##K(value);                             \
    return FormatString("%d:", read) + Text(value);                                                \
  };                                                                                               \
  m.set = [](bool machine) {                                                                       \
    return machine ? RegSetHKLM##K(SAMPLE_##kind(K)) : RegSetHKCU##K(SAMPLE_##kind(K));            \
  };                                                                                               \
  m.remove = [](bool machine) { return machine ? RegDeleteHKLM##K() : RegDeleteHKCU##K(); };
#define REGISTRY_Plain(K, kind) REGISTRY_MEMBERS(K, kind)
#define REGISTRY_NameFormat(K, kind) REGISTRY_MEMBERS(K, kind)
// An alias has no registry functions of its own, so naming them here would not compile.
#define REGISTRY_JSonAlias(K, kind) m.registry = false;
// Builds one record and appends it to a vector named all in the expanding function. The braces
// give each expansion its own m. The location, name, fallback and flags columns go unused, since
// the test takes those facts from keys.txt instead. The JSON key is checked on the spot against
// the setting's name.
#define MEMBERS(K, location, name, kind, fallback, shape, flags)                                 \
  {                                                                                              \
    TMembers m{};                                                                                \
    m.key = #K;                                                                                  \
    m.sample = Text(SAMPLE_##kind(K));                                                           \
    REGISTRY_##shape(K, kind);                                                                   \
    m.jsonGet = [](const CJSon& json) { return Text(JSonGet##K(json)); };                        \
    m.jsonAdd = ADD_##shape(K);                                                                  \
    m.jsonSetSample = [](CJSon& json) { JSonSet##K(json, SAMPLE_##kind(K)); };                   \
    m.fromJSon = [](const CJSon& json) { return RegSetHKLMFromJSon##K(json); };                  \
    EXPECT_STREQ(#K, JSonKey##K());                                                              \
    all.push_back(m);                                                                            \
  }

// The records follow the order of the list. EXPECT_STREQ inside the expansion reports a wrong JSON
// key without stopping the build of the vector.
std::vector<TMembers> AllMembers() {
  std::vector<TMembers> all;
  TROVANEL_SETTINGS(MEMBERS)
  return all;
}

// The raw value as the store holds it: "<type>:<bytes>" ("missing" when it cannot be read).
std::string Raw(HKEY root, const std::string& subKey, const std::string& name) {
  // Reads with CRegistry directly, so a getter and a setter that made the same mistake could not
  // hide it from each other.
  CRegistry key(root, subKey.c_str(), nullptr, KEY_READ);
  BYTE data[256];
  DWORD type = 0, size = sizeof data;
  if (!key.Open() || !key.QueryValue(name.c_str(), &type, data, &size)) return "missing";
  // The size is passed along because the bytes may hold zeros: a text includes its NUL, and the
  // WORD sample 0xBEEF has two zero bytes in its four.
  return std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
}

// The stored form of the sample: a REG_SZ text with its NUL, or a REG_DWORD (a BOOL as boolBits).
std::string ExpectedRaw(const std::string& kind, const char* key, DWORD boolBits) {
  // The NUL is appended as a one-character string, because a terminator inside a literal would be
  // dropped on conversion.
  if (kind == "string") return "1:v-" + std::string(key) + std::string(1, '\0');
  // The caller passes 2 for a BOOL written by the registry setters and 1 for one that came through
  // JSON. The narrower WORD is widened to a DWORD with zeros.
  DWORD bits = kind == "BOOL" ? boolBits : kind == "DWORD" ? 0xFEDCBA98u : kind == "int" ? DWORD(-7) : 0xBEEFu;
  return "4:" + std::string(reinterpret_cast<const char*>(&bits), 4);
}

}  // namespace

// Goes over the settings twice. The first pass only reads an empty store and expects defaults; the
// second writes samples and removes them again. They cannot be merged, because the check between
// them needs a store that nothing has written to.
TEST(SettingsTest, EveryKeyHasItsLocationKindDefaultAndMembers) {
  TempRoot root;
  ScopedEnv workDir("MyTrovanelWorkDir", nullptr);
  std::map<std::string, TExpected> expected = ExpectedKeys();
  std::vector<TMembers> all = AllMembers();
  // With equal counts, and each listed key looked up in the table below, the table has no row left
  // over as long as the listed keys are distinct.
  ASSERT_EQ(166u, expected.size());
  ASSERT_EQ(166u, all.size());
  ASSERT_EQ(166, SettingCount);

  for (const TMembers& m : all) {
    SCOPED_TRACE(m.key);
    // Must come before the subscript, which would insert an empty row for an unknown key.
    ASSERT_TRUE(expected.count(m.key));
    const TExpected& e = expected[m.key];
    CString fallback = ResolveDefault(e.fallback);
    CJSon empty;
    if (m.registry) {
      EXPECT_EQ(fallback, m.hklm());
      EXPECT_EQ(fallback, m.hkcu());
      EXPECT_EQ(fallback, m.effective());
      // The result 0 says that nothing was stored, yet the value has been replaced by the default.
      EXPECT_EQ("0:" + fallback, m.into(true));
      EXPECT_EQ("0:" + fallback, m.into(false));
      EXPECT_FALSE(m.remove(true));
      EXPECT_EQ(CString((e.subKey + "\\" + e.valueName).c_str()), m.path());
    }
    // The object was empty and so is the store, so the member added here carries the default.
    m.jsonAdd(empty);
    // The name format is added with its flag, which chooses the default.
    bool flagged = std::string(m.key) == "TrovanelSvcAutoCreatedPrinterNameFormat";
    EXPECT_EQ(flagged ? CString("%PRINTER_NAME%") : fallback, m.jsonGet(empty));
  }
  // Reading defaults and deleting absent values must not create keys as a side effect.
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Brevok"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Brevok"));

  for (const TMembers& m : all) {
    SCOPED_TRACE(m.key);
    const TExpected& e = expected[m.key];
    const TSettingInfo* info = CSettingsList::Find(m.key);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(e.subKey, info->subKey);
    EXPECT_EQ(e.valueName, info->valueName);
    if (m.registry) {
      std::string raw = ExpectedRaw(e.kind, m.key, 2);
      // The machine value is written, checked and removed before the user value is set. The
      // effective getter further down can then only get the sample from HKCU.
      ASSERT_TRUE(m.set(true));
      EXPECT_EQ(raw, Raw(HKEY_LOCAL_MACHINE, e.subKey, e.valueName));
      EXPECT_EQ(m.sample, m.hklm());
      EXPECT_EQ("1:" + m.sample, m.into(true));
      EXPECT_TRUE(m.remove(true));
      EXPECT_EQ("missing", Raw(HKEY_LOCAL_MACHINE, e.subKey, e.valueName));
      ASSERT_TRUE(m.set(false));
      EXPECT_EQ(raw, Raw(HKEY_CURRENT_USER, e.subKey, e.valueName));
      EXPECT_EQ(m.sample, m.hkcu());
      EXPECT_EQ(m.sample, m.effective());
      EXPECT_TRUE(m.remove(false));
    }
    // Through JSON a BOOL travels as true, and comes back as 1.
    CString carried = e.kind == "BOOL" ? CString("1") : m.sample;
    CJSon section;
    // A member of that name already exists, so the setter has to replace it. Had it appended a
    // second one, the getter would return the first, "placeholder".
    section.AddString(m.key, "placeholder");
    m.jsonSetSample(section);
    EXPECT_EQ(carried, m.jsonGet(section));
    ASSERT_TRUE(m.fromJSon(section));
    // For an alias this is the check that it writes to the subkey and value name of its row.
    EXPECT_EQ(ExpectedRaw(e.kind, m.key, 1), Raw(HKEY_LOCAL_MACHINE, e.subKey, e.valueName));
    CJSon reply;
    m.jsonAdd(reply);
    EXPECT_EQ(carried, m.jsonGet(reply));
    CRegistry key(HKEY_LOCAL_MACHINE, e.subKey.c_str());
    ASSERT_TRUE(key.Open());
    // Deleted by name and not through m.remove, which is empty for an alias.
    ASSERT_TRUE(key.DeleteValue(e.valueName.c_str()));
  }
}

// Pins down the conversions at the edges of each kind: narrowing to WORD, the sign of a DWORD in
// JSON, the truth of a BOOL, and fractions.
TEST(SettingsTest, KindRules) {
  TempRoot root;
  CRegistry root_key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel");
  ASSERT_TRUE(root_key.Open(TRUE));
  ASSERT_TRUE(root_key.SetValue("TrovanelLanguage", DWORD(70000)));
  // Only the low 16 bits are kept: 70000 - 65536 = 4464.
  EXPECT_EQ(4464, RegGetHKLMTrovanelLanguage());
  ASSERT_TRUE(RegSetHKLMTrovanelLanguage(0xFFFF));
  CJSon json;
  JSonAddHKLMTrovanelLanguage(json);
  EXPECT_EQ(65535, json.GetInt("TrovanelLanguage"));

  // The default has all 32 bits set. Read from JSON as an int it is -1, and the DWORD getter turns
  // it back into 4294967295.
  EXPECT_EQ(4294967295u, RegGetHKLMTrovanelSvcDumpResourcesUsageInterval());
  JSonAddHKLMTrovanelSvcDumpResourcesUsageInterval(json);
  EXPECT_EQ(-1, json.GetInt("TrovanelSvcDumpResourcesUsageInterval"));
  EXPECT_EQ(4294967295u, JSonGetTrovanelSvcDumpResourcesUsageInterval(json));

  ASSERT_TRUE(RegSetHKLMTrovanelSvcDebugMode(2));
  EXPECT_EQ(2, RegGetHKLMTrovanelSvcDebugMode());
  JSonAddHKLMTrovanelSvcDebugMode(json);
  EXPECT_TRUE(json.IsTrue("TrovanelSvcDebugMode"));

  // The stored numbers below lose their fraction toward zero, 3.9 to 3 and -2.5 to -2, and 70000
  // wraps to 4464 as it does when read from the registry.
  CJSon received("{\"trovanelsvcdebugmode\": 1, \"TROVANELALERTFROM\": 5, \"TrovanelAlertsType\": 3.9,"
                 " \"TrovanelCompressionLevel\": -2.5, \"TrovanelLanguage\": 70000}");
  EXPECT_FALSE(JSonGetTrovanelSvcDebugMode(received));  // a number is not true
  EXPECT_EQ("", JSonGetTrovanelAlertFrom(received));     // nor a text
  ASSERT_TRUE(RegSetHKLMFromJSonTrovanelAlertsType(received));
  EXPECT_EQ(3u, RegGetHKLMTrovanelAlertsType());
  ASSERT_TRUE(RegSetHKLMFromJSonTrovanelCompressionLevel(received));
  EXPECT_EQ(-2, RegGetHKLMTrovanelCompressionLevel());
  ASSERT_TRUE(RegSetHKLMFromJSonTrovanelLanguage(received));
  EXPECT_EQ(4464, RegGetHKLMTrovanelLanguage());

  CJSon twice("{\"TrovanelAlertFrom\": \"first\"}");
  // Adding does not look for an existing member, so the object ends up with two of the same name
  // and the getter returns the earlier one.
  JSonAddHKLMTrovanelAlertFrom(twice);
  EXPECT_EQ(2, twice.GetCount());
  EXPECT_EQ("first", JSonGetTrovanelAlertFrom(twice));
  CJSon replaced("{\"trovanelalertfrom\": \"old\", \"other\": 1}");
  // Setting finds the old member without regard to case, keeps its place before "other" and gives
  // it the list's own spelling.
  JSonSetTrovanelAlertFrom(replaced, "new");
  EXPECT_EQ("{\"TrovanelAlertFrom\":\"new\",\"other\":1}", Compact(replaced));
}

// A stored value counts as a number when it has exactly four bytes, whatever its type; otherwise
// the getter returns the default, here -1.
TEST(SettingsTest, ValuesTheNumberGettersCannotReadGiveTheDefault) {
  TempRoot root;
  CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel");
  ASSERT_TRUE(key.Open(TRUE));
  EXPECT_EQ(-1, RegGetHKLMTrovanelCompressionLevel());
  ASSERT_TRUE(key.SetValue("SockZCompressionLevel", "9"));  // two bytes: no level
  EXPECT_EQ(-1, RegGetHKLMTrovanelCompressionLevel());
  ASSERT_TRUE(key.SetValue("SockZCompressionLevel", DWORD64(3)));  // eight bytes: no level either
  EXPECT_EQ(-1, RegGetHKLMTrovanelCompressionLevel());
  // The length is given explicitly since the data contains zeros; the low byte comes first, which
  // makes 3.
  ASSERT_TRUE(key.SetValue("SockZCompressionLevel", REG_BINARY, "\x03\0\0\0", 4));  // any type of 4 bytes
  EXPECT_EQ(3, RegGetHKLMTrovanelCompressionLevel());
  ASSERT_TRUE(key.SetValue("SockZCompressionLevel", DWORD(0xFFFFFFFF)));
  EXPECT_EQ(-1, RegGetHKLMTrovanelCompressionLevel());
  // An empty text is a value, not the default.
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBName(""));
  EXPECT_EQ("", RegGetHKLMTrovanelArcDBName());
}

// The effective getter tries HKCU, then HKLM, then the default. A user key that exists without the
// value must not end the search.
TEST(SettingsTest, PerUserValueWinsInTheEffectiveGetter) {
  TempRoot root;
  ASSERT_TRUE(RegSetHKLMTrovanelUSRReader(89));
  CRegistry userKey(HKEY_CURRENT_USER, "Software\\Brevok\\Trovanel\\TrovanelThin");
  ASSERT_TRUE(userKey.Open(TRUE));
  EXPECT_EQ(89, RegGetTrovanelUSRReader());  // a user key without the value
  ASSERT_TRUE(RegSetHKCUTrovanelUSRReader(2));
  EXPECT_EQ(2, RegGetTrovanelUSRReader());
  EXPECT_TRUE(RegDeleteHKLMTrovanelUSRReader());
  EXPECT_TRUE(RegDeleteHKCUTrovanelUSRReader());
  EXPECT_EQ(89, RegGetTrovanelUSRReader());  // the default
  EXPECT_FALSE(RegDeleteHKCUTrovanelUSRReader());
}

// There are three defaults: the placeholder without a flag, the bare printer name for 1 and the
// session form for 0. A stored value wins over them.
TEST(SettingsTest, NameFormatDefaultsFollowTheFlag) {
  TempRoot root;
  const char* placeholder = "[Set in GetDefaultAutoCreatedPrinterNameFormat]";
  const char* session = "Trovanel-%PRINTER_NAME% (on %TROVANELS_SERVER%) in session %SESSION_NUM%";
  EXPECT_EQ(placeholder, RegGetHKLMTrovanelSvcAutoCreatedPrinterNameFormat());
  EXPECT_EQ("%PRINTER_NAME%", RegGetHKLMTrovanelSvcAutoCreatedPrinterNameFormat(1));
  EXPECT_EQ(session, RegGetHKCUTrovanelSvcAutoCreatedPrinterNameFormat(0));
  EXPECT_EQ(placeholder, RegGetTrovanelSvcAutoCreatedPrinterNameFormat());
  CString value;
  // Returns FALSE for an absent value but still fills in the default chosen by the flag.
  EXPECT_FALSE(RegGetHKLMTrovanelSvcAutoCreatedPrinterNameFormat(value, 0));
  EXPECT_EQ(session, value);
  CJSon json;
  JSonAddHKLMTrovanelSvcAutoCreatedPrinterNameFormat(json, 1);
  EXPECT_EQ("%PRINTER_NAME%", json.GetString("TrovanelSvcAutoCreatedPrinterNameFormat"));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcAutoCreatedPrinterNameFormat(""));
  EXPECT_EQ("", RegGetHKLMTrovanelSvcAutoCreatedPrinterNameFormat(1));  // stored, even empty
}

TEST(SettingsTest, ComputedDefaultsFollowWhatTheyAreMadeOf) {
  TempRoot root;
  // The folders the programs write are the root's, wherever the programs are installed.
  ASSERT_TRUE(RegSetHKLMTrovanelInstallDir("/opt/trovanel/"));
  std::string logs = root / "var/log/trovanel", state = root / "var/lib/trovanel";
  EXPECT_EQ(logs + "/TrovanelMonLogDir", RegGetHKLMTrovanelMonLogDir().GetString());
  EXPECT_EQ(logs + "/TrovanelSvcLogDir", RegGetHKCUTrovanelSvcLogDir().GetString());  // machine folder, per user too
  EXPECT_EQ(state + "/TrovanelSvcWorkDir", RegGetHKLMTrovanelSvcWorkDir().GetString());
  EXPECT_EQ(state + "/TrovanelMonWorkDir", RegGetHKLMTrovanelMonWorkDir().GetString());
  EXPECT_EQ(state + "/DocumentsArchiveDir", RegGetHKLMTrovanelArcArchiveDir().GetString());
  {
    // The trailing slash must not be doubled in the path. The inner scope ends before the variable
    // is set again below.
    ScopedEnv workDir("MyTrovanelWorkDir", "/var/work/");
    EXPECT_EQ("/var/work/_APNSClient.pem", RegGetHKLMTrovanelSvcMobileServerAPNSClientCertificatePath());
  }
  ScopedEnv workDir("MyTrovanelWorkDir", nullptr);
  // Without a work folder the default is the bare file name, with no leading slash.
  EXPECT_EQ("_APNSClient.pem", RegGetHKLMTrovanelSvcMobileServerAPNSClientCertificatePath());

  struct Screen {
    const char* mode;
    int left, top;
  } screens[] = {{"1920x1080", 780, 290}, {"300x200", -30, -150}};
  for (const Screen& screen : screens) {
    std::filesystem::create_directories(root / "sys/class/drm/card0-HDMI-A-1");
    std::ofstream(root / "sys/class/drm/card0-HDMI-A-1/status") << "connected\n";
    // The first mode counts: 1024x768 would give a left of 332. The temporary streams close at the
    // end of their statements, so the files are complete before the getters read them, and opening
    // them again in the next round truncates them.
    std::ofstream(root / "sys/class/drm/card0-HDMI-A-1/modes") << screen.mode << "\n1024x768\n";
    EXPECT_EQ(screen.left, RegGetHKLMTrovanelUSRPosLeft()) << screen.mode;
    EXPECT_EQ(screen.top, RegGetHKCUTrovanelUSRPosTop()) << screen.mode;
  }
}

// Writes through the alias key and reads through the main one. Four backslashes in the source are
// two in the JSON text and one in the value.
TEST(SettingsTest, TheSecondPdfPathKeyNamesTheSameValue) {
  TempRoot root;
  CJSon section("{\"TrovanelUSRStationPDFPath\": \"PDF\\\\Out\"}");
  ASSERT_TRUE(RegSetHKLMFromJSonTrovanelUSRStationPDFPath(section));
  EXPECT_EQ("PDF\\Out", RegGetHKLMTrovanelUSRPDFPath());
  CJSon reply;
  JSonAddHKLMTrovanelUSRStationPDFPath(reply);
  JSonAddHKLMTrovanelUSRPDFPath(reply);
  EXPECT_EQ("{\"TrovanelUSRStationPDFPath\":\"PDF\\\\Out\",\"TrovanelUSRPDFPath\":\"PDF\\\\Out\"}",
            Compact(reply));
}

// A default is what the console's pages show and what runs when nothing is stored: none names a folder,
// program or script of the other platform. No default is a text sent to a Windows peer.
TEST(SettingsTest, NoDefaultNamesAWindowsForm) {
  TempRoot root;
  ScopedEnv workDir("MyTrovanelWorkDir", "/var/work");
  // Matches a backslash, a drive letter followed by a slash or the end, a Windows variable, or a
  // program extension. The word boundary before the letter keeps "http:/" from counting as a
  // drive.
  const std::regex windowsForm(R"(\\|\b[a-z]:(/|$)|%(appdata|localappdata|homedrive|homepath|userprofile|)"
                               R"(programfiles[^%]*|systemroot|windir)%|\.(exe|bat|cmd)\b)",
                               std::regex::icase);
  for (const TMembers& m : AllMembers()) {
    CJSon defaults;
    // Going through JSON reaches the aliases as well, which have no registry getters.
    m.jsonAdd(defaults);
    std::string fallback = m.jsonGet(defaults).GetString();
    EXPECT_FALSE(std::regex_search(fallback, windowsForm)) << m.key << ": " << fallback;
  }
  // Proves that the pattern can match; a broken one would let the loop above pass for any default.
  for (const char* windows : {"c:", "D:/x", "%APPDATA%/x", "%ProgramFiles(x86)%", "a\\b", "ps2pdf14.BAT"}) {
    EXPECT_TRUE(std::regex_search(windows, windowsForm)) << windows;
  }
}
