// The product's endpoint: the JSON requests on ports, printers and archive lists against a peer played
// on a socket pair.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "commonlibcpp/net/tests/peer/SockZPeer.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/TrovanelSockZ.h"

namespace {

// Each test readies the peer's answer with Reply before the call that reads it; Request gives back
// the JSON that was sent.
class TrovanelSockZJsonTest : public SockZJsonPeerTest<CTrovanelSockZ> {};

TEST_F(TrovanelSockZJsonTest, PortsAndPortConfig) {
  Reply(1,
        "{\"result\":true,\"ports\":[{\"PortName\":\"TVN001:\",\"PortType\":6,\"Archived\":true,"
        "\"RemoteHost\":\"h1\",\"DynamicHosting\":true}]}");
  CPortArray ports;
  // Two entries are put in beforehand, so a size of 1 afterwards shows that EnumPorts replaces the
  // array and does not add to it.
  ports.Add(TPort());
  ports.Add(TPort());
  ASSERT_TRUE(m_sock.EnumPorts(ports, "Trovanel Monitor"));
  ASSERT_EQ(1, ports.GetSize());
  EXPECT_EQ("TVN001:", ports[0].PortName);
  EXPECT_EQ(6, ports[0].PortType);
  EXPECT_TRUE(ports[0].Archived);
  EXPECT_TRUE(ports[0].DynamicHosting);
  // An empty list is a success and must clear the port left from the first call.
  Reply(1, "{\"result\":true,\"ports\":[]}");
  ASSERT_TRUE(m_sock.EnumPorts(ports, "Trovanel Monitor"));
  EXPECT_EQ(0, ports.GetSize());

  // With DynamicHosting true, RemoteHost comes from DynamicHostsList: the result is "a;b" and not
  // "fixed".
  Reply(1,
        "{\"result\":true,\"PortType\":4,\"RemoteHost\":\"fixed\",\"DynamicHosting\":true,"
        "\"DynamicHostsList\":\"a;b\",\"MaxBandwidth\":512,\"Leased\":true}");
  CPortConfig config;
  // The answer has no PortName, so the name already in the record must survive the call.
  config.PortName = "keep";
  ASSERT_TRUE(m_sock.GetPortConfig("TVN002:", config, "Trovanel Monitor"));
  EXPECT_EQ("a;b", config.RemoteHost);
  EXPECT_EQ(512, config.MaxBandwidth);
  EXPECT_TRUE(config.Leased);
  EXPECT_EQ("keep", config.PortName);
}

TEST_F(TrovanelSockZJsonTest, PrinterRequestsCarryThePrinterMembers) {
  Reply(1, "{\"result\":true}");
  CString name = "HP 4";
  ASSERT_TRUE(m_sock.AddPrinter(name, "local", "10.0.0.9", "TVN001:", "HP PCL", nullptr, TRUE, FALSE, "B12", "c"));
  std::string request = Request();
  // Compares the exact text, tabs and member order included: a reordered or reformatted request
  // fails even if it is equal as JSON.
  EXPECT_EQ(0u,
            request.find("{\n\t\"command\":\t\"addPrinter\",\n\t\"PrinterName\":\t\"HP 4\",\n\t\"Comment\":\t\"c\""));
  // The port type goes out both as a number and as text, with 999 reading as unknown.
  EXPECT_NE(std::string::npos, request.find("\"PortType\":\t999,\n\t\"PortTypeStr\":\t\"[Unknown port type]\""));
  // An unused substitution driver is sent as an empty string, not left out, and is the last member
  // of the object.
  EXPECT_NE(std::string::npos, request.find("\"substitutionDriverName\":\t\"\"\n}"));

  // Only some of the printer's members are in the answer, and these are read into the record.
  Reply(1, "{\"result\":true,\"PrinterName\":\"P\",\"PortType\":2,\"IsDirectNetUSB\":true}");
  CPrinterConfig config;
  ASSERT_TRUE(m_sock.GetPrinterConfig("P", config));
  EXPECT_EQ(2, config.GetPortType());
  EXPECT_TRUE(config.IsDirectNetUSB());
}

TEST_F(TrovanelSockZJsonTest, ArchivedFilesListIsAppended) {
  // This answer is a bare array with no result member, and its second element is empty.
  Reply(1,
        "[{\"oid\":5,\"SID\":\"S-1\",\"ownerName\":\"ann\",\"documentName\":\"d\",\"archiveFileSize\":99,"
        "\"year\":2026,\"month\":2,\"day\":3,\"hour\":4,\"minute\":5,\"second\":6,\"pageCount\":3},{}]");
  CArchiveFileInfosArray files;
  // Unlike EnumPorts, this call keeps what the array holds: one entry here and two from the answer
  // make 3, and the answer starts at index 1.
  files.Add(CArchiveFileInfos());
  ASSERT_TRUE(m_sock.GetUserArchivedFilesFromSid("S-1", files));
  ASSERT_EQ(3, files.GetSize());
  EXPECT_EQ(5u, files[1].DocumentId);
  EXPECT_EQ("ann", files[1].OwnerName);
  EXPECT_EQ(99u, files[1].FileSize);
  EXPECT_EQ(2026, files[1].Year);
  EXPECT_EQ(3u, files[1].PageCount);
  // An element without members still gives a record, with empty text and zero counts.
  EXPECT_EQ("", files[2].OwnerName);
  EXPECT_EQ(0u, files[2].PageCount);
}

}  // namespace
