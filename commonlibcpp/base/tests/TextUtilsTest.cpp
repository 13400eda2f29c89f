/*
 * Checks the text helpers against literal inputs and expected results: searching, replacing, case
 * tests, number conversion and encrypted values. The first three tests need nothing but their
 * literals. The last one works with a temporary root and has to create the key before it encrypts,
 * so each of its steps builds on the one before.
 */
#include "commonlibcpp/base/TextUtils.h"

#include <gtest/gtest.h>

#include "commonlibcpp/base/StoredValue.h"
#include "platform/tests/TempRoot.h"

TEST(TextUtils, FindString) {
  const char* text = "Hello World";
  struct Case {
    const char* search;
    BOOL noCase;
    int at;  // -1: none
  } cases[] = {
      {"World", FALSE, 6}, {"world", FALSE, -1}, {"world", TRUE, 6},  {"", FALSE, 0},
      {"Hello World!", TRUE, -1}, {"o", FALSE, 4}, {"LO W", TRUE, 3},
  };
  for (const Case& c : cases) {
    const char* found = FindString(text, c.search, c.noCase);
    // Turns a hit into an offset and null into -1, which keeps a miss apart from the hit at 0 that
    // an empty search text gives.
    EXPECT_EQ(found ? static_cast<int>(found - text) : -1, c.at) << c.search;
  }
  EXPECT_EQ(FindStringNoCase(text, "WORLD"), text + 6);
  EXPECT_EQ(FindString(text, "WORLD"), nullptr);
}

TEST(TextUtils, ReplaceAllAndCaseTests) {
  CString buffer = "a-B-b-c";
  EXPECT_EQ(ReplaceAll(buffer, "b", "xx", TRUE), 2);
  EXPECT_EQ(buffer, "a-xx-xx-c");
  EXPECT_EQ(ReplaceAll(buffer, "X", "y", FALSE), 0);
  EXPECT_EQ(ReplaceAll(buffer, "", "y", FALSE), 0);
  // The new text contains the old one, so the scan has to resume behind what it inserted.
  EXPECT_EQ(ReplaceAll(buffer, "xx", "xxx", FALSE), 2);
  EXPECT_EQ(buffer, "a-xxx-xxx-c");
  CString longText(std::string(400, 'a'));
  // All 400 hits count, although the text, 800 characters if whole, is expected to stop at 499.
  EXPECT_EQ(ReplaceAll(longText, "a", "bb", FALSE), 400);
  EXPECT_EQ(longText.GetLength(), 499);

  EXPECT_TRUE(IsAllLower("%temp%"));
  EXPECT_FALSE(IsAllLower("%Temp%"));
  EXPECT_TRUE(IsAllUpper("%TEMP_1%"));
  EXPECT_FALSE(IsAllUpper("%TEMp%"));
  EXPECT_TRUE(IsAllLower("") && IsAllUpper(""));
  EXPECT_EQ(IntToString(-42), "-42");
  EXPECT_NEAR(GetPercent(1, 3), 33.3333333, 1e-6);
  EXPECT_EQ(GetPercent(5, 0), 0.0);
  EXPECT_NEAR(GetPercentRemaining(1, 4), 75.0, 1e-9);
}

TEST(TextUtils, TextToDwordReadsUnsigned32BitDecimal) {
  // Values above 32 bits clamp to 0xFFFFFFFF, while a minus sign negates modulo 2^32:
  // "-4294967295" gives 4294967296 - 4294967295 = 1.
  struct {
    const char* text;
    DWORD expected;
  } cases[] = {{"1", 1u},          {"4294967295", 0xFFFFFFFFu}, {"4294967296", 0xFFFFFFFFu},
               {"99999999999999999999", 0xFFFFFFFFu}, {"-1", 0xFFFFFFFFu}, {"-4294967295", 1u},
               {" \t+42abc", 42u},  {"", 0u},                   {"abc", 0u},
               {"-", 0u},            {"2147483648", 0x80000000u}};
  for (const auto& c : cases) EXPECT_EQ(c.expected, TextToDword(c.text)) << c.text;
  EXPECT_EQ(0u, TextToDword(nullptr));
}

TEST(TextUtils, GetDecryptedValue) {
  TempRoot root;
  CString error, stored;
  ASSERT_TRUE(CreateStoredValueKey(error)) << error;
  ASSERT_TRUE(CryptValue("s3cret p\xC3\xA4ss", stored));
  EXPECT_EQ(GetDecryptedValue(stored), "s3cret p\xC3\xA4ss");
  EXPECT_EQ(GetDecryptedValue("plain"), "plain");
  EXPECT_EQ(GetDecryptedValue("{CRYPTED_VALUE}0123456789ABCDEF"), "");
}
