// Requests per second of the mobile API's version request (POST /tvmobile/version with a signed-in
// session) from the print service TrovanelSvc itself, against nginx answering the same bytes; both
// measured by wrk in the same run (ratio mobile_version_vs_nginx). The service runs in a root of the
// benchmark's own, whose PAM service lets the benchmark's own account sign in.
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchPeers.h"
#include "BenchRatio.h"
#include "commonlibcpp/base/JSon.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/EmbeddedArchive.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"

namespace {

using namespace bench_peers;

const char kJsonType[] = "application/json; charset=utf-8";

// curl's body of a POST of the JSON to the URL; empty when it fails.
std::string Post(const std::string& url, const std::string& json) {
  std::string folder = MakeFolder("curl");
  std::string output = folder + "/body";
  pid_t pid = Spawn({"curl", "-s", "--max-time", "30", "-H", std::string("Content-Type: ") + kJsonType,
                     "--data-binary", json, url},
                    output.c_str());
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  std::stringstream body;
  body << std::ifstream(output).rdbuf();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return body.str();
}

// TrovanelSvc -c with the mobile module on free loopback ports, and a session of the benchmark's account.
class MobileService {
 public:
  MobileService() {
    int svc = FreePort();
    m_http = FreePort();
    RegSetHKLMTrovanelSvcTVDListenAddr(("127.0.0.1:" + std::to_string(svc)).c_str());
    RegSetHKLMTrovanelSvcDiscoverDListenAddr(("127.0.0.1:" + std::to_string(FreePort())).c_str());
    RegSetHKLMTrovanelSvcMobileServerHTTPDListenAddr(("127.0.0.1:" + std::to_string(m_http)).c_str());
    RegSetHKLMTrovanelSvcMobileServerTrovanelServers(("127.0.0.1:" + std::to_string(svc)).c_str());
    // Sessions register their device in the archive's database.
    RegSetHKLMTrovanelMobileInstalled(TRUE);
    RegSetHKLMTrovanelArchiveInstalled(TRUE);
    // The embedded archive's data source, as the archive module's installation registers it.
    std::filesystem::create_directories(m_root / "etc");
    std::ofstream(m_root / "etc/odbc.ini") << "[" << CEmbeddedArchive::DataSourceName() << "]\nDriver="
                                           << CEmbeddedArchive::DriverPath() << "\nDatabase="
                                           << CEmbeddedArchive::DatabasePath() << "\n";
    std::filesystem::create_directories(m_root / "etc/pam.d");
    std::ofstream(m_root / "etc/pam.d/trovanel") << "auth required pam_permit.so\naccount required pam_permit.so\n";
    m_pid = Spawn({TROVANEL_SVC_PROGRAM, "-c"}, nullptr);
    if (m_pid > 0 && WaitForPort(m_http) && WaitForPort(svc)) SignIn();
  }
  ~MobileService() { StopProcess(m_pid); }
  bool Ready() const { return !m_versionRequest.empty() && !m_versionReply.empty(); }
  std::string Url() const { return LoopbackUrl(m_http, "/tvmobile/version"); }
  const std::string& VersionRequest() const { return m_versionRequest; }
  const std::string& VersionReply() const { return m_versionReply; }

 private:
  void SignIn() {
    const passwd* account = getpwuid(geteuid());
    if (!account) return;
    // The archive connects to its database shortly after the start.
    std::string login;
    CString session;
    for (int attempt = 0; attempt < 50 && session.IsEmpty(); ++attempt) {
      if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      login = Post(LoopbackUrl(m_http, "/tvmobile/login"),
                   std::string("{\"username\":\"") + account->pw_name + "\",\"password\":\"bench\"}");
      CJSon reply;
      reply.Parse(login.c_str());
      session = reply.GetString("sessionId");
    }
    if (session.IsEmpty()) {
      std::printf("the sign-in failed: %s\n", login.c_str());
      return;
    }
    m_versionRequest = std::string("{\"sessionId\":\"") + session.GetString() + "\"}";
    m_versionReply = Post(Url(), m_versionRequest);
    CJSon version;
    version.Parse(m_versionReply.c_str());
    if (version.GetInt("successToken") != 1) {
      std::printf("the version request failed: %s\n", m_versionReply.c_str());
      m_versionReply.clear();
    }
  }

  TempRoot m_root;
  int m_http = 0;
  pid_t m_pid = -1;
  std::string m_versionRequest, m_versionReply;
};

// The service and nginx (answering the service's reply) live for the whole run: each round measures
// one side, then the other.
struct Servers {
  MobileService service;
  Nginx nginx{service.Ready() ? service.VersionReply() : std::string("{}"), kJsonType};
  double Version(const std::string& url) const {
    return MeasureRequestsPerSecond(url, service.VersionRequest(), kJsonType);
  }
};

Servers& Running() {
  static Servers servers;
  return servers;
}

void BM_MobileVersion(benchmark::State& state) {
  const Servers& servers = Running();
  ReportRequestsPerSecond(state, servers.service.Ready() ? servers.Version(servers.service.Url()) : 0.0);
}
BENCHMARK(BM_MobileVersion)->Iterations(1)->UseManualTime();

void BM_NginxVersion(benchmark::State& state) {
  const Servers& servers = Running();
  bool both = servers.service.Ready() && servers.nginx.Running();
  ReportRequestsPerSecond(state, both ? servers.Version(LoopbackUrl(servers.nginx.Port(), "/tvmobile/version")) : 0.0);
}
BENCHMARK(BM_NginxVersion)->Iterations(1)->UseManualTime();

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "mobile_version_vs_nginx", "BM_MobileVersion/iterations:1/manual_time",
             "BM_NginxVersion/iterations:1/manual_time");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
