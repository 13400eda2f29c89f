// Dynamic hosts attached to the product's ports and the shared ports leased to users' printers, on
// the ports' registry keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commonlibcpp/base/Registry.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PortConfig.h"

namespace {

class DynamicHostsTest : public SpoolerFixture {
 protected:
  // Types 4 and 5 take dynamic hosts in these tests and type 6 does not. The helper returns void
  // because ASSERT_TRUE leaves the function by a plain return; a failure is recorded, but the
  // calling test runs on.
  static void AddDynamicPort(const char* name, const char* identifier, int type = 4) {
    ASSERT_TRUE(CPortConfig::WriteToRegistry(name, type, "", FALSE, FALSE, FALSE, "", "", FALSE, 0, TRUE, identifier,
                                             FALSE));
  }

  // The object only names the key; callers open it themselves. Open(FALSE) is used where the key
  // should already exist, Open(TRUE) where AddSharedPorts makes a new one.
  static CRegistry Key(const CString& port) {
    return CRegistry(HKEY_LOCAL_MACHINE, CPortConfig::PortRegistryPath(TROVANEL_MONITOR_NAME, port), nullptr,
                     KEY_ALL_ACCESS);
  }

  // The preset text survives when the key cannot be opened or the value is not there, so a test
  // can tell an absent value from an empty one.
  static CString Value(const char* port, const char* name) {
    CRegistry key = Key(port);
    CString text = "[missing]";
    if (key.Open(FALSE)) key.QueryValue(name, text);
    return text;
  }

  // The two lists are parallel: the n-th time belongs to the n-th host.
  static void SetLists(const char* port, const char* hosts, const char* times) {
    CRegistry key = Key(port);
    ASSERT_TRUE(key.Open(FALSE));
    ASSERT_TRUE(key.SetValue("DynamicHostsList", CString(hosts)));
    ASSERT_TRUE(key.SetValue("DynamicHostsTimestamps", CString(times)));
  }

  // A set holds each number at most once, so count gives exactly the 0 or 1 stored as Leased. The
  // number is padded to three digits, as in TrovanelPortShare003.
  static void AddSharedPorts(int count, std::set<int> leased = {}) {
    for (int n = 1; n <= count; ++n) {
      CRegistry key = Key(FormatString("TrovanelPortShare%03d", n));
      ASSERT_TRUE(key.Open(TRUE));
      ASSERT_TRUE(key.SetValue("Leased", static_cast<DWORD>(leased.count(n))));
    }
  }
};

TEST_F(DynamicHostsTest, AnnouncedHostsGoToTheFrontOfEveryMatchingPort) {
  AddDynamicPort("p1", "ID1");
  AddDynamicPort("p2", "id1", 5);
  AddDynamicPort("p3", "ID1", 6);  // a type that takes no dynamic hosts
  AddDynamicPort("p4", "ID2");
  CString names, error;
  // Identifiers match without regard to case: "ID1" reaches p1 and also p2, which was written with
  // "id1". p3 has the identifier but the wrong type, and p4 has another identifier.
  ASSERT_TRUE(CPortConfig::AddDynamicHost("ID1", "10.0.0.5", names, error)) << error;
  EXPECT_EQ("p1,p2", names);
  ASSERT_TRUE(CPortConfig::AddDynamicHost("ID1", "10.0.0.6", names, error));
  ASSERT_TRUE(CPortConfig::AddDynamicHost("ID1", "10.0.0.5", names, error));
  EXPECT_EQ("10.0.0.5,10.0.0.6", Value("p1", "DynamicHostsList")) << "again at the front, never twice";
  std::string times = Value("p1", "DynamicHostsTimestamps").str();
  EXPECT_EQ(1, std::count(times.begin(), times.end(), ',')) << "one time per host";
  EXPECT_EQ("[missing]", Value("p3", "DynamicHostsList"));
  // Read back as a configuration, the port offers its dynamic list as its remote hosts.
  CPortConfig read;
  ASSERT_TRUE(read.ReadFromRegistry("p2", TROVANEL_MONITOR_NAME));
  EXPECT_EQ("10.0.0.5,10.0.0.6", read.GetRemoteHosts());

  EXPECT_FALSE(CPortConfig::AddDynamicHost("NOPE", "h", names, error));
  EXPECT_EQ("Unable to find a port attached to identifier 'NOPE'", error);
  ASSERT_TRUE(CPortConfig::RemoveDynamicHosts("p1"));
  // Removal leaves the value in place but empty; a deleted value would read as "[missing]".
  EXPECT_EQ("", Value("p1", "DynamicHostsList"));
}

TEST_F(DynamicHostsTest, IdleHostsAreDroppedWithTheirTimes) {
  AddDynamicPort("p1", "ID1");
  // A host stays only while its time plus 7200 is greater than now. With now at 10000, 2801 gives
  // 10001 and stays, while 2800 gives exactly 10000 and goes.
  struct Case {
    const char* hosts;
    const char* times;
    unsigned long long now;
    const char* keptHosts;
    const char* keptTimes;
  } cases[] = {
      {"a,b", "2800,2801", 10000, "b", "2801"},                     // 2800 + 7200 is not after now
      {"x,y,z", "9999", 10000, "x", "9999"},                        // hosts without a time count as 0
      {"a,,b", "9000,5,9001", 10000, "a,b", "9000,9001"},           // an empty entry goes with its time
      {"late", "4294967290", 4294967305ull, "late", "4294967290"},  // past 2^32 in 64 bits
      {"old", "1", 4294967305ull, "", ""},
  };
  // The two large values of now catch different 32-bit mistakes. For "late" the sum is 4294974490,
  // which would wrap to 7194 and drop the host. For "old" a now cut to 32 bits would be 9, less
  // than 7201, and the host would wrongly stay.
  for (const Case& c : cases) {
    SetLists("p1", c.hosts, c.times);
    CPortConfig::ReleaseIdleDynamicHosts(c.now, 7200);
    EXPECT_EQ(c.keptHosts, Value("p1", "DynamicHostsList")) << c.hosts;
    EXPECT_EQ(c.keptTimes, Value("p1", "DynamicHostsTimestamps")) << c.hosts;
  }
}

TEST_F(DynamicHostsTest, LeasesTakeTheFirstFreeSharedPortAndGiveItBack) {
  // Ports 1 and 2 start out leased, so the leases below take 3, 4 and 5 in turn and the fourth
  // attempt finds nothing left.
  AddSharedPorts(5, {1, 2});
  CString name;
  ASSERT_TRUE(CPortConfig::LeaseSharedPort(name, 6, "User's port", TRUE, "client-host", "HP"));
  EXPECT_EQ("TrovanelPortShare003", name);
  EXPECT_EQ("client-host", Value("TrovanelPortShare003", "RemoteHost"));
  CPortConfig read;
  ASSERT_TRUE(read.ReadFromRegistry(name, TROVANEL_MONITOR_NAME));
  EXPECT_TRUE(read.IsLeased());
  EXPECT_EQ(6, read.GetPortType());
  ASSERT_TRUE(CPortConfig::LeaseSharedPort(name, 6, "", FALSE, "", ""));
  ASSERT_TRUE(CPortConfig::LeaseSharedPort(name, 6, "", FALSE, "", ""));
  EXPECT_FALSE(CPortConfig::LeaseSharedPort(name, 6, "", FALSE, "", ""));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());

  // Release resets the description and the remote printer. It also makes 003 the only free port of
  // the five, so the next lease must return it.
  ASSERT_TRUE(CPortConfig::ReleaseSharedPort("TrovanelPortShare003"));
  EXPECT_EQ("Shared Port Available", Value("TrovanelPortShare003", "Description"));
  EXPECT_EQ("[None]", Value("TrovanelPortShare003", "RemotePrinter"));
  ASSERT_TRUE(CPortConfig::LeaseSharedPort(name, 6, "", FALSE, "", ""));
  EXPECT_EQ("TrovanelPortShare003", name);
  // No key was made for port 099, so there is nothing to release.
  EXPECT_FALSE(CPortConfig::ReleaseSharedPort("TrovanelPortShare099"));
}

TEST_F(DynamicHostsTest, ConcurrentLeasesNeverShareAPort) {
  AddSharedPorts(8);
  std::vector<CString> names(8);
  // BOOL is an integer type, so each thread writes an element of its own. A std::vector<bool>
  // packs its bits together, and the same writes would be a data race.
  std::vector<BOOL> leased(8, FALSE);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run. Both
    // vectors have their full size already, so no element moves.
    threads.emplace_back([&, i] { leased[i] = CPortConfig::LeaseSharedPort(names[i], 6, "", FALSE, "", ""); });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> distinct;
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(leased[i]);
    distinct.insert(names[i].str());
  }
  // There are as many ports as threads, so every lease must succeed. A port given out twice would
  // leave fewer than eight names in the set.
  EXPECT_EQ(8u, distinct.size());
}

}  // namespace
