/*
 * Pins down the JSON parser, the printers and the CJSon handle class by turning text into JSonNode
 * trees and printing those back for comparison with golden files or literals. Trees made by the
 * node functions are released with JSonDelete and printed text with free, while a CJSon owns its
 * tree unless it was made to refer into another one. Failures are reported through null results,
 * an error position inside the parsed text, or the Win32 last error for files. The allocator hooks
 * are shared by the whole process, so the test that replaces them has to put them back.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "commonlibcpp/base/JSon.h"
#include "platform/WinError.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

std::string Golden(const std::string& name) { return ReadFileBytes(std::string(TROVANEL_TESTDATA_DIR "/json/") + name); }

// The printer's text as a string (and the buffer released as callers do).
std::string Text(char* printed) {
  // The return value is built before owner goes out of scope, so the text is copied before the
  // buffer is freed.
  std::unique_ptr<char, decltype(&std::free)> owner(printed, &std::free);
  // A failed print shows up as a readable mismatch; building a std::string from a null pointer
  // would be undefined behaviour.
  return printed ? std::string(printed) : std::string("<null>");
}

std::string Compact(const CJSon& json) { return Text(JSonPrintUnformatted(json.GetNode())); }
std::string Formatted(const CJSon& json) { return Text(JSonPrint(json.GetNode())); }

}  // namespace

TEST(JSonGolden, FixturesPrintByteForByte) {
  for (const char* name : {"request", "array"}) {
    CJSon json;
    ASSERT_TRUE(json.LoadFromFile((std::string(TROVANEL_TESTDATA_DIR "/json/") + name + ".json").c_str())) << name;
    std::string formatted = Golden(std::string(name) + ".formatted.golden");
    std::string compact = Golden(std::string(name) + ".unformatted.golden");
    EXPECT_EQ(Formatted(json), formatted) << name;
    EXPECT_EQ(Compact(json), compact) << name;
    // The size argument must not show in the text: 1 and 4096 give the same output as the plain
    // printers.
    EXPECT_EQ(Text(JSonPrintBuffered(json.GetNode(), 1, TRUE)), formatted) << name;
    EXPECT_EQ(Text(JSonPrintBuffered(json.GetNode(), 4096, FALSE)), compact) << name;
    // Both printed forms read back to one tree, which then prints the same again (only the
    // number forms lose digits, once).
    std::string again = Compact(CJSon(compact.c_str()));
    EXPECT_EQ(Compact(CJSon(formatted.c_str())), again) << name;
    EXPECT_EQ(Compact(CJSon(again.c_str())), again) << name;
  }
}

TEST(JSonGolden, BuiltTreesPrintAsParsedOnes) {
  CJSon json;
  json.AddInt("a", 1);
  CJSon inner;
  json.AddJSon("b", inner);
  // An empty object still breaks the line, and its closing brace sits one tab left of where a
  // filled object would close: no tab here, one tab when the same tree is nested in the list
  // below.
  EXPECT_EQ(Formatted(json), "{\n\t\"a\":\t1,\n\t\"b\":\t{\n}\n}");
  CJSon list;
  list.CreateArray();
  list.AppendJSon(json);
  list.AppendString("x");
  list.AppendBool(true);
  // Array elements stay on one line, separated by ", ", but the array still counts as a level, so
  // the members of the object inside it get two tabs.
  EXPECT_EQ(Formatted(list), "[{\n\t\t\"a\":\t1,\n\t\t\"b\":\t{\n\t}\n\t}, \"x\", true]");
  EXPECT_EQ(Compact(list), "[{\"a\":1,\"b\":{}},\"x\",true]");
  CJSon empty;
  EXPECT_EQ(Formatted(empty), "{\n}");
  EXPECT_EQ(Compact(empty), "{}");
}

TEST(JSonPrinter, NumberForms) {
  // Whole numbers print without decimals, even 123456789012, which exceeds an int; fractions get
  // six decimals; very small or large values switch to exponent form. 1e60 is whole and yet uses
  // the exponent, 1234567890.5 does so because it is large and has a fraction, and -0.0 loses its
  // sign.
  struct Case {
    double value;
    const char* text;
  } cases[] = {{5, "5"},           {-17, "-17"},           {2.5, "2.500000"},
               {3000000000.0, "3000000000"}, {1e-7, "1.000000e-07"}, {1234567890.5, "1.234568e+09"},
               {-0.0, "0"},        {0.5, "0.500000"},      {-2147483648.0, "-2147483648"},
               {1e60, "1.000000e+60"}, {123456789012.0, "123456789012"}};
  for (const Case& c : cases) {
    CJSon list;
    list.CreateArray();
    list.AppendDouble(c.value);
    EXPECT_EQ(Compact(list), std::string("[") + c.text + "]") << c.value;
  }
  CJSon parsed("{\"big\": 3000000000, \"neg\": -2.9}");
  // 3000000000 lies above INT_MAX (2147483647) and reads as INT_MIN; -2.9 is cut toward zero to
  // -2, while GetDouble keeps the fraction.
  EXPECT_EQ(parsed.GetInt("big"), INT_MIN);
  EXPECT_EQ(parsed.GetInt("neg"), -2);
  EXPECT_DOUBLE_EQ(parsed.GetDouble("neg"), -2.9);
}

TEST(JSonPrinter, SixDecimalsAsTheCLibraryPrintsThem) {
  // These values sit where hand-made rounding goes wrong: 2.0000004999 must round down, -3.0000005
  // and 0.1234565 lie next to a tie that their binary value decides, and 1e-6 and 999999999.5 are
  // near the ends of the range printed with decimals.
  for (double value : {30.5, -0.25, 0.1, 0.3, 123456.789, 1e-6, 1.5e-6, 999999999.5, -3.0000005, 2.0000004999,
                       0.1234565, 8388607.875, 1.0 / 3, -700000.000001}) {
    CJSon list;
    list.CreateArray();
    list.AppendDouble(value);
    char expected[64];
    std::snprintf(expected, sizeof expected, "[%f]", value);
    EXPECT_EQ(Compact(list), expected) << value;
  }
}

TEST(JSonPrinter, EscapesControlCharactersOnly) {
  CJSon json;
  json.AddString("k\"ey", "\x01\x1f\b\f\n\r\t\"\\/ \xC3\xA9");
  EXPECT_EQ(Compact(json), "{\"k\\\"ey\":\"\\u0001\\u001f\\b\\f\\n\\r\\t\\\"\\\\/ \xC3\xA9\"}");
  CJSon back(Compact(json).c_str());
  EXPECT_EQ(back.GetString("k\"ey"), "\x01\x1f\b\f\n\r\t\"\\/ \xC3\xA9");
}

TEST(JSonParser, ValuesAndFailures) {
  struct Case {
    const char* text;
    const char* compact;  // null: does not parse
    int errorAt;          // offset of the failure
  } cases[] = {
      {"{}abc", "{}", 0},
      {"", nullptr, 0},
      {" \t\r\n", nullptr, 4},
      {"[1,]", nullptr, 3},
      {"{\"a\" 1}", nullptr, 5},
      {"{\"a\":1 \"b\":2}", nullptr, 7},
      {"{1:2}", nullptr, 1},
      {"[00]", nullptr, 2},
      {"x", nullptr, 0},
      {"nullx", "null", 0},
      {"truex", "true", 0},
      {"0123", "123", 0},
      {"00", "0", 0},
      {"1.e5", "1", 0},
      {"-", "0", 0},
      {"-.5", "-0.500000", 0},
      {"1e", "1", 0},
      {"25E-1", "2.500000", 0},
      {"1e400", "inf", 0},
      {"1e99999999999999999999", "inf", 0},
      {"\"abc", "\"abc\"", 0},
      {"\"a\\", "\"a\"", 0},
      {"\"\\q\\/\\\\\"", "\"q/\\\\\"", 0},
      {"\"\\u0041\\u00e9\\u20AC\"", "\"A\xC3\xA9\xE2\x82\xAC\"", 0},
      {"\"\\ud83d\\ude00\"", "\"\xF0\x9F\x98\x80\"", 0},
      {"\"a\\u0000b\\uDC00c\"", "\"abc\"", 0},
      {"\"\\ud800x\"", "\"x\"", 0},
      {"\"\\ud800\\u0041x\"", "\"x\"", 0},
      {"\"\\u12\"", "\"\"", 0},
      {"[\"\\u12\", 5]", "[\"\",5]", 0},
      {"\"\\uZZZZok\"", "\"ok\"", 0},
      {"[ 1 , [ ] , { } ]", "[1,[],{}]", 0},
  };
  for (const Case& c : cases) {
    JSonNode* node = JSonParse(c.text);
    if (!c.compact) {
      EXPECT_EQ(node, nullptr) << c.text;
      // The position is a pointer into the caller's text, not a copy, so it is usable only as long
      // as that text lives.
      EXPECT_EQ(JSonGetErrorPos(), c.text + c.errorAt) << c.text;
    } else {
      EXPECT_EQ(Text(JSonPrintUnformatted(node)), c.compact) << c.text;
      // A successful parse clears the position that an earlier failing case left behind.
      EXPECT_EQ(JSonGetErrorPos(), nullptr) << c.text;
    }
    // The node is null after a failing case, so JSonDelete has to accept null.
    JSonDelete(node);
  }
}

TEST(JSonParser, EndRequirementAndNestingLimit) {
  const char* end = nullptr;
  const char* text = "[1] \n";
  JSonNode* node = JSonParseWithOptions(text, &end, TRUE);
  ASSERT_NE(node, nullptr);
  // The end pointer stops right behind the bracket, at offset 3; the trailing blank and newline
  // are allowed but not consumed.
  EXPECT_EQ(end, text + 3);
  JSonDelete(node);
  // With the end requirement set, anything but white space after the value is an error, and the
  // reported position skips the blank to point at the x.
  EXPECT_EQ(JSonParseWithOptions("[1] x", nullptr, TRUE), nullptr);
  EXPECT_STREQ(JSonGetErrorPos(), "x");

  // 900 nested arrays must still parse, so the nesting limit has to lie above that.
  std::string deep(900, '[');
  deep += std::string(900, ']');
  node = JSonParse(deep.c_str());
  EXPECT_NE(node, nullptr);
  JSonDelete(node);
  // These brackets are unclosed and could not parse anyway; what counts is that the parser returns
  // null instead of running out of stack at this depth.
  std::string hostile(100000, '[');
  EXPECT_EQ(JSonParse(hostile.c_str()), nullptr);
}

TEST(JSonMembers, LookupFoldsOnlyAToZAndTheFirstDuplicateWins) {
  CJSon json("{\"name\": 1, \"Name\": 2, \"\xC3\xA9t\xC3\xA9\": 3, \"a\": [10, \"x\"]}");
  EXPECT_EQ(json.GetInt("NAME"), 1);
  EXPECT_EQ(json.GetInt("\xC3\xA9T\xC3\xA9"), 3);
  // Upper-case É differs from é in its second UTF-8 byte (89 against A9), which is not folded, so
  // the member is not found and the result is 0.
  EXPECT_EQ(json.GetInt("\xC3\x89T\xC3\x89"), 0);
  // Setting replaces the first match in its place and takes over the new spelling of the name; the
  // second "Name" stays as it was.
  json.SetInt("NaMe", 5);
  EXPECT_EQ(Compact(json), "{\"NaMe\":5,\"Name\":2,\"\xC3\xA9t\xC3\xA9\":3,\"a\":[10,\"x\"]}");
  // Setters do not add: an unknown name changes nothing, and neither does a handle without a tree,
  // so the count stays at 4.
  json.SetString("missing", "x");
  json.SetJSon("name", CJSon(static_cast<LPCTSTR>(nullptr)));
  EXPECT_EQ(json.GetCount(), 4);

  CJSon list(json, "A");
  // A negative index reads the first element.
  EXPECT_EQ(list.GetInt(-1), 10);
  EXPECT_EQ(list.GetString(1), "x");
  EXPECT_EQ(list.GetString(2), "");
  EXPECT_EQ(list.GetString(0), "");  // no conversion between types
  // An index past the end yields JSonFalse, a missing member yields JSonNull. The type alone
  // therefore cannot prove that a value exists; the type name is empty for the bad index.
  EXPECT_EQ(list.GetType(5), JSonFalse);
  EXPECT_EQ(list.GetTypeName(5), "");
  EXPECT_EQ(list.GetTypeName(1), "JSonString");
  EXPECT_EQ(json.GetType("missing"), JSonNull);
  EXPECT_EQ(json.GetTypeName("a"), "JSonArray");
  EXPECT_EQ(GetJSonTypeName(7), std::string("[JSonUnknown]"));
}

TEST(JSonMembers, BooleansReadTheSameParsedOrBuilt) {
  CJSon json("{\"t\": true, \"f\": false, \"n\": null, \"s\": \"1\"}");
  json.AddTrue("built");
  json.AddBool("flag", TRUE);
  json.AddBool("off", false);
  EXPECT_EQ(json.GetInt("t"), 1);
  EXPECT_EQ(json.GetInt("built"), 1);
  EXPECT_EQ(json.GetInt("flag"), 1);
  EXPECT_EQ(json.GetInt("f"), 0);
  // The string "1" is neither the number 1 nor true, as values are not converted.
  EXPECT_EQ(json.GetInt("s"), 0);
  EXPECT_TRUE(json.GetBool("built"));
  EXPECT_FALSE(json.GetBool("s"));
  EXPECT_TRUE(json.IsBool("off"));
  EXPECT_TRUE(json.IsFalse("off"));
  EXPECT_TRUE(json.IsTrue("t"));
  EXPECT_TRUE(json.IsNull("n"));
  // GetType calls a missing member JSonNull, but IsNull is true only for a null that is really
  // there.
  EXPECT_FALSE(json.IsNull("missing"));
  EXPECT_TRUE(json.IsString("s"));
  EXPECT_TRUE(json.IsObject());
  json.SetFalse("t");
  json.SetBool("flag", false);
  EXPECT_EQ(Compact(json), "{\"t\":false,\"f\":false,\"n\":null,\"s\":\"1\",\"built\":true,\"flag\":false,\"off\":false}");
}

// Binary data travels as a string made of the prefix {BINARY} and base64 text.
TEST(JSonMembers, BinaryMembersRoundTripBytes) {
  BYTE bytes[256];
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<BYTE>(255 - i);
  CJSon json;
  json.AddBinary("data", bytes, 256);
  json.AddBinary("none", bytes, 0);
  json.AddString("bad", "{BINARY}AB*DQUJD");
  json.AddString("cut", "{BINARY}QUJ");
  // The first three bytes are FF FE FD, which base64 turns into "//79"; with the eight characters
  // of the prefix that makes twelve.
  EXPECT_EQ(json.GetString("data").Left(12), "{BINARY}//79");
  EXPECT_EQ(json.GetString("none"), "{BINARY}");

  CJSon back(Compact(json).c_str());
  BYTE out[256] = {};
  EXPECT_EQ(back.GetBinary("data", out, 256), 256);
  EXPECT_EQ(std::string(out, out + 256), std::string(bytes, bytes + 256));
  // One byte too few: the call returns 0 and writes nothing, which the 7 in front proves. Empty
  // data returns 0 as well, so callers cannot tell the two apart by the result.
  BYTE small[255] = {7};
  EXPECT_EQ(back.GetBinary("data", small, 255), 0);
  EXPECT_EQ(small[0], 7);
  EXPECT_EQ(back.GetBinary("none", out, 256), 0);
  EXPECT_EQ(back.GetBinary("bad", out, 256), 3);  // the invalid group gives nothing
  EXPECT_EQ(std::string(out, out + 3), "ABC");
  // A trailing group of three characters without padding is dropped rather than decoded in part.
  EXPECT_EQ(back.GetBinary("cut", out, 256), 0);
  back.SetBinary("none", reinterpret_cast<const BYTE*>("hi"), 2);
  EXPECT_EQ(back.GetString("none"), "{BINARY}aGk=");
}

TEST(JSonHandles, ReferCopyAndCounters) {
  // ObjectAllocated goes on growing, while ObjectCount falls again as handles are destroyed. The
  // block below therefore has to end before the two are compared.
  UINT allocated = CJSon::ObjectAllocated;
  INT count = CJSon::ObjectCount;
  {
    CJSon root("{\"settings\": {}}");
    CJSon settings;
    // A referring handle works on root's own nodes, so what is added through it appears in root.
    // It does not own them, and root has to outlive it.
    settings.ReferTo(root, "SETTINGS");
    EXPECT_FALSE(settings.IsOwner());
    settings.AddString("host", "printer1");
    CStringArray names;
    names.Add("a");
    names.Add("b");
    settings.AddStringArray("names", names);
    EXPECT_EQ(Compact(root), "{\"settings\":{\"host\":\"printer1\",\"names\":[\"a\",\"b\"]}}");

    CJSon copy;
    copy.CopyFrom(root, "settings");
    // CopyFrom makes a deep copy: the new host is not seen in root, which still has printer1.
    copy.SetString("host", "printer2");
    EXPECT_EQ(root.GetCount(), 1);
    EXPECT_EQ(CJSon(root, "settings").GetString("host"), "printer1");
    CStringArray read;
    EXPECT_EQ(copy.GetStringArray("names", read), 2);
    EXPECT_EQ(read[1], "b");

    // Self-assignment must not free the tree before copying from it.
    copy = copy;
    CJSon assigned;
    assigned = copy;
    EXPECT_EQ(Compact(assigned), Compact(copy));
    // A handle may take a copy of a member of its own tree.
    assigned.CopyFrom(assigned, "names");
    EXPECT_EQ(Compact(assigned), "[\"a\",\"b\"]");
    assigned.SetStringArray(read);
    EXPECT_EQ(assigned.GetStringArray(names), 2);
    EXPECT_TRUE(assigned.IsArray());

    // The text does not parse, so the handle has no tree; adding to it does nothing, and its type
    // reads as JSonNull.
    CJSon empty(static_cast<LPCTSTR>("not json"));
    empty.AddString("k", "v");
    EXPECT_EQ(empty.GetNode(), nullptr);
    EXPECT_EQ(empty.GetType(), JSonNull);
    EXPECT_EQ(empty.GetTypeName(), "JSonNull");
    CJSon missing(root, "nothing");
    EXPECT_EQ(missing.GetNode(), nullptr);
  }
  EXPECT_EQ(CJSon::ObjectCount, count);
  EXPECT_GT(CJSon::ObjectAllocated, allocated);
  testing::internal::CaptureStdout();
  CJSon::DumpCounters("test");
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("--test--\n  ObjectAllocated: "), 0u);
}

TEST(JSonFiles, LoadAndSaveThroughTheAnsiCodePage) {
  TempRoot root;
  CJSon json;
  std::string bom = root / "bom.json";
  // The byte order mark must be skipped and the text taken as UTF-8. The final e is written as
  // \x65 because a plain e after \x9F would be read as another hex digit of that escape.
  std::ofstream(bom, std::ios::binary) << "\xEF\xBB\xBF{\"name\": \"Gr\xC3\xBC\xC3\x9F\x65\"}";
  ASSERT_TRUE(json.LoadFromFile(bom.c_str()));
  EXPECT_EQ(json.GetString("name"), "Gr\xC3\xBC\xC3\x9F\x65");

  std::string bad = root / "bad.json";
  std::ofstream(bad, std::ios::binary) << "{\"name\": ";
  // Cleared first, so the code checked below must come from this load.
  SetLastError(0);
  EXPECT_FALSE(json.LoadFromFile(bad.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // A failed load also drops the tree that the handle held before.
  EXPECT_EQ(json.GetNode(), nullptr);
  EXPECT_FALSE(json.LoadFromFile((root / "missing.json").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The failed loads left json without a tree, so there is nothing to save.
  EXPECT_FALSE(json.SaveToFile((root / "empty.json").c_str()));

  ScopedEnv latin1("TROVANEL_ANSI_CODEPAGE", "WINDOWS-1252");
  CJSon saved;
  saved.AddString("name", "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD");
  std::string path = root / "saved.json";
  ASSERT_TRUE(saved.SaveToFile(path.c_str()));
  // Saving converts from UTF-8 to the code page: é becomes E9, the euro sign 80, and the Chinese
  // character, which Windows-1252 lacks, a question mark. Loading restores the first two, but the
  // question mark remains.
  EXPECT_EQ(ReadFileBytes(path), "{\n\t\"name\":\t\"caf\xE9 \x80 ?\"\n}");
  ASSERT_TRUE(json.LoadFromFile(path.c_str()));
  EXPECT_EQ(json.GetString("name"), "caf\xC3\xA9 \xE2\x82\xAC ?");
  EXPECT_FALSE(saved.SaveToFile((root / "no/such/folder.json").c_str()));
}

TEST(JSonNodes, TreeOperations) {
  // The temporary array is gone after this statement, so the nodes must hold the values
  // themselves.
  JSonNode* array = JSonCreateIntArray(std::array<int, 3>{1, 2, 3}.data(), 3);
  JSonInsertItemInArray(array, 0, JSonCreateString("first"));
  // An index past the end appends. Replacing element 1 and deleting element 2 then remove the
  // numbers 1 and 2, which leaves the 3.
  JSonInsertItemInArray(array, 9, JSonCreateNull());
  EXPECT_TRUE(JSonReplaceItemInArray(array, 1, JSonCreateFalse()));
  JSonDeleteItemFromArray(array, 2);
  EXPECT_EQ(Text(JSonPrintUnformatted(array)), "[\"first\",false,3,null]");
  JSonNode* object = JSonCreateObject();
  static const char constKey[] = "const";
  // The key has static storage, so it stays valid for as long as a node may point to it.
  JSonAddItemToObjectConstKey(object, constKey, JSonCreateNumber(1.5));
  JSonAddItemReferenceToObject(object, "ref", array);
  // Added after "ref" was made, the element still prints through it, because the reference shares
  // the array's children.
  JSonAddItemReferenceToArray(array, JSonGetObjectItem(object, "CONST"));
  EXPECT_EQ(Text(JSonPrintUnformatted(object)), "{\"const\":1.500000,\"ref\":[\"first\",false,3,null,1.500000]}");
  JSonNode* copy = JSonDuplicate(object, TRUE);
  JSonNode* detached = JSonDetachItemFromObject(object, "const");
  EXPECT_TRUE(JSonReplaceItemInObject(copy, "REF", JSonCreateTrue()));
  EXPECT_EQ(Text(JSonPrintUnformatted(copy)), "{\"const\":1.500000,\"REF\":true}");
  // Deleting the object must not free the array it refers to, and deleting the array must not free
  // the detached number. Each tree is released once, by its own call.
  JSonDelete(object);
  JSonDelete(array);
  JSonDelete(detached);
  JSonDelete(copy);

  // A writable array, since JSonMinify edits the text in place. Comment marks inside a string are
  // content and have to survive.
  char text[] = "{ \"a\" : \"x // y /* z */\", // note\n /* block */ \"b\":\t[1, 2] }";
  JSonMinify(text);
  EXPECT_STREQ(text, "{\"a\":\"x // y /* z */\",\"b\":[1,2]}");
}

namespace {

// An allocator that fails once a budget of allocations is spent.
int g_budget = -1;
void* Budgeted(size_t size) {
  if (g_budget == 0) return nullptr;
  // A negative budget is not counted down, so -1 means no limit; once the budget reaches 0, each
  // further request fails.
  if (g_budget > 0) --g_budget;
  return std::malloc(size);
}

}  // namespace

TEST(JSonNodes, ParsedMembersMoveRenameAndCopyLikeBuiltOnes) {
  JSonNode* root = JSonParse("{\"Name\": \"a\\\"b\", \"List\": [\"x\", \"y\\u00e9\", 1], \"Inner\": {\"k\": \"v\"}}");
  ASSERT_NE(root, nullptr);
  JSonNode* list = JSonDetachItemFromObject(root, "LIST");
  JSonNode* other = JSonCreateObject();
  ASSERT_TRUE(JSonAddItemToObject(other, "Renamed", list));
  JSonNode* item = JSonDetachItemFromArray(list, 1);
  // The moved string replaces "Inner" and takes the name as spelled here, so it prints as "inner".
  ASSERT_TRUE(JSonReplaceItemInObject(root, "inner", item));
  JSonNode* copy = JSonDuplicate(root, TRUE);
  // The object named other now refers into copy, so copy must still be alive when other is
  // printed.
  ASSERT_TRUE(JSonAddItemReferenceToObject(other, "Ref", JSonGetObjectItem(copy, "name")));
  EXPECT_EQ(Text(JSonPrintUnformatted(root)), "{\"Name\":\"a\\\"b\",\"inner\":\"y\xC3\xA9\"}");
  EXPECT_EQ(Text(JSonPrintUnformatted(other)), "{\"Renamed\":[\"x\",1],\"Ref\":\"a\\\"b\"}");
  JSonDelete(root);
  // With root gone, the copy must still have its own names and strings.
  EXPECT_EQ(Text(JSonPrintUnformatted(copy)), "{\"Name\":\"a\\\"b\",\"inner\":\"y\xC3\xA9\"}");
  JSonDelete(other);
  JSonDelete(copy);
}

TEST(JSonNodes, AllocationFailureLosesNothingAndLeaksNothing) {
  std::string text = Golden("request.json");
  std::string compact = Golden("request.unformatted.golden");
  JSonInitHooks(Budgeted, nullptr);
  bool succeeded = false;
  // Each round permits one more allocation than the last, so the failure moves step by step
  // through parsing, printing, copying and the handle calls until a round gets by without one.
  for (int budget = 0; !succeeded; ++budget) {
    g_budget = budget;
    JSonNode* node = JSonParse(text.c_str());
    // After a failed parse the node is null, and printing, duplicating and deleting have to cope
    // with that.
    char* printed = JSonPrintUnformatted(node);
    JSonNode* copy = JSonDuplicate(node, TRUE);
    CJSon handle;
    handle.AddString("key", "value");
    handle.SetString("key", "other");
    succeeded = printed != nullptr && copy != nullptr && handle.GetString("key") == "other";
    // A printer short of memory must return null, not a shortened text.
    if (printed) {
      EXPECT_EQ(std::string(printed), compact);
    }
    std::free(printed);
    JSonDelete(copy);
    JSonDelete(node);
  }
  // Both resets are needed: a spent budget or a hook left in place would make later tests in this
  // process fail.
  g_budget = -1;
  JSonInitHooks(nullptr, nullptr);
}
