// The HTTPS tunnel as the print service runs it: stunnel4 started with the mobile module and
// TrovanelMobileServerSSLEnabled in front of the HTTP daemon, curl as the client, and ended when the
// service stops.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/Registry.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/OtherAccount.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"
#include "service/tunnel/MobileTunnel.h"

namespace {

void InstallMobileModule() {
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                 nullptr);
  DWORD on = 1;
  RegSetValueEx(key, "TrovanelMobileInstalled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
  RegCloseKey(key);
}

// Every log file of the console run.
std::string ServiceLogs(const TempRoot& root) {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(root / "var/log/trovanel/TrovanelSvcLogDir"))
    text += ReadFileBytes(entry.path().string());
  return text;
}

TEST(ServiceTunnel, TheServiceStartsStunnelAndItsStopLeavesNoProcess) {
  TempRoot root;
  ServicePorts ports = ConfigureServicePorts();
  std::string cert = root / "tunnel.pem";
  ASSERT_EQ(RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", cert, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                        "subjectAltName=IP:127.0.0.1"})
                .status,
            0);
  int https = FreePort();
  InstallMobileModule();
  RegSetHKLMTrovanelSvcMobileServerSSLEnabled(TRUE);
  RegSetHKLMTrovanelSvcMobileServerSSLCertificate(cert.c_str());
  RegSetHKLMTrovanelSvcMobileServerHTTPSListenAddr(("127.0.0.1:" + std::to_string(https)).c_str());
  int http = FreePort();
  RegSetHKLMTrovanelSvcMobileServerHTTPDListenAddr(("127.0.0.1:" + std::to_string(http)).c_str());

  ServiceProcess service;
  service.Start({"-c"});
  ASSERT_TRUE(service.WaitForPort(ports.svc)) << service.Output();
  ASSERT_TRUE(service.WaitForPort(https)) << service.Output();
  CSTunnelService tunnel = CMobileTunnel::Create(CMobileTunnel::GetFolder(TRUE));
  pid_t pid = 0;
  ASSERT_TRUE(std::ifstream(tunnel.GetPidPath().GetString()) >> pid) << service.Output();
  // A failed check must not leave the tunnel running.
  std::unique_ptr<pid_t, void (*)(pid_t*)> leftover(&pid, [](pid_t* left) {
    std::error_code gone;
    if (std::filesystem::read_symlink("/proc/" + std::to_string(*left) + "/exe", gone) == "/usr/bin/stunnel4")
      kill(*left, SIGKILL);
  });
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe"), "/usr/bin/stunnel4");

  ASSERT_TRUE(service.WaitForPort(http)) << service.Output();

  // The version page over HTTPS; the daemon names the client by the tunnel's PROXY line. curl says which
  // port it sent from (a port chosen before it binds may be another's by then).
  ProgramRun page = RunProgram({"curl", "-sS", "--max-time", "300", "--cacert", cert, "-w", "\n%{local_port}",
                                "https://127.0.0.1:" + std::to_string(https) + "/version"});
  EXPECT_EQ(page.status, 0);
  EXPECT_NE(page.output.find(" running on "), std::string::npos) << page.output;
  std::string clientPort = page.output.substr(page.output.rfind('\n') + 1);
  // Straight to the HTTP port a PROXY line from another account is a bad request.
  int answer = InChild([http] {
    if (!BecomeNobody()) return 2;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(http));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 3;
    const char forged[] = "PROXY TCP4 192.0.2.1 127.0.0.1 1234 80\r\nGET /version HTTP/1.0\r\n\r\n";
    send(fd, forged, sizeof(forged) - 1, 0);
    char reply[64] = {};
    recv(fd, reply, sizeof(reply) - 1, MSG_WAITALL);
    close(fd);
    return std::string(reply).rfind("HTTP/1.1 400", 0) == 0 || std::string(reply).rfind("HTTP/1.0 400", 0) == 0 ? 0 : 1;
  });
  EXPECT_EQ(answer, 0);

  EXPECT_GE(service.Stop(), 0);
  std::string logs = ServiceLogs(root);
  EXPECT_NE(logs.find("HTTP client through the tunnel: 127.0.0.1:" + clientPort), std::string::npos)
      << logs;
  EXPECT_NE(logs.find("STunnel started"), std::string::npos) << logs;
  EXPECT_NE(logs.find("STunnel stopped"), std::string::npos) << logs;
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_FALSE(Connects(https));
}

}  // namespace
