/*
 * Checks the typed functions that read, write and delete the client's and gateway's registry
 * settings. Reading a missing value gives its default and leaves the registry untouched. Where a
 * setting exists for both the user and the machine, the combined getter prefers the user's. Some
 * cases go around the functions with CRegistry to see or plant the stored form. Each test that
 * touches the registry starts with a TempRoot, because the defaults hold only while nothing has
 * been set.
 */
#include <gtest/gtest.h>

#include "client/agent/ClientSettings.h"
#include "commonlibcpp/base/Registry.h"
#include "platform/tests/TempRoot.h"

namespace {

// FALSE opens the key without creating it, so that asking does not itself make the key.
BOOL KeyExists(HKEY root) {
  CRegistry key(root, TROVANEL_CLIENT_SUBKEY, nullptr, KEY_READ);
  return key.Open(FALSE);
}

}  // namespace

TEST(ClientSettingsTest, DefaultsWithoutAnyKeyCreateNothing) {
  TempRoot root;
  EXPECT_EQ(RegGetHKCUTrovanelClientPrintingMode(), 2);
  EXPECT_EQ(RegGetHKCUTrovanelClientReader(), 89);
  EXPECT_EQ(RegGetHKCUTrovanelClientWait(), 2000);
  EXPECT_EQ(RegGetHKCUTrovanelClientLanguage(), 0xFFFF);
  EXPECT_EQ(RegGetHKCUTrovanelClientPrinterTo(), "");
  EXPECT_EQ(RegGetTrovanelGatewayRDPServerVirtualChannelName(), "TROVNL");
  EXPECT_EQ(RegGetHKLMTrovanelClientAllowFileExecute(), 0);
  // Checked after the getters, since these are what might have created the keys.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(RegDeleteHKCUTrovanelClientPreview());
}

TEST(ClientSettingsTest, QueriesEffectiveValuesAndWordWidth) {
  TempRoot root;
  int reader = 0;
  // FALSE means that no value is stored, but reader still receives the default 89; the result
  // tells a default from a value that was set.
  EXPECT_FALSE(RegQueryHKLMTrovanelClientReader(reader));
  EXPECT_EQ(reader, 89);
  ASSERT_TRUE(RegSetHKLMTrovanelClientReader(99));
  EXPECT_TRUE(RegQueryHKLMTrovanelClientReader(reader));
  EXPECT_EQ(reader, 99);

  ASSERT_TRUE(RegSetHKLMTrovanelGatewayICAClientVirtualChannelName("DLVNA"));
  EXPECT_EQ(RegGetTrovanelGatewayICAClientVirtualChannelName(), "DLVNA");
  ASSERT_TRUE(RegSetHKCUTrovanelGatewayICAClientVirtualChannelName("MINE"));
  EXPECT_EQ(RegGetTrovanelGatewayICAClientVirtualChannelName(), "MINE");
  // Deleting the user's value brings the machine's back into effect.
  EXPECT_TRUE(RegDeleteHKCUTrovanelGatewayICAClientVirtualChannelName());
  EXPECT_EQ(RegGetTrovanelGatewayICAClientVirtualChannelName(), "DLVNA");

  ASSERT_TRUE(RegSetHKCUTrovanelClientLanguage(12));
  CRegistry key(HKEY_CURRENT_USER, TROVANEL_CLIENT_SUBKEY, nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(FALSE));
  DWORD type = 0, stored = 0, size = sizeof(stored);
  ASSERT_TRUE(key.QueryValue("TrovanelClientLanguage", &type, &stored, &size));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(stored, 12u);
  // 65548 is 0x1000C. The stored number has 32 bits but the getter keeps the low 16, so 0x000C =
  // 12 comes back.
  ASSERT_TRUE(key.SetValue("TrovanelClientLanguage", static_cast<DWORD>(65548)));
  EXPECT_EQ(RegGetHKCUTrovanelClientLanguage(), 12);

  // A text longer than 3998 characters counts as missing.
  ASSERT_TRUE(RegSetHKCUTrovanelClientSaveAsDir(CString(std::string(3999, 'd'))));
  // The text that is too long is not shortened: the getter returns the default, here empty.
  EXPECT_EQ(RegGetHKCUTrovanelClientSaveAsDir(), "");
  ASSERT_TRUE(RegSetHKCUTrovanelClientSaveAsDir(CString(std::string(3998, 'd'))));
  EXPECT_EQ(RegGetHKCUTrovanelClientSaveAsDir().GetLength(), 3998);
}

TEST(ClientSettingsTest, PathsAndKeys) {
  // The value's name in the registry is AnotherReader, which differs from both the function's name
  // and the JSON key below.
  EXPECT_EQ(RegValuePathTrovanelClientSpecificReader(), "Software\\Brevok\\Trovanel\\TrovanelClient\\AnotherReader");
  EXPECT_EQ(RegValuePathTrovanelClientAutoClose(), "Software\\Brevok\\Trovanel\\TrovanelClient\\AutoClose");
  EXPECT_STREQ(JSonKeyTrovanelClientSpecificReader(), "TrovanelClientSpecificReader");
}
