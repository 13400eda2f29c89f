/*
 * Checks the conversions between the program's UTF-8 text, the ANSI code page chosen through an
 * environment variable, and UTF-16.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/tests/ScopedEnv.h"

TEST(CodePage, Utf8IsTheDefault) {
  ScopedEnv env("TROVANEL_ANSI_CODEPAGE", nullptr);
  EXPECT_EQ(GetACP(), CP_UTF8);
  EXPECT_EQ(TextToAnsi("caf\xC3\xA9"), "caf\xC3\xA9");
  // Invalid bytes become '?' so the text in memory is always valid UTF-8.
  EXPECT_EQ(AnsiToText("a\xFF" "b"), "a?b");
}

TEST(CodePage, NumbersOfNamedCodePages) {
  struct Case { const char* name; UINT acp; } cases[] = {
      {"WINDOWS-1252", 1252}, {"CP850", 850}, {"ISO-8859-1", 28591}, {"ISO-8859-15", 28605}, {"utf8", CP_UTF8}};
  for (const auto& c : cases) {
    ScopedEnv env("TROVANEL_ANSI_CODEPAGE", c.name);
    EXPECT_EQ(GetACP(), c.acp) << c.name;
  }
}

TEST(CodePage, Windows1252ReplacesWhatItLacks) {
  ScopedEnv env("TROVANEL_ANSI_CODEPAGE", "WINDOWS-1252");
  // The e-acute shrinks from two bytes to E9 and the euro sign from three bytes to 80.
  EXPECT_EQ(TextToAnsi("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
  EXPECT_EQ(TextToAnsi("\xE4\xB8\xAD!"), "?!");  // a CJK character has no place in 1252
  EXPECT_EQ(AnsiToText("caf\xE9"), "caf\xC3\xA9");
}

TEST(CodePage, Utf16LittleEndianWithSurrogates) {
  std::string bytes = TextToUtf16LE("A\xC3\xA9\xF0\x9F\x98\x80");  // A, e-acute, U+1F600
  // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00, stored low byte first. The
  // explicit length 8 keeps the zero bytes.
  EXPECT_EQ(bytes, std::string("A\0\xE9\0\x3D\xD8\x00\xDE", 8));
  EXPECT_EQ(Utf16LEToText(bytes), "A\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToText(std::u16string(1, u'\xD800')), "?");
  // The literal is split because b would otherwise be read as another hex digit.
  EXPECT_EQ(TextToUtf16LE("a\xFF" "b"), std::string("a\0?\0b\0", 6));  // an invalid byte becomes '?'
}
