// The socket units WriteServiceSockets keeps from the settings, under a systemd of the test's own: each
// call runs in a child whose mount namespace holds /run/systemd/system, with a systemctl on PATH that
// records its arguments (and whether it got NOTIFY_SOCKET), answers is-active with the state the step
// gives the service and list-units with the failed units the step names.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ServiceControl.h"
#include "platform/SocketUnits.h"
#include "platform/WinError.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

const char kNoNamespace[] = "no mount namespace";

class SocketUnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a mount namespace of the test's own needs root";
    std::filesystem::create_directories(m_root / "bin");
    // Made by the installation under systemd (CreateService).
    std::filesystem::create_directories(m_root / "etc/systemd/system");
    std::ofstream(m_root / "bin/systemctl")
        << "#!/bin/sh\necho \"$*${NOTIFY_SOCKET:+ with NOTIFY_SOCKET}\" >> \"$TROVANEL_ROOT/systemctl.log\"\n"
           "if [ \"$1\" = is-active ]; then cat \"$TROVANEL_ROOT/state\"; fi\n"
           "if [ \"$1\" = list-units ]; then cat \"$TROVANEL_ROOT/failed\"; fi\n";
    ASSERT_EQ(0, chmod((m_root / "bin/systemctl").c_str(), 0755));
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateService(manager, "TrovanelSvc", "TrovanelSvc", SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                      "/usr/bin/TrovanelSvc", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }

  // WriteServiceSockets while systemd says the service is in the state, by the caller. The listeners it
  // says were rewritten (at the service's own start), each followed by a blank, or "failed".
  std::string Write(const char* state, const std::vector<ServiceSocket>& sockets, SocketUnitsCaller caller,
                    const std::string& failed = "") {
    std::ofstream(m_root / "state") << state << "\n";
    std::ofstream(m_root / "failed") << failed;
    std::filesystem::remove(m_root / "systemctl.log");
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      std::string said = kNoNamespace;
      if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
          mount("tmpfs", "/run", "tmpfs", 0, nullptr) == 0 && mkdir("/run/systemd", 0755) == 0 &&
          mkdir("/run/systemd/system", 0755) == 0) {
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenService(manager, "TrovanelSvc", SERVICE_ALL_ACCESS);
        std::vector<CString> rewritten;
        bool own = caller == SocketUnitsCaller::ServiceStart;
        said = WriteServiceSockets(service, sockets, caller, own ? &rewritten : nullptr)
                   ? ""
                   : "failed " + std::to_string(GetLastError());
        for (const CString& name : rewritten) said += std::string(name.GetString()) + " ";
      }
      (void)!write(out[1], said.data(), said.size());
      _exit(0);
    }
    close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t count; (count = read(out[0], buffer, sizeof(buffer))) > 0;) said.append(buffer, static_cast<size_t>(count));
    close(out[0]);
    waitpid(child, nullptr, 0);
    return said;
  }

  std::string Unit(const std::string& listener) const {
    return ReadFileBytes(m_root / ("etc/systemd/system/TrovanelSvc-" + listener + ".socket"));
  }
  // The listener's units are as BuildSocketUnits has them.
  void ExpectUnits(const ServiceSocket& socket) const {
    for (const SocketUnit& unit : BuildSocketUnits("TrovanelSvc", socket)) {
      std::string path = m_root / ("etc/systemd/system/" + std::string(unit.name.GetString()));
      EXPECT_EQ(unit.text.GetString(), ReadFileBytes(path)) << unit.name;
    }
  }
  std::string ServiceUnit() const { return ReadFileBytes(m_root / "etc/systemd/system/TrovanelSvc.service"); }
  std::string Calls() const { return ReadFileBytes(m_root / "systemctl.log"); }

  TempRoot m_root;
  ScopedEnv m_path{"PATH", (m_root / "bin:" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str()};
};

const ServiceSocket kSvc{"svc", FALSE, "0.0.0.0:4558"}, kDiscovery{"discovery", TRUE, "0.0.0.0:4558"},
    kRaw{"raw", FALSE, "127.0.0.1:9100"}, kMobile{"mobile", FALSE, "127.0.0.1:2880"},
    kMovedRaw{"raw", FALSE, "127.0.0.1:9101"};

const char kUnits[] = "TrovanelSvc-svc.socket TrovanelSvc-svc-ipv6.socket TrovanelSvc-raw.socket "
                      "TrovanelSvc-raw-ipv6.socket TrovanelSvc-mobile.socket TrovanelSvc-mobile-ipv6.socket";

// Where a calls' text has the first call before the second.
bool Before(const std::string& calls, const char* first, const char* second) {
  size_t at = calls.find(first);
  return at != std::string::npos && calls.find(second, at) != std::string::npos;
}

// Each family of a stream listener has a unit of its own (one side that cannot bind leaves the other
// serving); a datagram listener has none (systemd's sockets have SO_REUSEADDR, which shares a UDP port
// with any account).
TEST(SocketUnitTexts, EachFamilyHasAUnitOfItsOwnAndTheDatagramListenerNone) {
  struct Case {
    ServiceSocket socket;
    std::vector<std::pair<std::string, std::string>> units;  // name, its listen lines
  };
  const Case cases[] = {
      {kSvc, {{"TrovanelSvc-svc.socket", "ListenStream=0.0.0.0:4558\n"},
              {"TrovanelSvc-svc-ipv6.socket", "ListenStream=[::]:4558\nBindIPv6Only=ipv6-only\n"}}},
      {kRaw, {{"TrovanelSvc-raw.socket", "ListenStream=127.0.0.1:9100\n"},
              {"TrovanelSvc-raw-ipv6.socket", "ListenStream=[::1]:9100\nFreeBind=yes\n"}}},
      {{"raw", FALSE, "10.1.2.3:9100"},
       {{"TrovanelSvc-raw.socket", "ListenStream=10.1.2.3:9100\n"},
        {"TrovanelSvc-raw-ipv6.socket", "ListenStream=[::]:9100\nBindIPv6Only=ipv6-only\n"}}},
      {kDiscovery, {}},
  };
  for (const Case& c : cases) {
    std::vector<SocketUnit> units = BuildSocketUnits("TrovanelSvc", c.socket);
    ASSERT_EQ(c.units.size(), units.size()) << c.socket.address;
    for (size_t i = 0; i < units.size(); ++i) {
      std::string text = units[i].text.GetString();
      EXPECT_EQ(c.units[i].first, units[i].name.GetString());
      EXPECT_NE(std::string::npos, text.find("[Socket]\n" + c.units[i].second + "ReusePort=yes\n")) << text;
      std::string name = c.socket.name.GetString();
      EXPECT_NE(std::string::npos, text.find("FileDescriptorName=" + name + "\n")) << text;
    }
  }
}

TEST_F(SocketUnitsTest, TheServicesOwnStartTakesMovedAndRemovedListenersFromTheSettings) {
  // Written and started for a stopped service (-start, -stop).
  std::string said = Write("inactive", {kSvc, kDiscovery, kRaw, kMobile}, SocketUnitsCaller::Setup);
  if (said == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ("", said);
  ExpectUnits(kRaw);
  EXPECT_EQ("", Unit("discovery"));
  EXPECT_NE(std::string::npos, Calls().find(std::string("start --quiet ") + kUnits + "\n")) << Calls();

  // A running service's units are its own to change: another caller leaves them.
  EXPECT_EQ("", Write("active", {kSvc, kDiscovery, kMovedRaw}, SocketUnitsCaller::Setup));
  ExpectUnits(kRaw);
  EXPECT_NE("", Unit("mobile"));
  EXPECT_EQ("is-active TrovanelSvc.service\n", Calls());

  // At the service's own start: the moved one rewritten and stopped (its former port then refuses),
  // started only by the next start; the removed one stopped and gone, and the service no longer wants it.
  // Of its units only the one systemd holds as failed is reset: the other one the reload has dropped. The
  // service's systemctl gets none of its notify socket.
  {
    ScopedEnv notify("NOTIFY_SOCKET", "/run/systemd/notify");
    EXPECT_EQ("raw ", Write("activating", {kSvc, kDiscovery, kMovedRaw}, SocketUnitsCaller::ServiceStart,
                            "\u25cf TrovanelSvc-mobile-ipv6.socket not-found failed failed TrovanelSvc-mobile-ipv6.socket\n"));
  }
  ExpectUnits(kMovedRaw);
  EXPECT_EQ("", Unit("mobile"));
  EXPECT_EQ("", Unit("mobile-ipv6"));
  std::string calls = Calls();
  for (const char* call : {"disable --now TrovanelSvc-mobile.socket\n", "disable --now TrovanelSvc-mobile-ipv6.socket\n",
                           "daemon-reload\n", "stop TrovanelSvc-raw.socket\n",
                           "stop TrovanelSvc-raw-ipv6.socket\n"}) {
    EXPECT_NE(std::string::npos, calls.find(call)) << call << " in " << calls;
  }
  EXPECT_TRUE(Before(calls, "daemon-reload\n", "reset-failed TrovanelSvc-mobile-ipv6.socket\n")) << calls;
  EXPECT_EQ(calls.find("reset-failed"), calls.rfind("reset-failed")) << calls;
  EXPECT_EQ(std::string::npos, calls.find("NOTIFY_SOCKET")) << calls;
  EXPECT_EQ(std::string::npos, calls.find("start ")) << calls;
  EXPECT_NE(std::string::npos, ServiceUnit().find("Wants=TrovanelSvc-svc.socket TrovanelSvc-svc-ipv6.socket "
                                                  "TrovanelSvc-raw.socket TrovanelSvc-raw-ipv6.socket\n"))
      << ServiceUnit();

  // The next start finds them as the settings say: nothing stopped, no reload.
  EXPECT_EQ("", Write("activating", {kSvc, kDiscovery, kMovedRaw}, SocketUnitsCaller::ServiceStart));
  calls = Calls();
  EXPECT_EQ(std::string::npos, calls.find("stop ")) << calls;
  EXPECT_EQ(std::string::npos, calls.find("daemon-reload")) << calls;
}

// A listener that the settings add (the raw port of the first run, the mobile API's registration) has
// its units at once: a running service is restarted, which starts them (systemd starts no socket unit
// while its service runs); a moved one stays the service's own to change at its next start.
TEST_F(SocketUnitsTest, AListenerAddedByTheSettingsHasItsUnitsAtOnce) {
  std::string said = Write("inactive", {kSvc, kDiscovery}, SocketUnitsCaller::Setup);
  if (said == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ("", Write("active", {{"svc", FALSE, "0.0.0.0:4559"}, kDiscovery, kRaw}, SocketUnitsCaller::SettingsChange));
  ExpectUnits(kRaw);
  ExpectUnits(kSvc);
  std::string calls = Calls();
  EXPECT_TRUE(Before(calls, "daemon-reload\n", "try-restart TrovanelSvc.service\n")) << calls;
  EXPECT_EQ(std::string::npos, calls.find("stop ")) << calls;
  EXPECT_NE(std::string::npos, ServiceUnit().find("TrovanelSvc-raw-ipv6.socket")) << ServiceUnit();
  // Nothing added: nothing done.
  EXPECT_EQ("", Write("active", {kSvc, kDiscovery, kRaw}, SocketUnitsCaller::SettingsChange));
  EXPECT_EQ("is-active TrovanelSvc.service\n", Calls());
}

// The units of an earlier build (one unit of both families, a datagram unit): a changed unit is down
// before systemd reloads it (a socket unit reloaded while it listens with another address loses its
// sockets at once), and the datagram unit goes only at the service's own start, whose run holds its
// socket; it is reset then, so that systemd lists it as failed nowhere.
TEST_F(SocketUnitsTest, AnEarlierBuildsUnitsAreStoppedBeforeTheReloadAndItsDatagramUnitGoesAtTheServicesStart) {
  std::string said = Write("inactive", {kSvc}, SocketUnitsCaller::Setup);
  if (said == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
  std::ofstream(m_root / "etc/systemd/system/TrovanelSvc-svc.socket")
      << "[Socket]\nListenStream=4558\nBindIPv6Only=both\nReusePort=yes\nFileDescriptorName=svc\n";
  std::ofstream(m_root / "etc/systemd/system/TrovanelSvc-discovery.socket")
      << "[Socket]\nListenDatagram=4558\nBindIPv6Only=both\nReusePort=yes\nFileDescriptorName=discovery\n";
  EXPECT_EQ("", Write("inactive", {kSvc, kDiscovery}, SocketUnitsCaller::Setup));
  ExpectUnits(kSvc);
  std::string calls = Calls();
  EXPECT_TRUE(Before(calls, "stop TrovanelSvc-svc.socket\n", "daemon-reload\n")) << calls;
  EXPECT_NE("", Unit("discovery"));
  EXPECT_EQ(std::string::npos, calls.find("discovery")) << calls;
  EXPECT_NE(std::string::npos, ServiceUnit().find("TrovanelSvc-discovery.socket")) << ServiceUnit();

  EXPECT_EQ("", Write("activating", {kSvc, kDiscovery}, SocketUnitsCaller::ServiceStart,
                      "TrovanelSvc-discovery.socket not-found failed failed TrovanelSvc-discovery.socket\n"));
  EXPECT_EQ("", Unit("discovery"));
  calls = Calls();
  EXPECT_TRUE(Before(calls, "disable --now TrovanelSvc-discovery.socket\n", "daemon-reload\n")) << calls;
  EXPECT_TRUE(Before(calls, "daemon-reload\n", "reset-failed TrovanelSvc-discovery.socket\n")) << calls;
  EXPECT_EQ(std::string::npos, ServiceUnit().find("discovery")) << ServiceUnit();
}

}  // namespace
