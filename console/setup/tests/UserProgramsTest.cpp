// The close request's port: TrovanelPortMonUsrBase + session, never past 65535, and a session without a
// listener only warns.
#include <gtest/gtest.h>

#include "commonlibcpp/base/Registry.h"
#include "console/setup/tests/SetupFixture.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// SetUp runs Init before each test body, so the common code is set up before CloseUserProgram is
// called.
class UserProgramsTest : public SetupFixture {
 protected:
  void SetUp() override { CTrovanelCommon::Init("TrovanelADM"); }
  // Writes the base under the machine key; each test sets its own before the request, so neither
  // depends on a value left by the other.
  static void SetBase(DWORD base) {
    CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel");
    ASSERT_TRUE(key.Open(TRUE) && key.SetValue("TrovanelPortMonUsrBase", base));
  }
};

TEST_F(UserProgramsTest, APortPastTheLastGetsNoConnection) {
  // 65500 + 100 = 65600, which is past 65535.
  SetBase(65500);
  EXPECT_TRUE(CTrovanelCommon::CloseUserProgram(100));
  EXPECT_TRUE(Logged("port out of range, session id:100")) << LogText();
  // No opening line in the log shows that the range check comes before the socket.
  EXPECT_FALSE(Logged("Opening TrovanelUSR socket"));
}

TEST_F(UserProgramsTest, AMissingListenerIsAWarningOnly) {
  // 1 + 0 = port 1, which is in range, so the request gets as far as connecting; the test relies
  // on nothing listening there.
  SetBase(1);
  EXPECT_TRUE(CTrovanelCommon::CloseUserProgram(0));
  EXPECT_TRUE(Logged("Unable to open connection to 'localhost:")) << LogText();
  EXPECT_TRUE(Logged("Opening TrovanelUSR socket on 'localhost:"));
}

}  // namespace
