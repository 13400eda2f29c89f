/*
 * Checks CString and the CStringArray container against literal expected results. Each test builds
 * its own objects, so none depends on another's order. Within a test the steps do build on each
 * other: calls such as Replace, Remove and SetAtGrow change the object that the next line looks
 * at.
 */
#include <gtest/gtest.h>

#include "platform/Array.h"
#include "platform/String.h"

TEST(CString, SubstringsClampToTheText) {
  CString s("Hello, World");
  EXPECT_EQ(s.Mid(7), "World");
  EXPECT_EQ(s.Mid(7, 100), "World");
  EXPECT_EQ(s.Mid(100), "");
  // A start below 0 counts as 0 and the count stays 2, so the result is "He".
  EXPECT_EQ(s.Mid(-3, 2), "He");
  EXPECT_EQ(s.Left(5), "Hello");
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Right(5), "World");
  EXPECT_EQ(s.Right(50), "Hello, World");
}

TEST(CString, FindAndReplace) {
  CString s("a.b.c");
  EXPECT_EQ(s.Find('.'), 1);
  EXPECT_EQ(s.Find('.', 2), 3);
  EXPECT_EQ(s.Find("c"), 4);
  EXPECT_EQ(s.Find("x"), -1);
  EXPECT_EQ(s.Find('.', 99), -1);
  EXPECT_EQ(s.ReverseFind('.'), 3);
  // The lowest index wins, not the order of the set: 'b' at 2 comes before 'c' at 4.
  EXPECT_EQ(s.FindOneOf("cb"), 2);
  CString t("aaa");
  // Matches do not overlap: the first "aa" becomes "b" and the search goes on at the last 'a'.
  EXPECT_EQ(t.Replace("aa", "b"), 1);
  EXPECT_EQ(t, "ba");
  CString u("x-y-z");
  // Inserted text is not searched again, or "--" would keep matching.
  EXPECT_EQ(u.Replace("-", "--"), 2);
  EXPECT_EQ(u, "x--y--z");
  EXPECT_EQ(u.Remove('-'), 4);
  EXPECT_EQ(u, "xyz");
}

TEST(CString, TrimAndCase) {
  CString s(" \t value \r\n");
  EXPECT_EQ(s.Trim(), "value");
  CString q("\"quoted\"");
  EXPECT_EQ(q.Trim('"'), "quoted");
  CString m("MiXeD é");
  EXPECT_EQ(CString(m).MakeUpper(), "MIXED é");
  EXPECT_EQ(CString(m).MakeLower(), "mixed é");
  EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
  EXPECT_LT(CString("abc").CompareNoCase("abd"), 0);
  EXPECT_GT(CString("b").Compare("a"), 0);
}

TEST(CString, FormatGrowsPastAnyBuffer) {
  CString s;
  std::string big(5000, 'x');
  s.Format("%s-%d", big.c_str(), 42);
  EXPECT_EQ(s.GetLength(), 5003);
  EXPECT_EQ(s.Right(3), "-42");
  s.AppendFormat("/%08X", 0xABCDu);
  EXPECT_EQ(s.Right(9), "/0000ABCD");
}

TEST(CString, TokenizeSkipsEmptyRuns) {
  CString s(";;a;b;;c;");
  int pos = 0;
  std::vector<std::string> tokens;
  // The loop ends on pos, which Tokenize sets to -1 once no token is left.
  for (CString t = s.Tokenize(";", pos); pos != -1; t = s.Tokenize(";", pos)) tokens.push_back(t.str());
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CString, BufferRoundTrip) {
  CString s;
  char* p = s.GetBuffer(16);
  std::snprintf(p, 16, "abc");
  // The length comes from the terminating null: 3, not the 16 asked for.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.GetLength(), 3);
}

TEST(CArray, AddInsertRemove) {
  CStringArray a;
  EXPECT_EQ(a.Add("one"), 0);
  EXPECT_EQ(a.Add("three"), 1);
  a.InsertAt(1, "two");
  ASSERT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[1], "two");
  a.RemoveAt(0);
  EXPECT_EQ(a.GetAt(0), "two");
  // The array holds two items here, so indexes 2 and 3 are filled in.
  a.SetAtGrow(4, "five");
  EXPECT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a[3], "");
}
