// Ports of the product's port monitor and of the Standard TCP/IP Port monitor through the spooler's
// Xcv calls, the record the monitor gets (against a golden that Python's struct builds from the
// layout), and the registry and JSON forms of a port's configuration.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commonlibcpp/base/JSonNode.h"
#include "commonlibcpp/base/Registry.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PortConfig.h"

extern char** environ;

namespace {

// Runs the Python script with the output path and the field values as arguments and returns the
// bytes it wrote. A failed spawn or a non-zero exit gives an empty string, so the caller has to
// check the size before it compares.
std::string Golden(const std::string& out, const std::vector<std::string>& values) {
  std::vector<std::string> args = {"python3", std::string(TROVANEL_SOURCE_DIR) +
                                                  "/productcommon/common/tests/peer/port_config_info.py", out};
  args.insert(args.end(), values.begin(), values.end());
  std::vector<char*> argv;
  // argv holds pointers into the strings of args, so args must be complete before this loop and
  // must not change until the child has been started.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) return "";
  // The file is read after the child has ended; an earlier read could see a half-written record.
  waitpid(pid, &status, 0);
  std::ifstream in(out, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return status == 0 ? bytes.str() : "";
}

// Gives the JSON text without layout so that two trees can be compared as strings. The printed
// text is owned by the caller and freed here; a null result becomes an empty string.
std::string Compact(const CJSon& json) {
  char* text = JSonPrintUnformatted(json.GetNode());
  std::string compact(text ? text : "");
  free(text);
  return compact;
}

class PortsTest : public SpoolerFixture {
 protected:
  // Asks the monitor for the port's record over the port's own Xcv handle. The input is 136 zero
  // bytes, the length of a TGetConfigInfoRequest. A failed call is reported as a test failure, but
  // the test goes on with whatever is in the record.
  static std::string StoredRecord(const std::string& port) {
    std::string record;
    EXPECT_EQ(0u, Xcv("XcvPort " + port, "GetConfigInfo", std::string(136, '\0'), &record));
    return record;
  }
};

TEST_F(PortsTest, AddPortTrovanelHandsTheMonitorTheRecordOfItsLayout) {
  // The accented letters take two bytes in UTF-8 but one UTF-16 unit, so text copied without
  // conversion, or measured in bytes, would not match the golden. The quotes show that the printer
  // name is passed on unaltered.
  const std::string name = "TRVNL_Tést:", description = "Port de démonstration", hosts = "10.0.0.1,printhost",
                    printer = "Imprimante \"étage 2\"", identifier = "ID-42";
  ASSERT_TRUE(CPortConfig::AddPortTrovanel(name.c_str(), 4, description.c_str(), TRUE, FALSE, TRUE, hosts.c_str(),
                                           printer.c_str(), TRUE, 512, TRUE, identifier.c_str(), TRUE));
  std::string golden = Golden(m_root / "golden.bin", {name, "4", description, "1", "0", "1", hosts, printer, "1",
                                                      "512", "1", identifier, "1"});
  // Stops the test when the script failed and Golden returned nothing, before two records are
  // compared that could both be empty.
  ASSERT_EQ(4276u, golden.size());
  EXPECT_TRUE(StoredRecord(name) == golden) << "the record differs from the layout's bytes";

  int type = 0, bandwidth = 0;
  CString readDescription, readHosts, readPrinter, readIdentifier;
  // Each flag starts at the opposite of the value expected below, so a flag that the read leaves
  // untouched fails the test.
  BOOL net = FALSE, local = TRUE, noCompression = FALSE, archived = FALSE, dynamic = FALSE, spool = FALSE;
  ASSERT_TRUE(CPortConfig::GetConfigPortTrovanel(name.c_str(), type, readDescription, net, local, noCompression,
                                                 readHosts, readPrinter, archived, bandwidth, dynamic, readIdentifier,
                                                 spool, FALSE));
  EXPECT_EQ(4, type);
  EXPECT_EQ(description, readDescription.str());
  EXPECT_EQ(hosts, readHosts.str());
  EXPECT_EQ(printer, readPrinter.str());
  EXPECT_EQ(identifier, readIdentifier.str());
  EXPECT_EQ(512, bandwidth);
  EXPECT_TRUE(net && !local && noCompression && archived && dynamic && spool);

  // Reconfigures the existing port: its type goes from 4 to 1, the remote printer becomes P2, and
  // the old host list is emptied instead of being kept.
  ASSERT_TRUE(CPortConfig::SetTrovanelThinPortConfig(FALSE, name.c_str(), "thin", FALSE, "P2"));
  ASSERT_TRUE(CPortConfig::GetConfigPortTrovanel(name.c_str(), type, readDescription, net, local, noCompression,
                                                 readHosts, readPrinter, archived, bandwidth, dynamic, readIdentifier,
                                                 spool, FALSE));
  EXPECT_EQ(1, type);
  EXPECT_EQ("P2", readPrinter);
  EXPECT_EQ("", readHosts);
  ASSERT_TRUE(CPortConfig::DeletePortTrovanelS(name.c_str()));
  EXPECT_FALSE(CPortConfig::TrovanelSPortExists(name.c_str()));
}

// The inputs of the other commands, every field of their layouts at its offset.
TEST(PortRecords, EveryFieldAtItsOffset) {
  TDeletePortInfo remove;
  TPortExistsInfo exists;
  TGetConfigInfoRequest request;
  ASSERT_TRUE(CPortConfig::FillDeletePortInfo(remove, "TRVNL_é:"));
  ASSERT_TRUE(CPortConfig::FillPortExistsInfo(exists, "TRVNL_é:"));
  CPortConfig::FillGetConfigInfoRequest(request);
  // Lowest byte first: 240 becomes F0 00 00 00.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // The name is 8 UTF-16 units, hence 16 bytes, and the other 112 of the 128 must be zero. This
  // also catches leftovers behind the text.
  auto name = [](size_t bytes) {
    std::string wide = TextToUtf16LE("TRVNL_é:");
    return wide + std::string(bytes - wide.size(), '\0');
  };
  // The bytes member refers to the records filled above, so those must outlive the table. In each
  // of the three layouts the last number is the size of the whole record: 240, 136 and 136.
  struct Field {
    const char* record;
    const std::string& bytes;
    size_t offset;
    std::string expected;
  } fields[] = {
      {"TDeletePortInfo", remove.Bytes, 0, name(128)},
      {"TDeletePortInfo", remove.Bytes, 128, std::string(100, '\0')},
      {"TDeletePortInfo", remove.Bytes, 228, u32(1)},
      {"TDeletePortInfo", remove.Bytes, 232, u32(0)},
      {"TDeletePortInfo", remove.Bytes, 236, u32(240)},
      {"TPortExistsInfo", exists.Bytes, 0, name(128)},
      {"TPortExistsInfo", exists.Bytes, 128, u32(1)},
      {"TPortExistsInfo", exists.Bytes, 132, u32(136)},
      {"TGetConfigInfoRequest", request.Bytes, 0, std::string(128, '\0')},
      {"TGetConfigInfoRequest", request.Bytes, 128, u32(1)},
      {"TGetConfigInfoRequest", request.Bytes, 132, u32(136)},
  };
  EXPECT_EQ(240u, remove.Bytes.size());
  EXPECT_EQ(136u, exists.Bytes.size());
  EXPECT_EQ(136u, request.Bytes.size());
  for (const Field& f : fields) {
    // std::string::compare throws when the offset lies beyond the end, so a record that is too
    // short is reported here by name. The field at 236 with its 4 bytes just reaches 240.
    ASSERT_LE(f.offset + f.expected.size(), f.bytes.size()) << f.record << " " << f.offset;
    EXPECT_TRUE(f.bytes.compare(f.offset, f.expected.size(), f.expected) == 0) << f.record << " at " << f.offset;
  }
}

// The existence query has two outputs, the return value and the flag. For a port that exists both
// are TRUE and the last error is 0; for a missing one both are FALSE and the last error tells why.
TEST_F(PortsTest, PortExistsAnswersAreMapped) {
  ASSERT_TRUE(CPortConfig::AddTrovanelSPort("TRVNL_S1:", "s", FALSE, "host1"));
  BOOL exists = FALSE;
  ASSERT_TRUE(CPortConfig::pcIsPortExistTrovanelS("TRVNL_S1:", exists, FALSE)) << "1802 is an answer, not a failure";
  EXPECT_TRUE(exists);
  EXPECT_EQ(0u, GetLastError());
  // The port was added in upper case; lookup ignores case.
  EXPECT_TRUE(CPortConfig::TrovanelSPortExists("trvnl_s1:"));
  // Set to TRUE so that the check below proves the failed query cleared it.
  exists = TRUE;
  EXPECT_FALSE(CPortConfig::pcIsPortExistTrovanelS("TRVNL_NONE:", exists, FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), GetLastError());
  EXPECT_FALSE(exists);
}

TEST_F(PortsTest, NamesAndTextsThatDoNotFitAreRefusedNotCut) {
  // 63 characters is the longest name that fits: the name field has 128 bytes, which is 64 UTF-16
  // units, and one of them is needed for the terminator.
  std::string name63 = "P" + std::string(61, 'x') + ":", name64 = "P" + std::string(62, 'x') + ":";
  ASSERT_EQ(63u, name63.size());
  EXPECT_FALSE(CPortConfig::AddTrovanelChannelPort(name64.c_str(), "d", FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // The first 63 characters of the refused name are what a truncating copy would have registered,
  // here the name without its colon.
  EXPECT_FALSE(CPortConfig::TrovanelSPortExists(name64.substr(0, 63).c_str())) << "no port under the cut name";
  BOOL exists = FALSE;
  EXPECT_FALSE(CPortConfig::pcIsPortExistTrovanelS(name64.c_str(), exists, TRUE));
  EXPECT_TRUE(CPortConfig::AddTrovanelChannelPort(name63.c_str(), "d", FALSE));
  EXPECT_TRUE(CPortConfig::TrovanelSPortExists(name63.c_str()));

  // Each text is tried at its limit and one character above it: 1023, 131, 511 and 127 fit. The
  // last row has 1022 letters and one accented one, 1024 bytes but 1023 UTF-16 units, and fits, so
  // the limit counts units and not bytes.
  struct Case {
    std::string description, hosts, printer, identifier;
    bool fits;
  } cases[] = {
      {std::string(1023, 'd'), "", "", "", true},   {std::string(1024, 'd'), "", "", "", false},
      {"", std::string(131, 'h'), "", "", true},    {"", std::string(132, 'h'), "", "", false},
      {"", "", std::string(511, 'p'), "", true},    {"", "", std::string(512, 'p'), "", false},
      {"", "", "", std::string(127, 'i'), true},    {"", "", "", std::string(128, 'i'), false},
      {std::string(1022, 'd') + "é", "", "", "", true},
  };
  for (const Case& c : cases) {
    // A new record for each case, so that nothing from the previous one can influence the result.
    TPortConfigInfo info;
    EXPECT_EQ(c.fits, CPortConfig::FillPortConfigInfo(info, "P:", 1, c.description.c_str(), FALSE, FALSE, FALSE,
                                                      c.hosts.c_str(), c.printer.c_str(), FALSE, 0, FALSE,
                                                      c.identifier.c_str(), FALSE) == TRUE)
        << c.description.size() << "/" << c.hosts.size() << "/" << c.printer.size() << "/" << c.identifier.size();
  }
}

// A host of 40 characters must come back uncut, and the dotted address with 15 characters, the
// longest form IPv4 has, must work too. A host of 49 characters is refused, and the refusal must
// leave no port behind.
TEST_F(PortsTest, StandardTcpIpPortsTakeHostNamesWhole) {
  std::string host40 = std::string(36, 'a') + ".lan";
  ASSERT_TRUE(CPortConfig::AddPortStandardTCPIP("IP_long", host40.c_str(), 9101));
  CString host;
  DWORD number = 0;
  ASSERT_TRUE(CPortConfig::GetConfigPortStandardTCPIP("IP_long", host, number, FALSE));
  EXPECT_EQ(host40, host.str());
  EXPECT_EQ(9101u, number);
  EXPECT_TRUE(CPortConfig::StandardTCPIPPortExists("IP_long"));
  ASSERT_TRUE(CPortConfig::AddPortStandardTCPIP("IP_v4", "192.168.100.200", 9100));
  ASSERT_TRUE(CPortConfig::GetConfigPortStandardTCPIP("IP_v4", host, number, TRUE));
  EXPECT_EQ("192.168.100.200", host);
  EXPECT_FALSE(CPortConfig::AddPortStandardTCPIP("IP_too_long", std::string(49, 'b').c_str(), 9100));
  EXPECT_FALSE(CPortConfig::StandardTCPIPPortExists("IP_too_long"));
  ASSERT_TRUE(CPortConfig::DeletePortStandardTCPIP("IP_long"));
  EXPECT_FALSE(CPortConfig::StandardTCPIPPortExists("IP_long"));
}

// Goes through the spooler's own way of adding a port, where the monitor picks the name, and
// through the way where the caller imposes it. The name returned by AddPort is needed later to
// delete that port.
TEST_F(PortsTest, SpoolerAddPortAndForcedNames) {
  CString added;
  ASSERT_TRUE(CPortConfig::AddPort(added, TROVANEL_MONITOR_NAME));
  EXPECT_EQ("TRVNL1:", added);
  CPortArray ports;
  ASSERT_TRUE(CPortConfig::GetMonitorPorts(ports, TROVANEL_MONITOR_NAME));
  EXPECT_TRUE(CPortConfig::IsPortInList(ports, "trvnl1:"));
  std::string file = m_root / "forced.prn";
  ASSERT_TRUE(CPortConfig::AddPortForceName(file.c_str(), "Local Port"));
  // The lookup reports an unknown port by leaving the string alone, so a caller has to preset it.
  // The first lookup must replace this text and the second must keep what the first one wrote.
  CString monitor = "unchanged";
  CPortConfig::GetPortMonitorName(file.c_str(), monitor);
  EXPECT_EQ("Local Port", monitor);
  CPortConfig::GetPortMonitorName("NoSuchPort", monitor);
  EXPECT_EQ("Local Port", monitor) << "left as it was";
  ASSERT_TRUE(CPortConfig::DeletePortForceName(file.c_str(), "Local Port"));
  ASSERT_TRUE(CPortConfig::DeletePort(added));
  // The array still holds TRVNL1: from the earlier call, so a size of 0 shows both that the port
  // is gone and that the array is refilled, not appended to.
  ASSERT_TRUE(CPortConfig::GetMonitorPorts(ports, TROVANEL_MONITOR_NAME));
  EXPECT_EQ(0, ports.GetSize());
}

TEST_F(PortsTest, RegistryAndJsonFormsRoundTrip) {
  std::string hosts(5000, 'h');  // a long list is read whole, never as ""
  // The port name contains backslashes, which separate keys in a registry path and so cannot stand
  // in a key's name. They are stored as commas: \\srv\queue becomes ,,srv,queue.
  ASSERT_TRUE(CPortConfig::WriteToRegistry("\\\\srv\\queue", 6, "desc", TRUE, TRUE, FALSE, hosts.c_str(), "rp", TRUE,
                                           64, FALSE, "ident", TRUE));
  CRegistry key(HKEY_LOCAL_MACHINE,
                "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Trovanel Monitor\\Ports\\,,srv,queue", nullptr,
                KEY_READ);
  ASSERT_TRUE(key.Open(FALSE)) << "the key has ',' for every '\\'";
  // With TRUE the mapping runs backwards, from the key's name to the port's name.
  EXPECT_EQ("\\\\srv\\queue", CPortConfig::PortNameToRegistryKey(",,srv,queue", TRUE));

  CPortConfig read;
  ASSERT_TRUE(read.ReadFromRegistry("\\\\srv\\queue", TROVANEL_MONITOR_NAME));
  EXPECT_EQ(6, read.GetPortType());
  EXPECT_EQ("TrovanelS", read.GetPortTypeStr());
  EXPECT_EQ(hosts, read.GetRemoteHost().str());
  EXPECT_TRUE(read.IsNetPrinting() && read.IsUseLocalPrinterName() && !read.IsNoCompression() && read.IsArchived() &&
              read.IsCreateSpoolFile() && !read.IsLeased());
  EXPECT_EQ(64, read.GetMaxBandwidth());
  EXPECT_EQ("ident", read.GetDynamicIdentifier());
  EXPECT_EQ(6, CPortConfig::GetTrovanelPortType("\\\\srv\\queue"));
  // An empty name gives 0, which differs from the 1 that a CPortConfig without stored data
  // reports.
  EXPECT_EQ(0, CPortConfig::GetTrovanelPortType(""));

  CJSon json;
  json.CreateObject();
  read.ToJson(json);
  CPortConfig back;
  back.FromJson(json);
  CJSon again;
  again.CreateObject();
  back.ToJson(again);
  // A value that FromJson failed to pick up would make the second text differ, as long as it is
  // not the default of a new object. A value that ToJson leaves out would be absent from both
  // texts and go unseen, which is why the host list is also compared directly.
  EXPECT_EQ(Compact(json), Compact(again));
  EXPECT_EQ(hosts, back.RemoteHost.str());

  // The port is written as dynamic with the host list "fixed"; the value added under its key below
  // must then take precedence over that list.
  ASSERT_TRUE(CPortConfig::WriteToRegistry("DYN:", 4, "", FALSE, FALSE, FALSE, "fixed", "", FALSE, 0, TRUE, "", FALSE));
  CRegistry dyn(HKEY_LOCAL_MACHINE, CPortConfig::PortRegistryPath(TROVANEL_MONITOR_NAME, "DYN:"), nullptr,
                KEY_ALL_ACCESS);
  ASSERT_TRUE(dyn.Open(FALSE));
  ASSERT_TRUE(dyn.SetValue("DynamicHostsList", CString("h1,h2")));
  // The same object is read again, so the long host list of the first port must be replaced as
  // well.
  ASSERT_TRUE(read.ReadFromRegistry("DYN:", TROVANEL_MONITOR_NAME));
  EXPECT_EQ("h1,h2", read.GetRemoteHost()) << "the dynamic list stands for the remote hosts";

  CPortConfig empty;
  // Creates the key without any values. Reading it succeeds and gives port type 1, whereas a key
  // that does not exist makes the read fail.
  ASSERT_TRUE(CRegistry(HKEY_LOCAL_MACHINE, CPortConfig::PortRegistryPath(TROVANEL_MONITOR_NAME, "EMPTY:"), nullptr,
                        KEY_ALL_ACCESS)
                  .Open(TRUE));
  ASSERT_TRUE(empty.ReadFromRegistry("EMPTY:", TROVANEL_MONITOR_NAME));
  EXPECT_EQ(1, empty.GetPortType());
  EXPECT_FALSE(empty.ReadFromRegistry("MISSING:", TROVANEL_MONITOR_NAME));
}

// The three flags each select a group of port types, and the groups add up: special with family1
// gives the two special names followed by TrovanelD. No flag gives no types, and that is still a
// success.
TEST(PortTypes, TableSelectionsAndNames) {
  struct Case {
    BOOL special, family0, family1;
    const char* names;
  } cases[] = {
      {FALSE, FALSE, FALSE, ""},
      {FALSE, TRUE, FALSE,
       "TrovanelThin,TrovanelPDF,TrovanelMapping,TrovanelS,TrovanelChannel,TrovanelArchive,TrovanelThinDirect,"
       "TrovanelThinMappingDirect,"},
      {FALSE, FALSE, TRUE, "TrovanelD,"},
      {TRUE, FALSE, TRUE, "TrovanelNull,QorLPD,TrovanelD,"},
  };
  for (const Case& c : cases) {
    CStringArray names;
    names.Add("kept");
    ASSERT_TRUE(CPortConfig::GetPortTypeNames(names, c.special, c.family0, c.family1));
    CString joined;
    // Starts at 1 because index 0 is the entry that was there before the call.
    for (INT_PTR i = 1; i < names.GetSize(); ++i) joined += names[i] + ",";
    EXPECT_EQ(c.names, joined);
    EXPECT_EQ("kept", names[0]) << "appended, not cleared";
    // Unlike the names, the types replace what the array held, so 99 must vanish. The two
    // functions must select the same number of types for the same flags.
    CArray<int> types;
    types.Add(99);
    ASSERT_TRUE(CPortConfig::GetPortTypes(types, c.special, c.family0, c.family1));
    EXPECT_EQ(names.GetSize() - 1, types.GetSize()) << "cleared first";
  }
  // The lookup of a name is case-sensitive, and a name it does not know yields 1, the type a new
  // CPortConfig has. A caller therefore cannot tell an unknown name from type 1 by the result.
  EXPECT_EQ(1, CPortConfig::GetPortTypeFromName("trovanelpdf"));
  EXPECT_EQ(2, CPortConfig::GetPortTypeFromName("TrovanelPDF"));
  EXPECT_EQ("[Unknown port type]", CPortConfig::GetPortTypeName(5));
  const int list[] = {4, 5};
  EXPECT_TRUE(CPortConfig::IsPortTypeInList(5, list, 2));
  EXPECT_FALSE(CPortConfig::IsPortTypeInList(6, list, 2));
  // A count of 0 means no restriction: 6 is not in the list, yet it is accepted.
  EXPECT_TRUE(CPortConfig::IsPortTypeInList(6, list, 0));
  CStringArray oldNames, newNames;
  oldNames.Add("a");
  oldNames.Add("b");
  newNames.Add("a");
  newNames.Add("b");
  // Finds the first entry of the second array that the first lacks, so the order of the arguments
  // matters. A marker text stands for no difference; after "c" is added to the new names, "c" is
  // returned.
  EXPECT_EQ("[NotFoundInArray]", CPortConfig::GetFirstNotInList(oldNames, newNames));
  newNames.Add("c");
  EXPECT_EQ("c", CPortConfig::GetFirstNotInList(oldNames, newNames));
  CPortConfig config;
  EXPECT_EQ(1, config.GetPortType());
}

}  // namespace
