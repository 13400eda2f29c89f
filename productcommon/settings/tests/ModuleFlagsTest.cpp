/*
 * Checks the setters for installation flags, the logon command and the user's default printer by
 * reading the raw registry values back. A flag exists only while it is set, so clearing it deletes
 * the value. The default printer is written only where its key already stands.
 */
#include <gtest/gtest.h>

#include "commonlibcpp/base/Registry.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/RegistryValue.h"

TEST(ModuleFlagsTest, FlagsAreOneWhileInstalledAndAbsentOtherwise) {
  TempRoot root;
  const char* product = "Software\\Brevok\\Trovanel";
  DWORD value = 0;
  // Clearing an absent flag and setting one twice both succeed, so callers need not check the
  // state first.
  EXPECT_TRUE(RegSetHKLMTrovanelSInstalled(FALSE));  // nothing to remove
  EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, product, "TrovanelSInstalled", value));
  EXPECT_TRUE(RegSetHKLMTrovanelSInstalled(TRUE));
  EXPECT_TRUE(RegSetHKLMTrovanelSInstalled(TRUE));
  EXPECT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
  EXPECT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, product, "TrovanelSInstalled", value));
  EXPECT_EQ(1u, value);
  EXPECT_TRUE(RegSetHKLMTrovanelSInstalled(FALSE));
  EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, product, "TrovanelSInstalled", value));
  // Clearing one flag must leave its neighbour in the same key alone.
  EXPECT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, product, "TrovanelThinInstalled", value));
}

TEST(ModuleFlagsTest, LogonCommandValue) {
  TempRoot root;
  // Unlike the flags, TRUE fails here while no value is stored; the same call succeeds at the end,
  // once one has been written.
  EXPECT_FALSE(RegSetHKLMWinlogonTrovanelServer(TRUE, ""));
  EXPECT_TRUE(RegSetHKLMWinlogonTrovanelServer(FALSE, "/opt/trovanel/TrovanelServer.cmd"));
  CString stored;
  EXPECT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                                "TrovanelServer", stored));
  EXPECT_EQ("/opt/trovanel/TrovanelServer.cmd", stored);
  EXPECT_TRUE(RegSetHKLMWinlogonTrovanelServer(TRUE, ""));
}

TEST(ModuleFlagsTest, UserDefaultPrinterNeedsTheUsersWindowsKey) {
  TempRoot root;
  const char* windows = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
  // The refusal must not create the key as a side effect.
  EXPECT_FALSE(RegSetHKCUDefaultPrinter("Office"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, windows));
  CRegistry key(HKEY_CURRENT_USER, windows);
  ASSERT_TRUE(key.Open(TRUE));
  EXPECT_TRUE(RegSetHKCUDefaultPrinter("Floor 2, west"));
  CString device;
  EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, windows, "Device", device));
  // The printer name goes in unescaped, commas included, so only the last comma separates it from
  // winspool.
  EXPECT_EQ("Floor 2, west,winspool", device);
}
