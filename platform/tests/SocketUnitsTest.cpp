// The socket units WriteServiceSockets keeps from the settings, under a systemd of the test's own: each
// call runs in a child whose mount namespace holds /run/systemd/system, with a systemctl on PATH that
// records its arguments and answers is-active with the state the step gives the service.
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
    std::ofstream(m_root / "bin/systemctl") << "#!/bin/sh\necho \"$*\" >> \"$TROVANEL_ROOT/systemctl.log\"\n"
                                               "if [ \"$1\" = is-active ]; then cat \"$TROVANEL_ROOT/state\"; fi\n";
    ASSERT_EQ(0, chmod((m_root / "bin/systemctl").c_str(), 0755));
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateService(manager, "TrovanelSvc", "TrovanelSvc", SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                      "/usr/bin/TrovanelSvc", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }

  // WriteServiceSockets while systemd says the service is in the state; own: the service's own call
  // at its start. The listeners it says were rewritten, each followed by a blank, or "failed".
  std::string Write(const char* state, const std::vector<ServiceSocket>& sockets, bool own) {
    std::ofstream(m_root / "state") << state << "\n";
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
        said = WriteServiceSockets(service, sockets, own ? &rewritten : nullptr) ? "" : "failed " + std::to_string(GetLastError());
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
  std::string Calls() const { return ReadFileBytes(m_root / "systemctl.log"); }

  TempRoot m_root;
  ScopedEnv m_path{"PATH", (m_root / "bin:" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str()};
};

const ServiceSocket kSvc{"svc", FALSE, "0.0.0.0:4558"}, kDiscovery{"discovery", TRUE, "0.0.0.0:4558"},
    kRaw{"raw", FALSE, "127.0.0.1:9100"}, kMobile{"mobile", FALSE, "127.0.0.1:2880"},
    kMovedRaw{"raw", FALSE, "127.0.0.1:9101"};

TEST_F(SocketUnitsTest, TheServicesOwnStartTakesMovedAndRemovedListenersFromTheSettings) {
  // Written and started for a stopped service (-start, -stop).
  std::string said = Write("inactive", {kSvc, kDiscovery, kRaw, kMobile}, false);
  if (said == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ("", said);
  EXPECT_EQ(BuildSocketUnitText("TrovanelSvc", kRaw).GetString(), Unit("raw"));
  EXPECT_NE(std::string::npos, Calls().find("start --quiet TrovanelSvc-svc.socket TrovanelSvc-discovery.socket "
                                            "TrovanelSvc-raw.socket TrovanelSvc-mobile.socket\n"))
      << Calls();

  // A running service's units are its own to change: another caller leaves them.
  EXPECT_EQ("", Write("active", {kSvc, kDiscovery, kMovedRaw}, false));
  EXPECT_EQ(BuildSocketUnitText("TrovanelSvc", kRaw).GetString(), Unit("raw"));
  EXPECT_NE("", Unit("mobile"));
  EXPECT_EQ("is-active TrovanelSvc.service\n", Calls());

  // At the service's own start: the moved one rewritten and stopped (its former port then refuses),
  // started only by the next start; the removed one stopped and gone, and the service no longer wants it.
  EXPECT_EQ("raw ", Write("activating", {kSvc, kDiscovery, kMovedRaw}, true));
  EXPECT_EQ(BuildSocketUnitText("TrovanelSvc", kMovedRaw).GetString(), Unit("raw"));
  EXPECT_EQ("", Unit("mobile"));
  std::string calls = Calls();
  for (const char* call : {"disable --now TrovanelSvc-mobile.socket\n", "daemon-reload\n", "stop TrovanelSvc-raw.socket\n"}) {
    EXPECT_NE(std::string::npos, calls.find(call)) << call << " in " << calls;
  }
  EXPECT_EQ(std::string::npos, calls.find("start ")) << calls;
  std::string unit = ReadFileBytes(m_root / "etc/systemd/system/TrovanelSvc.service");
  EXPECT_NE(std::string::npos, unit.find("Wants=TrovanelSvc-svc.socket TrovanelSvc-discovery.socket TrovanelSvc-raw.socket\n"))
      << unit;

  // The next start finds them as the settings say: nothing stopped, no reload.
  EXPECT_EQ("", Write("activating", {kSvc, kDiscovery, kMovedRaw}, true));
  calls = Calls();
  EXPECT_EQ(std::string::npos, calls.find("stop ")) << calls;
  EXPECT_EQ(std::string::npos, calls.find("daemon-reload")) << calls;
}

}  // namespace
