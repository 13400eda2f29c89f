/*
 * Checks the bandwidth table, a text of items in the form name=address/mask/bandwidth separated by
 * semicolons, and the number conversions beside it. Parse turns the text into entries, Format
 * writes them back, and FindEntry returns the bandwidth of the first entry whose masked address
 * matches. GetPortBandwidthForAddress does the same lookup on the table stored in the machine's
 * settings. Much of the checking concerns masks, since a wrongly read one would change which
 * addresses an entry covers.
 */
#include <gtest/gtest.h>

#include "commonlibcpp/base/TextUtils.h"
#include "console/config/PortsBandwidth.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/Settings.h"

namespace {

constexpr DWORD Ip(DWORD a, DWORD b, DWORD c, DWORD d) { return a << 24 | b << 16 | c << 8 | d; }

TEST(PortsBandwidthTest, ParseFormatAndFind) {
  CPortsBandwidth table;
  EXPECT_TRUE(table.Parse(";;a=10.0.0.0/8/512;"));
  ASSERT_EQ(1, table.GetSize());
  // A prefix of 8 sets the top eight bits. The empty items around the entry are skipped.
  EXPECT_EQ(0xFF000000u, table[0].Mask);
  EXPECT_EQ(512u, table[0].Bandwidth);
  EXPECT_EQ(Ip(10, 0, 0, 0), table[0].Address);
  CString text = "old";
  EXPECT_TRUE(table.Format(text));
  EXPECT_EQ("a=10.0.0.0/8/512", text);

  // Address only; an item with two '=' and one without '=' are skipped; a dotted mask.
  EXPECT_TRUE(table.Parse("b=192.168.1.5;x=1=2;nothing;m=10.1.0.0/255.255.0.0/64"));
  // Parse adds to the table and does not clear it: the entry from the first text stays at index 0,
  // and two of the four new items are accepted.
  ASSERT_EQ(3, table.GetSize());
  EXPECT_EQ(0xFFFFFFFFu, table[1].Mask);
  EXPECT_EQ(0u, table[1].Bandwidth);
  table.Format(text);
  // Each mask is written back in the form it was given: a prefix length, nothing, or dotted. The
  // entry without a mask still matches a single address, as its mask is all ones.
  EXPECT_EQ("a=10.0.0.0/8/512;b=192.168.1.5//0;m=10.1.0.0/255.255.0.0/64", text);

  DWORD bandwidth = 7;
  CString name;
  // Overlapping entries: the first in table order wins.
  EXPECT_TRUE(table.FindEntry(Ip(10, 1, 200, 3), bandwidth, &name));
  EXPECT_EQ("a", name);
  EXPECT_EQ(512u, bandwidth);
  // A fresh table is needed, because Parse would append to the old one and its first entry would
  // still win.
  CPortsBandwidth only;
  only.Parse("m=10.1.0.0/255.255.0.0/64");
  EXPECT_TRUE(only.FindEntry(Ip(10, 1, 200, 3), bandwidth, &name));
  EXPECT_EQ(64u, bandwidth);
  bandwidth = 7;
  EXPECT_FALSE(only.FindEntry(Ip(10, 2, 0, 1), bandwidth, &name));
  EXPECT_EQ("[None]", name);
  // A miss sets the name but leaves the bandwidth as the caller had it.
  EXPECT_EQ(7u, bandwidth);
  EXPECT_TRUE(table.FindEntry(Ip(192, 168, 1, 5), bandwidth, nullptr));
  EXPECT_FALSE(table.FindEntry(Ip(192, 168, 1, 6), bandwidth, nullptr));

  // A prefix length of 0 is a mask of 0, which covers every address.
  CPortsBandwidth all;
  all.Parse("all=0.0.0.0/0/16");
  EXPECT_EQ(0u, all[0].Mask);
  EXPECT_TRUE(all.FindEntry(Ip(203, 0, 113, 9), bandwidth, &name));
  EXPECT_EQ(16u, bandwidth);
}

// Read as 0, each of these would make its entry cover every address.
TEST(PortsBandwidthTest, ItemsThatWouldWidenToEveryAddressAreRefused) {
  for (const char* item : {"h=printhost/24/64", "p=10.0.0.0/abc/64", "q=10.0.0.0/33/64", "n=10.0.0.0/-8/64",
                           "d=10.0.0.0/255.255.0/64", "e=/8/64", "s=10.0.0.0/ 8/64"}) {
    CPortsBandwidth table;
    // Parse returns TRUE even though the item is dropped, so a refusal shows in the table size
    // alone.
    EXPECT_TRUE(table.Parse(item)) << item;
    EXPECT_EQ(0, table.GetSize()) << item;
  }
  CPortsBandwidth table;
  table.Parse("bad=10.0.0.0/99/64;good=10.0.0.0/32/64");
  // A refused item does not stop the ones after it, and 32 is still an accepted prefix length.
  ASSERT_EQ(1, table.GetSize());
  EXPECT_EQ("good", table[0].Name);
  DWORD address = 1, mask = 2;
  EXPECT_FALSE(ParseAddressAndMask("10.0.0.1", "40", address, mask));
  EXPECT_EQ(1u, address);  // nothing changed by a refusal
  EXPECT_TRUE(ParseAddressAndMask("10.0.0.1", "", address, mask));
  EXPECT_EQ(Ip(10, 0, 0, 1), address);
  EXPECT_EQ(2u, mask);  // an empty mask text leaves the mask
  EXPECT_TRUE(ParseAddressAndMask("10.0.0.1", "24", address, mask));
  // A prefix of 24 leaves the low 32 - 24 = 8 bits clear.
  EXPECT_EQ(0xFFFFFF00u, mask);
}

TEST(PortsBandwidthTest, LookupThroughTheMachineSetting) {
  TempRoot root;
  DWORD bandwidth = 5;
  CString name;
  EXPECT_FALSE(GetPortBandwidthForAddress(Ip(10, 0, 0, 1), bandwidth, &name));
  // Unlike FindEntry, this lookup sets the bandwidth to 0 when nothing matches.
  EXPECT_EQ(0u, bandwidth);
  EXPECT_EQ("[None]", name);
  ASSERT_TRUE(RegSetHKLMTrovanelPortsBandwidthTable("lan=192.168.0.0/16/1024"));
  EXPECT_TRUE(GetPortBandwidthForAddress(Ip(192, 168, 3, 4), bandwidth, &name));
  EXPECT_EQ(1024u, bandwidth);
  EXPECT_EQ("lan", name);
}

TEST(PortsBandwidthTest, NumberTexts) {
  EXPECT_EQ(42, TextToInt(" 42abc"));
  EXPECT_EQ(-7, TextToInt("-7"));
  EXPECT_EQ(0, TextToInt("x"));
  EXPECT_EQ(2147483647, TextToInt("99999999999"));
  // The lowest int is written as a subtraction because 2147483648 does not fit an int as a
  // literal.
  EXPECT_EQ(-2147483647 - 1, TextToInt("-99999999999"));
  // TextToInt stops at the limits of its type, but TextToWord keeps the low 16 bits: 65537 - 65536
  // = 1.
  EXPECT_EQ(1u, TextToWord("65537"));
  EXPECT_EQ(0u, TextToWord(""));
  EXPECT_EQ("65535", WordToText(65535));
}

}  // namespace
