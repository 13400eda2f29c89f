#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commonlibcpp/base/StringArrayEx.h"
#include "platform/Exception.h"

namespace {

using Items = std::vector<std::string>;

Items ItemsOf(const CStringArray& array) {
  Items items;
  for (const CString& item : array) items.push_back(item.str());
  return items;
}

}  // namespace

TEST(StringArrayEx, SplitAtACharacter) {
  struct Case {
    const char* text;
    char separator;
    BOOL keep;
    BOOL trim;
    char quote;
    Items expected;
  } cases[] = {
      {"a|b", '|', FALSE, FALSE, 0, {"a", "b"}},
      {"a||b", '|', FALSE, FALSE, 0, {"a", "", "b"}},
      {"|a", '|', FALSE, FALSE, 0, {"", "a"}},
      {"a|", '|', FALSE, FALSE, 0, {"a", ""}},
      {"", '|', FALSE, FALSE, 0, {""}},
      {nullptr, '|', FALSE, FALSE, 0, {}},
      {"||", '|', FALSE, FALSE, 0, {"", "", ""}},
      {"x|#y|z#|w", '|', FALSE, FALSE, '#', {"x", "#y|z#", "w"}},
      {"x|#y|z", '|', FALSE, FALSE, '#', {"x", "#y|z"}},
      {"\"a,b\",\"c\"", ',', FALSE, FALSE, '"', {"\"a,b\"", "\"c\""}},
      {" a | b ", '|', FALSE, TRUE, 0, {"a", "b"}},
      {"\t a\r\n|\v\fb ", '|', FALSE, TRUE, 0, {"a", "b"}},
      {"a|b|c", '|', TRUE, FALSE, 0, {"a|", "b|", "c"}},
      {"a b c", ' ', TRUE, TRUE, 0, {"a", "b", "c"}},
      {" a ; b ;", ';', TRUE, TRUE, 0, {"a ;", "b ;", ""}},
      {"x;#a;b#; y ", ';', TRUE, TRUE, '#', {"x;", "#a;b#;", "y"}},
      {"host:4558", ':', FALSE, FALSE, 0, {"host", "4558"}},
      {"caf\xc3\xa9|\xe2\x82\xac", '|', FALSE, FALSE, 0, {"caf\xc3\xa9", "\xe2\x82\xac"}},
  };
  for (const Case& c : cases) {
    CStringArrayEx array(c.text, c.separator, c.keep, c.trim, c.quote);
    EXPECT_EQ(ItemsOf(array), c.expected) << (c.text ? c.text : "(null)");
  }
}

TEST(StringArrayEx, SplitAtAText) {
  struct Case {
    const char* text;
    const char* separator;
    BOOL keep;
    BOOL trim;
    char quote;
    Items expected;
  } cases[] = {
      {"a@@b@@", "@@", FALSE, FALSE, 0, {"a", "b", ""}},
      {"plain", "@@", FALSE, FALSE, 0, {"plain"}},
      {"a@@@b", "@@", FALSE, FALSE, 0, {"a", "@b"}},
      {"a##b", "##", TRUE, FALSE, 0, {"a##", "b"}},
      {"'a@@b'@@c", "@@", FALSE, FALSE, '\'', {"'a@@b'", "c"}},
      {" a @@ b ", "@@", FALSE, TRUE, 0, {"a", "b"}},
      {"a|b", "", FALSE, FALSE, 0, {"a|b"}},
      {"a|b", nullptr, FALSE, FALSE, 0, {"a|b"}},
      {" a ", nullptr, FALSE, TRUE, 0, {"a"}},
      {nullptr, "@@", FALSE, FALSE, 0, {}},
      {"", "@@", FALSE, FALSE, 0, {""}},
  };
  for (const Case& c : cases) {
    CStringArrayEx array(c.text, c.separator, c.keep, c.trim, c.quote);
    EXPECT_EQ(ItemsOf(array), c.expected) << (c.text ? c.text : "(null)");
    EXPECT_STREQ(array.GetSeparatorText(), c.separator ? c.separator : "");
  }
}

TEST(StringArrayEx, OptionsPersistUntilReset) {
  CStringArrayEx array("a,b", ',');
  EXPECT_EQ(array.GetSize(), 2);
  array.Split("c,d;e");
  EXPECT_EQ(ItemsOf(array), (Items{"c", "d;e"}));
  array.Split("f;g,h", ';', '#');
  EXPECT_EQ(array.GetSeparator(), ';');
  EXPECT_EQ(array.GetQuoteChar(), '#');
  array.Split("#i;j#;k");
  EXPECT_EQ(ItemsOf(array), (Items{"#i;j#", "k"}));
  array.Split("l@@m", "@@");
  EXPECT_EQ(ItemsOf(array), (Items{"l", "m"}));
  EXPECT_EQ(array.GetSeparator(), ';');
  // 0 keeps the separator character and takes the new quote character.
  array.Split("'n;o';p", 0, '\'');
  EXPECT_EQ(ItemsOf(array), (Items{"'n;o'", "p"}));
  EXPECT_EQ(array.SetSeparator('-'), ';');
  EXPECT_EQ(array.SetQuoteChar(0), '\'');

  array.SetDefaults();
  EXPECT_EQ(array.GetSeparator(), '|');
  EXPECT_EQ(array.GetQuoteChar(), 0);
  EXPECT_STREQ(array.GetSeparatorText(), "@@");
  array.Split("a|b");
  EXPECT_EQ(array.GetSize(), 2);
  array.Split(nullptr);
  EXPECT_EQ(array.GetSize(), 0);
}

TEST(StringArrayEx, FindWithCaseAndLength) {
  CStringArrayEx array("xyz|abx|abc|ABC");
  struct Case {
    const char* text;
    BOOL noCase;
    int length;
    INT_PTR expected;
  } cases[] = {
      {"ABC", TRUE, -1, 2}, {"ABC", TRUE, 2, 1}, {"ABC", FALSE, -1, 3}, {"ABc", FALSE, -1, -1},
      {"ABc", FALSE, 2, 3}, {"ab", FALSE, -1, -1}, {"ab", FALSE, 2, 1},  {"XYZW", TRUE, 3, 0},
      {"", FALSE, 0, 0},    {"q", TRUE, -1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(array.Find(c.text, c.noCase, c.length), c.expected) << c.text << c.length;
  CStringArrayEx lower("abc|abx");
  EXPECT_EQ(lower.Find("ABC", FALSE), -1);
  EXPECT_EQ(lower.Find("ABC", FALSE, 2), -1);
}

TEST(StringArrayEx, GetItemBoundsAndBufferForm) {
  CStringArrayEx array("first|caf\xc3\xa9");
  EXPECT_STREQ(array.GetItem(1), "caf\xc3\xa9");
  EXPECT_STREQ(array.GetItem(2), "");
  EXPECT_THROW(array.GetItem(-1), CInvalidArgException);

  struct Case {
    INT_PTR index;
    int size;
    const char* expected;
  } cases[] = {
      {0, 10, "first"}, {0, 6, "first"}, {0, 3, "fi"}, {0, 1, ""},
      {1, 5, "caf"},    {1, 6, "caf\xc3\xa9"}, {2, 10, ""},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, 'X', sizeof buffer);
    array.GetItem(c.index, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.index << "/" << c.size;
    EXPECT_EQ(buffer[c.size], 'X');
  }
  char untouched = 'X';
  array.GetItem(0, &untouched, 0);
  EXPECT_EQ(untouched, 'X');
  EXPECT_THROW(array.GetItem(-1, &untouched, 1), CInvalidArgException);
}

TEST(StringArrayEx, CopyToAppendsAndRemoveAtChecksTheRange) {
  CStringArrayEx array("a|b|c|d");
  CStringArray other;
  other.Add("z");
  EXPECT_EQ(array.CopyTo(other), 4);
  EXPECT_EQ(ItemsOf(other), (Items{"z", "a", "b", "c", "d"}));

  array.RemoveAt(1, 2);
  EXPECT_EQ(ItemsOf(array), (Items{"a", "d"}));
  EXPECT_THROW(array.RemoveAt(1, 2), CInvalidArgException);
  EXPECT_THROW(array.RemoveAt(-1), CInvalidArgException);
  EXPECT_THROW(array.RemoveAt(2), CInvalidArgException);
  array.RemoveAt(1);
  EXPECT_EQ(ItemsOf(array), (Items{"a"}));
}
