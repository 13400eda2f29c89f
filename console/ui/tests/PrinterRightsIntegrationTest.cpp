// The printer rights dialog against a real TrovanelSvc (its own root and port): the four lists read,
// edited and written back; a read that failed never lets empty lists over the stored ones. And the
// directory container browser against a private slapd.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "commonlibcpp/ads/tests/SlapdSupport.h"
#include "console/ui/ContainerBrowserDlg.h"
#include "console/ui/UserPrinterRights.h"
#include "platform/Spooler.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/ModuleFlags.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// The two rights tests seed printer Laser through CPrinterConfig, start the service, then drive a
// CUserPrinterRights over a socket. What ends up in the lists is checked with Stored, which reads
// them through CPrinterConfig in the test's own process, so a wrong write cannot be hidden by a
// matching wrong read over the socket. The ports are configured before the service starts, and no
// test connects until WaitForPort has succeeded. Joined flattens a list to one comma-separated
// string, so a single comparison covers content, count and order. The container test uses none of
// this, only its own LDAP server.
std::string Joined(const CStringArray& array) {
  std::string text;
  for (INT_PTR i = 0; i < array.GetSize(); ++i) text += (i ? "," : "") + array[i].str();
  return text;
}

// A peer that accepts one connection and closes it at once: every request on it fails.
class ClosingPeer {
 public:
  // The port is left at zero in the bind, so the system picks a free one and getsockname reads it
  // back. Listening starts before the thread does, so a client can connect as soon as the
  // constructor returns, even if accept has not run yet.
  ClosingPeer() {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), length);
    listen(m_socket, 1);
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      int peer = accept(m_socket, nullptr, nullptr);
      if (peer >= 0) close(peer);
    });
  }
  // The join comes first so that the socket stays open while the thread may still be in accept. It
  // returns only after a client has connected, so whoever creates a peer must connect to it once.
  ~ClosingPeer() {
    m_thread.join();
    close(m_socket);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

 private:
  int m_socket = -1;
  int m_port = 0;
  std::thread m_thread;
};

class PrinterRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
    DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
    ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
    CString port;
    ASSERT_TRUE(CPortConfig::AddPort(port, TROVANEL_MONITOR_NAME));
    ASSERT_TRUE(CPrinterConfig::CreatePrinter("Laser", "client", "", port, "Raw Driver", "", FALSE, FALSE, "", ""));
    // One entry in each list, so that a list lost or swapped on the way shows up.
    CStringArray users, subnets, adous, workstations;
    users.Add("alice");
    subnets.Add("10.0.1.0/24");
    adous.Add("LDAP://OU=Sales,DC=example,DC=com");
    workstations.Add("WS-1");
    CString error;
    ASSERT_TRUE(CPrinterConfig::SetPrinterSpecialRights("Laser", users, subnets, adous, workstations, error));
    m_ports = ConfigureServicePorts();
    m_service.Start({"-c"}, {"CUPS_SERVER=127.0.0.1:1"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }
  std::string Server() const { return "127.0.0.1:" + std::to_string(m_ports.svc); }
  // A fatal assertion only leaves this helper, not the test that called it, hence the
  // ASSERT_NO_FATAL_FAILURE around the calls.
  void Connect(CTrovanelSockZ& endpoint) const { ASSERT_TRUE(endpoint.Connect(Server().c_str())); }
  std::string Stored(int list) const {
    CStringArray lists[RIGHTS_LIST_COUNT];
    CString error;
    // The lists are passed by position, so the RIGHTS_ constants must number users, subnets,
    // directory units and workstations 0 to 3 for the index below to pick the right one.
    EXPECT_TRUE(CPrinterConfig::GetPrinterSpecialRights("Laser", lists[0], lists[1], lists[2], lists[3], error));
    return Joined(lists[list]);
  }

  TempRoot m_root;
  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(PrinterRightsTest, TheDialogReadsAndWritesTheFourLists) {
  CUserPrinterRights dialog;
  dialog.SetPrinterName("Laser");
  {
    CTrovanelSockZ endpoint;
    ASSERT_NO_FATAL_FAILURE(Connect(endpoint));
    ASSERT_TRUE(dialog.ReadRights(endpoint)) << dialog.GetError().GetString();
  }
  EXPECT_EQ("alice", Joined(dialog.GetArray(RIGHTS_USERS)));
  EXPECT_EQ("LDAP://OU=Sales,DC=example,DC=com", Joined(dialog.GetArray(RIGHTS_ADOUS)));
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.IsOkEnabled());
  dialog.AddEntry(RIGHTS_USERS, "bob");
  // DeleteEntry is given no row, so the one to delete is selected first. It is the only subnet,
  // which also checks that a list emptied on purpose is stored as empty.
  dialog.GetRows(RIGHTS_SUBNETS).SelectAndFocusItem(0);
  dialog.DeleteEntry(RIGHTS_SUBNETS);
  dialog.AddEntry(RIGHTS_ADOUS, "LDAP://OU=Paris,DC=example,DC=com");
  // Differs from the stored WS-1 only in case: the expected result, WS-1,WS-2, has it once and in
  // its first spelling.
  dialog.AddEntry(RIGHTS_WORKSTATIONS, "ws-1");
  dialog.AddEntry(RIGHTS_WORKSTATIONS, "WS-2");
  dialog.OnOK();
  {
    CTrovanelSockZ endpoint;
    ASSERT_NO_FATAL_FAILURE(Connect(endpoint));
    ASSERT_TRUE(dialog.WriteRights(endpoint)) << dialog.GetError().GetString();
  }
  EXPECT_EQ("alice,bob", Stored(RIGHTS_USERS));
  EXPECT_EQ("", Stored(RIGHTS_SUBNETS));
  EXPECT_EQ("LDAP://OU=Sales,DC=example,DC=com,LDAP://OU=Paris,DC=example,DC=com", Stored(RIGHTS_ADOUS));
  EXPECT_EQ("WS-1,WS-2", Stored(RIGHTS_WORKSTATIONS));
}

TEST_F(PrinterRightsTest, AFailedReadDisablesOkAndWritesNothing) {
  CUserPrinterRights dialog;
  dialog.SetPrinterName("Laser");
  {
    ClosingPeer peer;
    CTrovanelSockZ endpoint;
    // The connection itself has to succeed, so that it is the read request that fails.
    ASSERT_TRUE(endpoint.Connect(peer.Address().c_str()));
    EXPECT_FALSE(dialog.ReadRights(endpoint));
  }
  EXPECT_FALSE(dialog.GetError().IsEmpty());
  dialog.OnInitDialog();
  EXPECT_FALSE(dialog.IsOkEnabled());
  dialog.AddEntry(RIGHTS_USERS, "mallory");
  dialog.OnOK();
  // This connection reaches the real service, so the refused write can only come from the dialog
  // remembering its failed read, not from the network.
  CTrovanelSockZ endpoint;
  ASSERT_NO_FATAL_FAILURE(Connect(endpoint));
  EXPECT_FALSE(dialog.WriteRights(endpoint));
  EXPECT_EQ("alice", Stored(RIGHTS_USERS));
  EXPECT_EQ("10.0.1.0/24", Stored(RIGHTS_SUBNETS));

  // A connection that failed counts as a failed read too.
  CUserPrinterRights unread;
  unread.SetPrinterName("Laser");
  unread.SetReadFailed("Unable to connect");
  EXPECT_FALSE(unread.IsOkEnabled());
  // The endpoint is the one still connected to the service; only SetReadFailed stands in the way
  // of the write.
  EXPECT_FALSE(unread.WriteRights(endpoint));
}

TEST(ContainerBrowserTest, ListsOneLevelOfContainersWithTheirPaths) {
  SlapdServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  // Two containers lie directly under the base, Sales and Users. Paris and John are one level
  // further down and must not appear in the first listing.
  ASSERT_TRUE(server.Load(
      "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n"
      "dn: ou=Sales,dc=example,dc=com\nobjectClass: organizationalUnit\nou: Sales\n\n"
      "dn: ou=Paris,ou=Sales,dc=example,dc=com\nobjectClass: organizationalUnit\nou: Paris\n\n"
      "dn: cn=Users,dc=example,dc=com\nobjectClass: container\ncn: Users\n\n"
      "dn: cn=John,cn=Users,dc=example,dc=com\nobjectClass: user\ncn: John\nsn: Doe\n"));
  CContainerBrowserDlg browser;
  CArray<CContainerBrowserDlg::TContainer> children;
  ASSERT_TRUE(browser.ListChildren("LDAP://dc=example,dc=com", children)) << browser.GetError().GetString();
  std::string listed;
  for (const auto& child : children) listed += "[" + child.name.str() + " " + child.path.str() + "]";
  // The child's own part is written with an upper-case type, while the base keeps the spelling it
  // was given: ou=Sales under dc=example,dc=com becomes OU=Sales,dc=example,dc=com.
  EXPECT_EQ("[Sales LDAP://OU=Sales,dc=example,dc=com][Users LDAP://CN=Users,dc=example,dc=com]", listed);
  ASSERT_TRUE(browser.ListChildren(children[0].path, children));
  // A count of 1 also shows that the two entries of the previous listing were replaced, not added
  // to.
  ASSERT_EQ(1, children.GetSize());
  EXPECT_EQ("LDAP://OU=Paris,OU=Sales,dc=example,dc=com", children[0].path);
  // A base that does not exist is a failure with an error text, not an empty list.
  EXPECT_FALSE(browser.ListChildren("LDAP://dc=missing,dc=com", children));
  EXPECT_FALSE(browser.GetError().IsEmpty());
}

}  // namespace
