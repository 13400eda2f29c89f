#include <gtest/gtest.h>

#include "commonlibcpp/base/Registry.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/Settings.h"

TEST(SettingsTest, CompressionLevelFromTheProductKey) {
  TempRoot root;
  EXPECT_EQ(-1, RegGetHKLMTrovanelCompressionLevel());
  CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel");
  ASSERT_TRUE(key.Open(TRUE));
  EXPECT_EQ(-1, RegGetHKLMTrovanelCompressionLevel());
  ASSERT_TRUE(key.SetValue("SockZCompressionLevel", "9"));
  EXPECT_EQ(-1, RegGetHKLMTrovanelCompressionLevel());  // a text is no level
  ASSERT_TRUE(key.SetValue("SockZCompressionLevel", DWORD(3)));
  EXPECT_EQ(3, RegGetHKLMTrovanelCompressionLevel());
  ASSERT_TRUE(key.SetValue("SockZCompressionLevel", DWORD(0xFFFFFFFF)));
  EXPECT_EQ(-1, RegGetHKLMTrovanelCompressionLevel());
}
