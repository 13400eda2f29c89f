// The port enumeration of the administration requests over a private cupsd with queues: the CUPS
// monitor keeps no configuration of its own for its ports, and they are listed for its name and
// among every monitor's ports.
#include <gtest/gtest.h>

#include <string>

#include "commonlibcpp/base/JSonNode.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "service/session/JSonAdminRequest.h"

namespace {

class JSonAdminCupsPortsTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    ASSERT_TRUE(m_cups.Running());
    setenv("CUPS_SERVER", m_cups.Address().c_str(), 1);
  }
  CJSon Ask(const std::string& json) {
    CJSon request(json.c_str()), reply;
    reply.CreateObject();
    ProcessJSonAdminRequest(request, reply, TRUE);
    return reply;
  }
  // The port names of the listing.
  static std::string Names(const CJSon& reply) {
    CJSon ports(reply, "ports");
    std::string names;
    for (int i = 0; i < ports.GetCount(); ++i) {
      CJSon item;
      item.CopyFrom(ports, i);
      names += std::string(item.GetString("PortName").GetString()) + ";";
    }
    return names;
  }

  CupsServer m_cups;
};

TEST_F(JSonAdminCupsPortsTest, TheQueuesArePortsOfTheirMonitorAndOfTheWholeListing) {
  for (const char* request : {R"({"command":"enumPorts","monitorName":"CUPS Port"})", R"({"command":"enumPorts"})"}) {
    CJSon reply = Ask(request);
    EXPECT_TRUE(reply.GetBool("result")) << reply.ToText(FALSE).GetString();
    EXPECT_EQ(reply.GetString("msg"), "OK") << request;
    EXPECT_NE(Names(reply).find("CUPS:testq;"), std::string::npos) << Names(reply);
  }
}

}  // namespace
