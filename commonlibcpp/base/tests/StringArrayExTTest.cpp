#include "commonlibcpp/base/StringArrayExT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Items(const CStringArrayExT<CString, char>& array) {
  std::vector<std::string> items;
  for (INT_PTR i = 0; i < array.GetSize(); ++i) items.push_back(array[i].str());
  return items;
}

TEST(StringArrayExT, ItemsAreTheNonEmptyPiecesBetweenSeparators) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> items;
  } cases[] = {
      {"a=1&b=%41+c", '&', {"a=1", "b=%41+c"}},
      {"&&a&&&b&", '&', {"a", "b"}},
      {"=b", '=', {"b"}},
      {"===", '=', {}},
      {"", '&', {}},
      {"one", '&', {"one"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Items(CStringArrayExT<CString, char>(c.text, c.separator)), c.items) << c.text;
  CStringArrayExT<CString, char> array("x&y", '&');
  array.Split(nullptr, '&');
  EXPECT_TRUE(array.IsEmpty());
}

}  // namespace
