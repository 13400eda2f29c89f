#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commonlibcpp/base/StdString.h"

TEST(StdString, CompareOrdersByLoweredCharacterAndLength) {
  struct Case {
    const char* a;
    const char* b;
    BOOL ignoreCase;
    int expected;
  } cases[] = {
      {"abc", "abcd", FALSE, -1}, {"abcd", "abc", FALSE, 1},  {"AbC", "aBc", TRUE, 0}, {"AbC", "aBc", FALSE, 'A' - 'a'},
      {"", "", FALSE, 0},         {"", "a", TRUE, -1},        {"b", "", TRUE, 1},      {"abd", "abb", FALSE, 2},
      {"AbCdEf", "AbcdEf", FALSE, 'C' - 'c'},                 {"AbCdEf", "AbcdEf", TRUE, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StdCompare(std::string(c.a), std::string(c.b), c.ignoreCase), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(StdCompare(StdToWide(c.a), StdToWide(c.b), c.ignoreCase), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(StdEquals(std::string(c.a), std::string(c.b), c.ignoreCase), c.expected == 0);
  }
  EXPECT_EQ(StdCompareNoCase(std::wstring(L"ABC"), std::wstring(L"abd")), 'c' - 'd');
  EXPECT_TRUE(StdEqualsNoCase(std::string("Token"), std::string("tOKEN")));
  EXPECT_FALSE(StdEqualsNoCase(std::wstring(L"Token"), std::wstring(L"Tokens")));
}

TEST(StdString, SplitKeepsInnerEmptyPiecesButNoTrailingOne) {
  using Pieces = std::vector<std::string>;
  struct Case {
    std::string text;
    std::string separator;
    Pieces expected;
  } cases[] = {
      {";a;;b;", ";", {"", "a", "", "b"}},
      {"token1:token2:token3", ":", {"token1", "token2", "token3"}},
      {"one - two - three", " - ", {"one", "two", "three"}},
      {"a--b-", "--", {"a", "b-"}},
      {"", ";", {}},
      {";", ";", {""}},
      {"whole", "", {"whole"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StdSplit(c.text, c.separator), c.expected) << c.text;
    std::vector<std::wstring> wide;
    for (const std::string& piece : c.expected) wide.push_back(StdToWide(piece));
    EXPECT_EQ(StdSplit(StdToWide(c.text), StdToWide(c.separator)), wide) << c.text;
  }
  EXPECT_EQ(StdSplit(std::string("x y"), ' '), (Pieces{"x", "y"}));
  EXPECT_EQ(StdSplit(std::wstring(L"x-y-"), L'-'), (std::vector<std::wstring>{L"x", L"y"}));
}

TEST(StdString, ReplaceAllScansLeftToRightWithoutOverlap) {
  struct Case {
    std::string text, search, replacement, expected;
  } cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"This is the 'original' text, This is the 'original' text", "original", "new",
       "This is the 'new' text, This is the 'new' text"},
      {"abc", "", "x", "abc"},
      {"", "a", "x", ""},
      {"abc", "d", "x", "abc"},
      {"aXa", "a", "", "X"},
      {"abab", "ab", "abab", "abababab"},
      {"Case", "case", "x", "Case"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StdReplaceAll(c.text, c.search, c.replacement), c.expected) << c.text;
    EXPECT_EQ(StdReplaceAll(StdToWide(c.text), StdToWide(c.search), StdToWide(c.replacement)), StdToWide(c.expected));
  }
}

TEST(StdString, FormatGrowsPastTheFirstBuffer) {
  std::string longText(5000, 'x');
  EXPECT_EQ(StdFormat("<%s>", longText.c_str()), "<" + longText + ">");
  EXPECT_EQ(StdFormat(L"<%s>", longText.c_str()), L"<" + StdToWide(longText) + L">");
  EXPECT_EQ(StdFormat("%u with '%s' (%s)", 42u, "a", "b"), "42 with 'a' (b)");
  EXPECT_EQ(StdFormat(L"%d%%", 7), L"7%");
  EXPECT_EQ(StdFormat("%s", ""), "");
  const char* emptyFormat = "";
  EXPECT_EQ(StdFormat(emptyFormat), "");
  EXPECT_EQ(StdFormat(L""), L"");
}

TEST(StdString, WideFormatOfAnUnconvertibleTextEndsEmpty) {
  // In the C locale the byte 0xE9 is no character: the wide printf fails for good, not for lack of room.
  EXPECT_EQ(StdFormat(L"%s", "caf\xe9"), L"");
}

TEST(StdString, ConversionSignExtendsBytesAndKeepsLowBytes) {
  EXPECT_EQ(StdToWide("A\xe9\x80\xff"), std::wstring({L'A', wchar_t(0xFFE9), wchar_t(0xFF80), wchar_t(0xFFFF)}));
  EXPECT_EQ(StdToNarrow(std::wstring({wchar_t(0x20AC), L'z', wchar_t(0xFFE9)})), "\xac" "z" "\xe9");
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(StdToNarrow(StdToWide(all)), all);
}
