// The HTTP daemon of a running TrovanelSvc (console run, mobile and archive modules on), asked with
// curl: the logon through PAM with a service file of the test's own (pam_unix against accounts the
// test creates), the mobile sessions, the administration gate, and the statistics routes.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/MD5Hash.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/net/Sock.h"
#include "commonlibcpp/net/tests/peer/PythonPeer.h"
#include "productcommon/common/ArchiveFileInfos.h"
#include "platform/Registry.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/settings/Settings.h"
#include "service/mobile/ConverterProcess.h"
#include "service/program/tests/support/ServiceProcess.h"
#include "service/session/SessionPeer.h"

namespace {

struct Reply {
  int code = 0;
  std::string body;
};

std::string Field(const std::string& json, const char* name) {
  CJSon parsed;
  parsed.Parse(json.c_str());
  return parsed.GetString(name).GetString();
}

int Token(const std::string& json) {
  CJSon parsed;
  parsed.Parse(json.c_str());
  return parsed.GetInt("successToken");
}

// The members of the reply's object in their order.
std::vector<std::string> Keys(const std::string& json) {
  CJSon parsed;
  parsed.Parse(json.c_str());
  std::vector<std::string> keys;
  for (const JSonNode* child = parsed.GetNode() ? parsed.GetNode()->child : nullptr; child; child = child->next) {
    keys.push_back(child->key);
  }
  return keys;
}

// A web server of the test on 127.0.0.1: the request line of every connection it gets, each answered 404.
class RecordingWebServer {
 public:
  RecordingWebServer() : m_listener(ListenOnLoopback(m_port)), m_thread([this] { Serve(); }) {}
  ~RecordingWebServer() {
    m_stop = true;
    m_thread.join();
    close(m_listener);
  }
  RecordingWebServer(const RecordingWebServer&) = delete;
  RecordingWebServer& operator=(const RecordingWebServer&) = delete;
  int Port() const { return m_port; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
  }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd wait{m_listener, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string request;
      char block[4096];
      pollfd data{connection, POLLIN, 0};
      while (request.find("\r\n\r\n") == std::string::npos && poll(&data, 1, 2000) > 0) {
        ssize_t got = recv(connection, block, sizeof block, 0);
        if (got <= 0) break;
        request.append(block, static_cast<size_t>(got));
      }
      const char reply[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      send(connection, reply, sizeof reply - 1, MSG_NOSIGNAL);
      close(connection);
      std::lock_guard<std::mutex> lock(m_lock);
      m_requests.push_back(request.substr(0, request.find("\r\n")));
    }
  }

  int m_port = 0;
  int m_listener;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

class MobileTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    std::filesystem::create_directories(m_root / "etc/pam.d");
    std::ofstream(m_root / "etc/pam.d/trovanel") << "auth required pam_unix.so\naccount required pam_unix.so\n";
    std::ofstream(m_root / "home/TrovanelSvc.log4cpp.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<logger:configuration replace=\"false\">\r\n"
           "  <appender name=\"DefaultAppender\" class=\"RollingFileAppender\">\r\n"
           "    <param name=File value=\"%TROVANELSVCLOGDIR%/TrovanelSvc.log\"/>\r\n"
           "    <layout class=\"PatternLayout\">\r\n      <param name=ConversionPattern value=\"%m%n\"/>\r\n"
           "    </layout>\r\n  </appender>\r\n"
           "  <category name=\"net.brevok.Trovanel\" additivity=\"false\">\r\n    <priority value=\"Trace\"/>\r\n"
           "    <appender-ref ref=\"DefaultAppender\"/>\r\n  </category>\r\n"
           "  <root>\r\n    <priority value=\"error\"/>\r\n  </root>\r\n</logger:configuration>\r\n";
    m_ports = ConfigureServicePorts();
    m_http = FreePort();
    SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "127.0.0.1:" + std::to_string(m_http));
    SetServiceSetting("TrovanelMobileServerTrovanelServers", "127.0.0.1:" + std::to_string(m_ports.svc));
    SetModule("TrovanelMobileInstalled");
    SetModule("TrovanelArchiveInstalled");
    RegisterEmbeddedArchive();
  }
  // A failed test shows the end of the service's log, which says why a request was refused.
  void TearDown() override {
    if (!HasFailure()) return;
    std::string log = Log();
    std::cerr << "The service's log ends with:\n" << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
  }
  void Start() {
    m_service.Start({"-c"});
    ASSERT_TRUE(m_service.WaitForPort(m_http)) << m_service.Output();
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
    ASSERT_TRUE(WaitForArchive(m_ports.svc)) << m_service.Output();
  }
  static void SetModule(const char* name) {
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                   nullptr);
    DWORD one = 1;
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegCloseKey(key);
  }
  // curl as root (or as the account), the status code after the body.
  Reply Curl(const std::vector<std::string>& arguments, const std::string& account = "") {
    std::vector<std::string> argv;
    if (!account.empty()) argv = {"runuser", "-u", account, "--"};
    // A conversion may take up to its limit (120 s) on a loaded machine.
    argv.insert(argv.end(), {"curl", "-s", "--max-time", "300", "-w", "\n%{http_code}"});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProgramRun run = RunProgram(argv);
    Reply reply;
    size_t cut = run.output.rfind('\n');
    if (cut == std::string::npos) return reply;
    reply.code = std::atoi(run.output.c_str() + cut + 1);
    reply.body = run.output.substr(0, cut);
    return reply;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_http) + path; }
  Reply Mobile(const std::string& request, const std::string& json, const std::string& account = "") {
    return Curl({"-H", "Content-Type: application/json", "--data-binary", json, Url("/tvmobile/" + request)}, account);
  }
  Reply Login(const std::string& user, const std::string& password) {
    return Mobile("login", "{\"username\":\"" + user + "\",\"password\":\"" + password +
                               "\",\"deviceId\":\"dev-1\",\"lang\":\"en\"}");
  }
  std::string Log() const {
    std::ifstream in(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ServicePorts m_ports;
  int m_http = 0;
  ServiceProcess m_service;
};

TEST_F(MobileTest, LoginGivesRandomIdsAndTheAdministrationGateFollowsThePeerPolicy) {
  TestAccount first("a", "pässwörd€"), second("b", "other-secret");
  ASSERT_TRUE(first.Created() && second.Created());
  Start();

  Reply ok = Login(first.Name(), "pässwörd€");
  ASSERT_EQ(ok.code, 200) << ok.body;
  EXPECT_EQ(Token(ok.body), 1) << ok.body;
  std::string id = Field(ok.body, "sessionId");
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{96}"))) << id;
  std::vector<std::string> keys = Keys(ok.body);
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[keys.size() - 2], "successToken");
  EXPECT_EQ(keys.back(), "message");
  EXPECT_EQ(Field(ok.body, "message"), "User '" + first.Name() + "' authenticated successfully.");

  Reply wrong = Login(second.Name(), "not-it");
  EXPECT_EQ(Token(wrong.body), 2);
  EXPECT_EQ(Field(wrong.body, "message"), "Unable to authenticate '" + second.Name() + "' user");
  std::string other = Field(Login(second.Name(), "other-secret").body, "sessionId");
  ASSERT_EQ(other.size(), 96u);
  size_t same = 0;
  for (size_t i = 0; i < 96; ++i) same += id[i] == other[i];
  EXPECT_LT(same, 24u) << "two accounts' ids share too much: " << id << " " << other;

  Reply unknown = Mobile("login", "{}");
  unknown = Curl({"--data-binary", "{}", Url("/TvMobile/login")});
  EXPECT_EQ(unknown.code, 404);
  EXPECT_EQ(unknown.body, "<HTML>Error 404</HTML>");

  Reply page = Curl({Url("/sessions")});
  EXPECT_EQ(page.code, 200);
  EXPECT_NE(page.body.find("Sessions count : 2<br>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("SessionId:" + id.substr(0, 4) + std::string(88, 'x') + id.substr(92) + "<br>"),
            std::string::npos) << page.body;
  EXPECT_EQ(page.body.find(id), std::string::npos);
  // A local account that is no administrator gets the unknown route's answer, for every gated route.
  EXPECT_EQ(Curl({Url("/sessions")}, first.Name()).code, 404);
  Reply config = Mobile("config", "{}", first.Name());
  EXPECT_EQ(config.code, 404);
  EXPECT_EQ(config.body, "Unknown SOR 'config'");
  Reply rootConfig = Mobile("config", "{}");
  EXPECT_EQ(rootConfig.code, 200);
  EXPECT_EQ(Field(rootConfig.body, "trovanelServers"), "127.0.0.1:" + std::to_string(m_ports.svc));
}

// A client of localhost tries ::1 first (curl where the name has both addresses): its log-on reaches the
// service, and another account that tries to listen there receives nothing (it received the password).
TEST_F(MobileTest, ALogOnToLocalhostOverIPv6ReachesTheServiceAndNoOtherAccount) {
  TestAccount alice("l", "Alice-Mobile-Pw");
  ASSERT_TRUE(alice.Created());
  Start();
  OtherAccountCapture squatter("::1", m_http);
  EXPECT_EQ(squatter.Bind(), "refused");
  std::string port = std::to_string(m_http);
  Reply reply = Curl({"--resolve", "localhost:" + port + ":[::1],127.0.0.1", "-H", "Content-Type: application/json",
                      "--data-binary", "{\"username\":\"" + alice.Name() + "\",\"password\":\"Alice-Mobile-Pw\",\"deviceId\":"
                      "\"dev-1\",\"lang\":\"en\"}", "http://localhost:" + port + "/tvmobile/login"});
  EXPECT_EQ(reply.code, 200) << reply.body;
  EXPECT_EQ(Token(reply.body), 1) << reply.body;
  EXPECT_EQ(squatter.Captured(), "");
  std::string served = "starting a new HTTPD thread ::1:" + port + " from ::1:";
  EXPECT_TRUE(WaitUntil([&] { return Log().find(served) != std::string::npos; })) << Log();
}

// The log-on reaches the service's own protocol listener wherever the service has it: with the protocol
// narrowed to another address of the host, another account listening on 127.0.0.1 of that port receives
// nothing (it received the user's log-on request); with the protocol's port moved, the default setting
// ("localhost", no port) follows it (every log-on failed).
TEST_F(MobileTest, ALogOnReachesTheServicesOwnProtocolListenerWhereverItIs) {
  TestAccount owner("o", "Own-Listener-Pw");
  ASSERT_TRUE(owner.Created());
  std::string port = std::to_string(m_ports.svc);
  RegSetHKLMTrovanelSvcTVDListenAddr(("127.0.0.2:" + port).c_str());
  SetServiceSetting("TrovanelMobileServerTrovanelServers", "localhost:" + port);
  OtherAccountCapture squatter("127.0.0.1", m_ports.svc);
  ASSERT_EQ(squatter.Bind(), "listening");
  m_service.Start({"-c"});
  ASSERT_TRUE(m_service.WaitForPort(m_http)) << m_service.Output();
  ASSERT_TRUE(m_service.WaitForPort(m_ports.svc, 60, "127.0.0.2")) << m_service.Output();
  ASSERT_TRUE(WaitForArchive(m_ports.svc, "127.0.0.2")) << m_service.Output();
  Reply narrowed = Login(owner.Name(), "Own-Listener-Pw");
  EXPECT_EQ(Token(narrowed.body), 1) << narrowed.body;
  m_service.Stop();
  EXPECT_EQ(squatter.Captured(), "");

  RegSetHKLMTrovanelSvcTVDListenAddr(("127.0.0.1:" + port).c_str());
  SetServiceSetting("TrovanelMobileServerTrovanelServers", "localhost");
  Start();
  Reply moved = Login(owner.Name(), "Own-Listener-Pw");
  EXPECT_EQ(Token(moved.body), 1) << moved.body;
}

// A print service on this host is taken only from a socket of root's (or of the service's account), and a
// failed connection names its reason: another account listening at the port a setting names gets nothing.
TEST_F(MobileTest, APrintServiceOnThisHostIsTakenOnlyFromRootsSocket) {
  TestAccount owner("r", "Root-Socket-Pw");
  ASSERT_TRUE(owner.Created());
  int squatted = FreePort();
  OtherAccountCapture squatter("127.0.0.1", squatted);
  ASSERT_EQ(squatter.Bind(), "listening");
  ClosedPort closed;
  Start();
  std::string other = "127.0.0.1:" + std::to_string(squatted), shut = "127.0.0.1:" + std::to_string(closed.Port());
  struct {
    std::string setting, message;
  } cases[] = {
      {"localhost:" + std::to_string(squatted), "Unable to connect to TrovanelS " + other + " (the socket at " + other +
                                                     " belongs to uid 65534, not the print service)"},
      {shut, "Unable to connect to TrovanelS " + shut + " (" + GetSocketErrorText(WSAECONNREFUSED).GetString() + ")"},
  };
  for (const auto& c : cases) {
    SetServiceSetting("TrovanelMobileServerTrovanelServers", c.setting);
    Reply refused = Login(owner.Name(), "Root-Socket-Pw");
    EXPECT_EQ(Token(refused.body), 3) << refused.body;
    EXPECT_EQ(Field(refused.body, "message"), c.message) << c.setting;
  }
  // Its socket was connected to, to learn its owner, and never sent a byte (an empty line).
  EXPECT_EQ(squatter.Captured(), "\n");
}

TEST_F(MobileTest, SessionRequestsAndNoSecretInTheTraceLog) {
  TestAccount account("c", "trace-secret-pw");
  ASSERT_TRUE(account.Created());
  Start();
  std::string id = Field(Login(account.Name(), "trace-secret-pw").body, "sessionId");
  ASSERT_EQ(id.size(), 96u);
  std::string session = "\"sessionId\":\"" + id + "\"";

  Reply valid = Mobile("validateSession", "{" + session + ",\"username\":\"x\"}");
  EXPECT_EQ(Token(valid.body), 1);
  EXPECT_NE(valid.body.find("\"validity\":\ttrue"), std::string::npos) << valid.body;
  Reply version = Mobile("version", "{" + session + "}");
  EXPECT_EQ(Token(version.body), 1);
  EXPECT_EQ(Field(version.body, "serverVersion"), "4.7.0220");
  EXPECT_EQ(Token(Mobile("version", "{\"sessionId\":\"nope\"}").body), 2);
  Reply files = Mobile("listfiles", "{" + session + "}");
  EXPECT_EQ(Token(files.body), 1) << files.body;
  EXPECT_NE(files.body.find("\"fileList\":\t[]"), std::string::npos) << files.body;
  EXPECT_EQ(Field(files.body, "message").rfind("0 files got for '" + account.Name() + "'", 0), 0u) << files.body;
  Reply deleted = Mobile("deletefile", "{" + session + ",\"fileId\":\"7\"}");
  EXPECT_EQ(Token(deleted.body), 3) << deleted.body;
  EXPECT_EQ(Field(deleted.body, "message").rfind("Error while deleting user's file '7'", 0), 0u) << deleted.body;

  Reply sessions = Mobile("listSessions", "{}");
  EXPECT_EQ(sessions.code, 200);
  EXPECT_NE(sessions.body.find(id.substr(0, 4) + std::string(88, 'x') + id.substr(92)), std::string::npos);
  EXPECT_EQ(sessions.body.find(id), std::string::npos);
  EXPECT_NE(sessions.body.find("\"SOR\":\t\"listfiles\""), std::string::npos) << sessions.body;

  std::string upper = account.Name();
  upper[0] = 'T';
  Reply refused = Mobile("logout", "{" + session + ",\"username\":\"" + upper + "\"}");
  EXPECT_EQ(Token(refused.body), 2);
  EXPECT_EQ(Field(refused.body, "message"), "Username '" + upper + "' doesn't match session");
  Reply out = Mobile("logout", "{" + session + ",\"username\":\"" + account.Name() + "\"}");
  EXPECT_EQ(Token(out.body), 1);
  EXPECT_EQ(Field(out.body, "message"), "Session closed successfully");
  EXPECT_EQ(Token(Mobile("validateSession", "{" + session + ",\"username\":\"x\"}").body), 2);
  EXPECT_EQ(Mobile("nothing", "{}").body, "Unknown SOR 'nothing'");
  EXPECT_EQ(Mobile("login", "{not json").body, "Bad JSON data provided");

  std::string log = Log();
  EXPECT_NE(log.find("Body request content"), std::string::npos) << "no Trace dump in the log";
  EXPECT_NE(log.find("Archiving is enabled."), std::string::npos) << log.substr(0, 4000);
  EXPECT_EQ(log.find("trace-secret-pw"), std::string::npos);
  EXPECT_EQ(log.find(id), std::string::npos);
  EXPECT_EQ(log.find(id.substr(10, 40)), std::string::npos);
}

// A request over the upload limit is answered at its header block with a real status line and the
// mobile API's JSON error, never with a bare body that clients read as HTTP/0.9. The limit is the one
// log-on reports (uploadMaxFileSize): a request of exactly that many bytes is served.
TEST_F(MobileTest, ARequestOverTheUploadLimitGets413AndTheJSonError) {
  TestAccount account("l", "limit-pw");
  ASSERT_TRUE(account.Created());
  Start();
  // A version request of the given size in all (head and body); "head" sends only its head and one byte.
  const char* script =
      "import socket, sys\n"
      "port, total, whole = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == 'whole'\n"
      "head = lambda n: (b'POST /tvmobile/version HTTP/1.1\\r\\nHost: h\\r\\nContent-Type: application/json\\r\\n'\n"
      "                  b'Content-Length: %d\\r\\n\\r\\n' % n)\n"
      "n = total\n"
      "for _ in range(3): n = total - len(head(n))\n"
      "pre, post = b'{\"sessionId\":\"nope\",\"pad\":\"', b'\"}'\n"
      "body = pre + b'p' * (n - len(pre) - len(post)) + post\n"
      "s = socket.create_connection(('127.0.0.1', port))\n"
      "s.sendall(head(n) + (body if whole else body[:1]))\n"
      "reply = b''\n"
      "while True:\n"
      "    block = s.recv(65536)\n"
      "    if not block: break\n"
      "    reply += block\n"
      "sys.stdout.write(reply.decode())\n";
  auto post = [&](int total, const char* how) {
    return RunProgram({"python3", "-c", script, std::to_string(m_http), std::to_string(total), how}).output;
  };
  Reply login = Login(account.Name(), "limit-pw");
  ASSERT_EQ(Token(login.body), 1) << login.body;
  CJSon parsed;
  parsed.Parse(login.body.c_str());
  EXPECT_EQ(parsed.GetInt("uploadMaxFileSize"), 1024000) << login.body;
  std::string reply = post(1024001, "head");
  ASSERT_EQ(0u, reply.find("HTTP/1.0 413 Request Entity Too Large\r\n")) << reply;
  EXPECT_NE(std::string::npos, reply.find("Content-Type: application/json")) << reply;
  std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
  EXPECT_EQ(Token(body), 2) << body;
  EXPECT_EQ(Field(body, "message"), "The request is larger than the upload limit (1024000 bytes)");
  // At the limit the request is read and answered as usual.
  std::string served = post(1024000, "whole");
  ASSERT_EQ(0u, served.find("HTTP/1.0 200")) << served.substr(0, 300);
  EXPECT_EQ(Token(served.substr(served.find("\r\n\r\n") + 4)), 2) << served.substr(0, 300);
}

// Through the tunnel (a PROXY line from the service's own account, as stunnel sends it) the client is
// known by the line's address only, never as a local account; anyone else's PROXY line is refused. A line
// naming an address of the host itself names no account and is never a host of the settings.
TEST_F(MobileTest, ProxyLineClientsAreNeverLocal) {
  TestAccount account("p", "proxy-pw");
  ASSERT_TRUE(account.Created());
  Start();
  EXPECT_EQ(Curl({Url("/sessions")}).code, 200);
  EXPECT_EQ(Curl({"--haproxy-protocol", Url("/sessions")}).code, 404);
  Reply refused = Curl({"--haproxy-protocol", Url("/version")}, account.Name());
  EXPECT_EQ(refused.body, "<HTML>Error 400</HTML>");
  EXPECT_EQ(Curl({"--haproxy-protocol", Url("/version")}).code, 200);
  m_service.Stop();

  SetServiceSetting("TrovanelSvcAdministrationHosts", std::string("127.0.0.1/32"));
  Start();
  EXPECT_EQ(Curl({"--haproxy-protocol", Url("/sessions")}).code, 404);
  EXPECT_EQ(Curl({Url("/sessions")}).code, 200);
}

// A peer on another address of the host (a test address on the loopback of a network namespace of
// the test's own, service and client inside it) is local, known by its account only: listed among the
// administration hosts, a second account there is still no administrator; root is.
TEST_F(MobileTest, AnotherAddressOfTheHostIsKnownByItsAccount) {
  SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "0.0.0.0:" + std::to_string(m_http));
  SetServiceSetting("TrovanelSvcAdministrationHosts", std::string("10.1.2.3"));
  m_service.Start({"-c"}, {},
                  {"unshare", "-n", "/usr/bin/python3", "-c",
                   "import os, subprocess, sys\n"
                   "subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)\n"
                   "subprocess.run(['ip', 'addr', 'add', '10.1.2.3/32', 'dev', 'lo'], check=True)\n"
                   "os.execv(sys.argv[1], sys.argv[1:])\n"});
  std::string pid = std::to_string(m_service.Pid());
  auto inside = [&](const std::string& host, const std::string& path, const char* uid = "0") {
    return RunProgram({"nsenter", "-t", pid, "-n", "setpriv", std::string("--reuid=") + uid,
                       std::string("--regid=") + uid, "--clear-groups", "curl", "-s", "-o", "/dev/null", "-w",
                       "%{http_code}", "--interface", host, "http://" + host + ":" + std::to_string(m_http) + path})
        .output;
  };
  WaitUntil([&] { return inside("127.0.0.1", "/version") == "200"; });
  ASSERT_EQ(inside("127.0.0.1", "/version"), "200") << m_service.Output();
  EXPECT_EQ(inside("127.0.0.1", "/sessions"), "200");
  EXPECT_EQ(inside("10.1.2.3", "/version", "65534"), "200");
  EXPECT_EQ(inside("10.1.2.3", "/sessions", "65534"), "404");
  EXPECT_EQ(inside("10.1.2.3", "/api/getStats?year=2020&month=05", "65534"), "404");
  EXPECT_EQ(inside("10.1.2.3", "/sessions"), "200");
}

// Silent HTTP connections take places of the HTTP daemon only: the service protocol keeps its own. A
// local account that is no administrator has its share of the daemon; root's silent ones are not counted
// against it.
TEST_F(MobileTest, SilentHTTPConnectionsLeaveOthersTheirPlaces) {
  SetServiceSetting("TrovanelSvcMaxConnections", 40u);
  SetServiceSetting("TrovanelSvcMaxConnectionsPerSource", 8u);
  Start();
  std::vector<int> silent;
  for (int i = 0; i < 40; ++i) {
    silent.push_back(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_http));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(silent.back(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  }
  // Each is taken (its thread has started) before the others come.
  for (int descriptor : silent) {
    sockaddr_in own{};
    socklen_t length = sizeof(own);
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &length);
    std::string line = "starting a new HTTPD thread 127.0.0.1:" + std::to_string(m_http) + " from 127.0.0.1:" +
                       std::to_string(ntohs(own.sin_port)) + " ";
    ASSERT_TRUE(WaitUntil([&] { return Log().find(line) != std::string::npos; })) << line;
  }
  std::string version = RunClient(m_ports.svc, {"call", "9"}).output;
  EXPECT_EQ(version.rfind("call 1 4.7.0220|", 0), 0u) << version;
  EXPECT_EQ(Curl({Url("/version")}).code, 200);
  // Eight of nobody's, each taken before a ninth with a request comes (the listener's threads may take
  // connections out of their order): the ninth is beyond its share.
  std::string meeting = std::filesystem::temp_directory_path() / ("silent-" + std::to_string(getpid()));
  std::filesystem::create_directories(meeting);
  std::filesystem::permissions(meeting, std::filesystem::perms::all);
  auto held = std::async(std::launch::async, [&] {
    return RunProgram(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
         "import os, socket, sys, time\n"
         "port, meeting = int(sys.argv[1]), sys.argv[2]\n"
         "held = [socket.create_connection(('127.0.0.1', port)) for _ in range(8)]\n"
         "open(meeting + '/ports.part', 'w').write(''.join('%d\\n' % s.getsockname()[1] for s in held))\n"
         "os.rename(meeting + '/ports.part', meeting + '/ports')\n"
         "deadline = time.monotonic() + 60\n"
         "while not os.path.exists(meeting + '/go') and time.monotonic() < deadline:\n    time.sleep(0.01)\n"
         "last = socket.create_connection(('127.0.0.1', port))\n"
         "last.settimeout(60)\n"
         "last.sendall(b'GET /version HTTP/1.0\\r\\n\\r\\n')\n"
         "try:\n    answer = last.recv(100)\nexcept OSError:\n    answer = b''\n"
         "print('answered' if answer.startswith(b'HTTP/') else 'closed')\n",
         std::to_string(m_http), meeting});
  });
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(meeting + "/ports"); }));
  std::ifstream ports(meeting + "/ports");
  for (std::string port; std::getline(ports, port);) {
    std::string line = "starting a new HTTPD thread 127.0.0.1:" + std::to_string(m_http) + " from 127.0.0.1:" + port + " ";
    EXPECT_TRUE(WaitUntil([&] { return Log().find(line) != std::string::npos; })) << line;
  }
  std::ofstream(meeting + "/go").flush();
  ProgramRun nobody = held.get();
  std::filesystem::remove_all(meeting);
  EXPECT_EQ(nobody.output, "closed\n");
  std::string refused = "uid 65534 has 8 connections already: connection ";
  EXPECT_TRUE(WaitUntil([&] { return Log().find(refused) != std::string::npos; }));
  for (int descriptor : silent) close(descriptor);
}

// The mobile log-on tries of the test's peer (tests/peer/logon_peer.py) as the account, one reply a line.
ProgramRun LogonPeer(const char* uid, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"setpriv", std::string("--reuid=") + uid, std::string("--regid=") + uid,
                                "--clear-groups", "/usr/bin/python3", SourcePath("service/program/tests/peer/logon_peer.py")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv);
}

// A path under /tmp that another account may create and the test may see.
std::string SharedMarker(const char* name) {
  std::string path = std::filesystem::temp_directory_path() / (name + std::to_string(getpid()));
  std::filesystem::remove(path);
  return path;
}

// A stranger (nobody) guessing an account's password five times a second is held; the account's owner,
// trying from its own account, logs on all the while. Every answer to the stranger keeps the failure's
// token: the wrong password's, or once held a refusal for too many failures.
TEST_F(MobileTest, AStrangersWrongPasswordsNeverKeepTheOwnerOut) {
  TestAccount owner("o", "owners-pw");
  ASSERT_TRUE(owner.Created());
  Start();
  std::string stop = SharedMarker("logon-stranger-stop-");
  ProgramRun stranger;
  std::thread guessing([&] {
    stranger = LogonPeer("65534", {std::to_string(m_http), "repeat", owner.Name(), "guessed", stop});
  });
  std::string held = "Log-on of '" + owner.Name() + "' from uid 65534 not tried";
  for (int i = 0; i < 2400 && Log().find(held) == std::string::npos; ++i) usleep(50000);
  bool strangerHeld = Log().find(held) != std::string::npos;
  Reply ok = Mobile("login",
                    "{\"username\":\"" + owner.Name() + "\",\"password\":\"owners-pw\",\"deviceId\":\"dev-1\"}",
                    owner.Name());
  std::ofstream{stop};
  guessing.join();
  std::filesystem::remove(stop);
  ASSERT_TRUE(strangerHeld) << stranger.output;
  EXPECT_EQ(Token(ok.body), 1) << ok.body;
  std::istringstream lines(stranger.output);
  int failed = 0, refused = 0;
  for (std::string line; std::getline(lines, line);) {
    std::string answer = LogonAnswer(line, owner.Name());
    EXPECT_NE(answer, "other") << line;
    (answer == "refused" ? refused : failed) += 1;
  }
  EXPECT_GE(failed, 4) << stranger.output;
  EXPECT_GE(refused, 1) << stranger.output;
}

// One account (nobody) sprays a wrong password over many names, each try from its own loopback address
// and sent with its sending shut down at once, while the service sleeps: the service then finds the
// peers' sockets half-closed, names no account and counts them all as one source, which is held after
// its free failures. Every try is answered with the failure's token.
TEST_F(MobileTest, HalfClosedLocalPeersAreOneSourceWhateverTheirAddresses) {
  Start();
  const int count = 30;
  std::string marker = SharedMarker("logon-spray-sent-");
  ASSERT_EQ(kill(m_service.Pid(), SIGSTOP), 0);
  ProgramRun spray;
  std::thread spraying([&] { spray = LogonPeer("65534", {std::to_string(m_http), "spray", std::to_string(count), marker}); });
  for (int i = 0; i < 2400 && !std::filesystem::exists(marker); ++i) usleep(50000);
  bool sent = std::filesystem::exists(marker);
  ASSERT_EQ(kill(m_service.Pid(), SIGCONT), 0);
  spraying.join();
  std::filesystem::remove(marker);
  ASSERT_TRUE(sent) << spray.output;
  std::istringstream lines(spray.output);
  int answered = 0;
  for (std::string line; std::getline(lines, line); ++answered) {
    EXPECT_NE(LogonAnswer(line, "sprayed" + std::to_string(answered)), "other") << line;
  }
  EXPECT_EQ(answered, count) << spray.output;
  // The log's lines come a moment after the answers.
  const std::string held = std::string("from ") + SessionPeer::kLocalWithoutAccount + " not tried";
  int tried = 0, refused = 0;
  for (int i = 0; i < 400 && tried + refused < count; ++i) {
    if (i) usleep(50000);
    std::string log = Log();
    tried = refused = 0;
    for (size_t at = 0; (at = log.find("Checking provided credentials : 'sprayed", at)) != std::string::npos; ++at) ++tried;
    for (size_t at = 0; (at = log.find(held, at)) != std::string::npos; ++at) ++refused;
  }
  EXPECT_LE(tried, 4) << "tries that went to PAM";
  EXPECT_EQ(tried + refused, count);
}

// An archived document (command 50's file name, its bytes, command 51's record) fetched by its owner;
// another account's document is refused.
TEST_F(MobileTest, FetchFileSendsTheOwnersArchivedDocumentOnly) {
  TestAccount owner("o", "owner-pw"), other("q", "other-pw");
  ASSERT_TRUE(owner.Created() && other.Created());
  std::filesystem::create_directories(m_root / "archive");
  RegSetHKLMTrovanelArcArchiveDir((m_root / "archive").c_str());
  Start();
  auto archive = [&](const TestAccount& account, const std::string& bytes) {
    std::string line = RunClient(m_ports.svc, {"call", "50", account.Name()}).output;
    EXPECT_EQ(line.rfind("call 1 ", 0), 0u) << line;
    std::string path = line.substr(7, line.size() - 8);
    std::ofstream(path, std::ios::binary) << bytes;
    CArchiveFileInfos record;
    EXPECT_TRUE(GetAccountSidString(account.Name().c_str(), record.SID));
    record.OwnerName = account.Name().c_str();
    record.DocumentName = "doc.pdf";
    record.OriginalFileName = "doc.pdf";
    record.ArchiveFileName = path.c_str();
    record.FileSize = static_cast<DWORD>(bytes.size());
    record.Year = 2024;
    record.Month = record.Day = 1;
    EXPECT_EQ(RunClient(m_ports.svc, {"call", "51", record.ToText().GetString()}).output, "call 1 OK\n");
  };
  std::string bytes = SomeBytes(200000);
  archive(owner, bytes);
  archive(other, "not yours");
  std::string mine = "\"sessionId\":\"" + Field(Login(owner.Name(), "owner-pw").body, "sessionId") + "\"";
  std::string theirs = "\"sessionId\":\"" + Field(Login(other.Name(), "other-pw").body, "sessionId") + "\"";
  auto firstId = [&](const std::string& session) {
    std::string id;
    WaitUntil([&] {
      CJSon parsed;
      parsed.Parse(Mobile("listfiles", "{" + session + "}").body.c_str());
      CJSon list(parsed, "fileList");
      if (list.GetCount() == 0) return false;
      CJSon item;
      item.ReferTo(list, 0);
      id = std::to_string(item.GetInt("oid"));
      return true;
    });
    return id;
  };
  std::string id = firstId(mine), foreign = firstId(theirs);
  ASSERT_FALSE(id.empty());
  ASSERT_FALSE(foreign.empty());
  Reply fetched = Mobile("fetchfile", "{" + mine + ",\"fileId\":\"" + id + "\"}");
  EXPECT_EQ(fetched.code, 200);
  EXPECT_EQ(fetched.body.size(), bytes.size());
  EXPECT_EQ(Md5Hex(fetched.body), Md5Hex(bytes));
  Reply refused = Mobile("fetchfile", "{" + mine + ",\"fileId\":\"" + foreign + "\"}");
  EXPECT_EQ(refused.code, 404);
  EXPECT_EQ(refused.body, "Invalid file id:'" + foreign + "'");
  EXPECT_EQ(Mobile("fetchfile", "{" + mine + "}").code, 500);
  // The per-request copies are gone.
  for (const auto& entry : std::filesystem::directory_iterator(m_root / "var/lib/trovanel/TrovanelSvcWorkDir")) {
    EXPECT_NE(entry.path().filename().string().rfind("fetch-", 0), 0u) << entry.path();
  }
}

// A print service whose file never ends (every read answers data): the stop wakes the fetch and joins its
// thread before the logging objects go, and the run ends with 0 and no sanitizer report. Many rounds,
// as the thread's last steps race with the exit.
TEST_F(MobileTest, TheStopEndsAFetchWhosePrintServiceNeverEndsTheFile) {
  TestAccount owner("e", "endless-pw");
  ASSERT_TRUE(owner.Created());
  setenv("PEER_ARCHIVED_NAME", "trickle.bin", 1);
  std::filesystem::create_directories(m_root / "peer");
  PythonPeer peer;
  peer.Start(m_root / "peer");
  for (int round = 0; round < 5; ++round) {
    SetServiceSetting("TrovanelMobileServerTrovanelServers", "127.0.0.1:" + std::to_string(m_ports.svc));
    Start();
    Reply login = Login(owner.Name(), "endless-pw");
    std::string session = Field(login.body, "sessionId");
    ASSERT_FALSE(session.empty()) << "round " << round << ": " << login.code << " " << login.body;
    SetServiceSetting("TrovanelMobileServerTrovanelServers", "127.0.0.1:" + std::string(peer.Port().GetString()));
    size_t readsBefore = peer.Frames(14).size();
    Reply fetched;
    std::thread fetch([&] { fetched = Mobile("fetchfile", "{\"sessionId\":\"" + session + "\",\"fileId\":\"7\"}"); });
    EXPECT_TRUE(WaitUntil([&] { return peer.Frames(14).size() >= readsBefore + 3; }));
    m_service.Stop();
    fetch.join();
    EXPECT_EQ(m_service.ExitStatus(), 0) << m_service.Output();
    EXPECT_NE(fetched.code, 200);
  }
  unsetenv("PEER_ARCHIVED_NAME");
}

TEST_F(MobileTest, StatisticsApiAndWebFiles) {
  std::string stats = m_root / "stats", web = m_root / "web";
  std::filesystem::create_directories(stats);
  std::filesystem::create_directories(web + "/js");
  std::ofstream(stats + "/TrovanelMon.stat.2020-05.csv") << "Date;Printer;Pages\r\n2020-05-01;P1;3\r\n2020-05-02;P1;4\r\n";
  std::ofstream(stats + "/TrovanelMon.stat.2020-05-b.csv") << "Date;Printer;Pages\r\n2020-05-09;P2;1\r\n";
  std::ofstream(stats + "/TrovanelMon.stat.2020-06.csv") << "Date;Printer;Pages\r\n2020-06-01;P3;9\r\n";
  std::ofstream(web + "/index.html") << "<html>stats</html>";
  std::ofstream(web + "/js/app.js") << "var a = 1;";
  std::ofstream(m_root / "secret.txt") << "secret";
  RegSetHKLMTrovanelMonLogDir(stats.c_str());
  RegSetHKLMTrovanelSvcTrovanelStatsBaseDir(web.c_str());
  // Every HTTP connection gives its place back: more requests than places one after the other.
  SetServiceSetting("TrovanelSvcMaxConnections", 2u);
  Start();

  Reply csv = Curl({"-D", "-", Url("/api/getStats?year=2020&month=05")});
  EXPECT_EQ(csv.code, 200);
  EXPECT_NE(csv.body.find("Content-Type: text/csv\r\n"), std::string::npos) << csv.body;
  std::string body = csv.body.substr(csv.body.find("\r\n\r\n") + 4);
  std::istringstream lines(body);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 4u) << body;
  EXPECT_EQ(got[0], "Date;Printer;Pages");
  std::sort(got.begin() + 1, got.end());
  EXPECT_EQ(got[1], "2020-05-01;P1;3");
  EXPECT_EQ(got[2], "2020-05-02;P1;4");
  EXPECT_EQ(got[3], "2020-05-09;P2;1");
  Reply yearOnly = Curl({Url("/api/getStats?year=2020")});
  EXPECT_EQ(yearOnly.code, 400);
  EXPECT_EQ(yearOnly.body, "Not enough parameters provided ('month' and/or 'year' are missing)");
  EXPECT_EQ(Curl({Url("/api/getStats?year=2021&month=01")}).body, "No data available for selected time");

  Reply redirect = Curl({"-D", "-", Url("/trovanelstats")});
  EXPECT_EQ(redirect.code, 301);
  EXPECT_NE(redirect.body.find("Location: /trovanelstats/\r\n"), std::string::npos) << redirect.body;
  EXPECT_EQ(Curl({Url("/trovanelstats/")}).body, "<html>stats</html>");
  EXPECT_EQ(Curl({Url("/trovanelstats/js/app.js")}).body, "var a = 1;");
  Reply outside = Curl({"--path-as-is", Url("/trovanelstats/../secret.txt")});
  EXPECT_EQ(outside.code, 404);
  EXPECT_EQ(outside.body, "Resource '../secret.txt' not found [" + web + "/../secret.txt]");
  EXPECT_EQ(Curl({Url("/version/anything")}).body.rfind("4.7.0220 running on ", 0), 0u);
  Reply users = Curl({"-D", "-", Url("/users")});
  EXPECT_EQ(users.code, 200);
  EXPECT_NE(users.body.find("Content-Length: 0\r\n"), std::string::npos) << users.body;
}

// File printing: the service's PDF queue prints through a recorder program that keeps a copy of each
// PDF it gets.
class MobilePrintTest : public MobileTest {
 protected:
  void SetUp() override {
    MobileTest::SetUp();
    SetModule("TrovanelDInstalled");
    SetServiceSetting("TrovanelMobileServerUploadMaxFileSize", 3u);
    AddLocalPort(m_root / "q.prn");
    AddTestPrinter("Q", m_root / "q.prn");
    std::filesystem::create_directories(m_printed);
    std::ofstream(m_recorder) << "#!/bin/sh\nn=$(ls " + m_printed + " | wc -l)\ncp \"$1\" " + m_printed +
                                     "/$n.pdf\nprintf '%s|%s|\\n' \"$1\" \"$2\" >> " + m_record + "\n";
    std::filesystem::permissions(m_recorder, std::filesystem::perms(0755));
    SetServiceSetting("TrovanelSvcPDFReaderCommandLine", m_recorder + " %1 %2");
    ASSERT_EQ(RunProgram({"/usr/bin/python3", SourcePath("service/program/tests/peer/make_uploads.py"), m_root.Path()})
                  .status,
              0);
    std::ofstream(m_root / "note.txt") << "A line of text to print\n";
    ASSERT_EQ(RunProgram({"convert", "-size", "40x30", "xc:red", m_root / "red.png"}).status, 0);
  }
  void TearDown() override {
    if (m_channel >= 0) close(m_channel);
    std::error_code ignored;
    if (!m_shared.empty()) std::filesystem::remove_all(m_shared, ignored);
  }
  // An executable script in a folder outside the test's root (which only root may enter) and outside
  // /tmp (a converter sees a /tmp of its own), so that the converters' accounts may run it.
  std::string SharedScript(const std::string& name, const std::string& text) {
    if (m_shared.empty()) {
      char pattern[] = "/var/tmp/trovanel-shared-XXXXXX";
      m_shared = mkdtemp(pattern);
      std::filesystem::permissions(m_shared, std::filesystem::perms(0755));
    }
    std::string path = m_shared + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << text;
    std::filesystem::permissions(path, std::filesystem::perms(0755));
    return path;
  }
  // A FIFO at `path` that spy converters write their lines to: a converter writes nowhere but its own
  // folder, and a FIFO is no file it writes. Heard() is what they wrote so far.
  void OpenChannel(const std::string& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    chmod(path.c_str(), 0666);
    m_channel = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(m_channel, 0);
  }
  std::string Heard() {
    char buffer[4096];
    for (ssize_t got; (got = read(m_channel, buffer, sizeof buffer)) > 0;) m_heard.append(buffer, got);
    return m_heard;
  }
  // Starts the service and signs the account in.
  void StartSignedIn(const TestAccount& account) {
    ASSERT_TRUE(account.Created());
    Start();
    SignIn(account, "print-pw");
  }
  // Logs the account in with its printers; the index of Q.
  void SignIn(const TestAccount& account, const std::string& password) {
    Reply login = Mobile("login", "{\"username\":\"" + account.Name() + "\",\"password\":\"" + password +
                                      "\",\"listPrinters\":true}");
    ASSERT_EQ(Token(login.body), 1) << login.body;
    m_session = Field(login.body, "sessionId");
    CJSon parsed;
    parsed.Parse(login.body.c_str());
    CJSon printers(parsed, "printerList");
    for (int i = 0; i < printers.GetCount(); ++i) {
      CJSon item;
      item.ReferTo(printers, i);
      if (item.GetString("printerName") == CString("Q")) m_printer = std::to_string(item.GetInt("printerId"));
    }
    ASSERT_FALSE(m_printer.empty()) << login.body;
  }
  Reply Print(const std::string& path, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments{"-F", "sessionId=" + m_session, "-F", "printerId=" + m_printer,
                                       "-F", "file=@" + path};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(Url("/tvmobile/fileprint"));
    return Curl(arguments);
  }
  size_t Printed() const {
    std::ifstream in(m_record);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  }
  bool WaitPrinted(size_t count) const {
    return WaitUntil([&] { return Printed() >= count; });
  }
  // The request folders and temporary uploads left in the work folder (the print service's own copies
  // of the jobs, "<user>-...", are its to remove).
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(m_root / "var/lib/trovanel/TrovanelSvcWorkDir", ignored)) {
      std::string name = entry.path().filename();
      if (name.rfind("tvm-", 0) == 0 || (name.rfind("tvm", 0) == 0 && name.find(".TMP") != std::string::npos)) {
        names.push_back(name);
      }
    }
    return names;
  }

  std::string m_printed = m_root / "printed";
  std::string m_recorder = m_root / "recorder.sh";
  std::string m_record = m_root / "record.txt";
  std::string m_session, m_printer, m_shared, m_heard;
  int m_channel = -1;
};

TEST_F(MobilePrintTest, UploadsAreConvertedAndQueuedAsPdfJobs) {
  TestAccount account("f", "print-pw");
  ASSERT_NO_FATAL_FAILURE(StartSignedIn(account));

  Reply text = Print(m_root / "note.txt");
  EXPECT_EQ(Token(text.body), 1) << text.body;
  EXPECT_EQ(Field(text.body, "message")
                .rfind("File '" + account.Name() + "_note.txt' converted and printed successfully on 'Q' (", 0),
            0u)
      << text.body;
  ASSERT_TRUE(WaitPrinted(1)) << m_service.Output();
  EXPECT_EQ(RunProgram({"qpdf", "--check", m_printed + "/0.pdf"}).status, 0);
  std::string record;
  std::getline(std::ifstream(m_record), record);
  EXPECT_NE(record.find("/TrovanelMobile-" + account.Name() + "-"), std::string::npos) << record;
  EXPECT_NE(record.find("-" + account.Name() + "_note.pdf|Q|"), std::string::npos) << record;

  EXPECT_EQ(Token(Print(m_root / "red.png").body), 1);
  EXPECT_EQ(Token(Print(m_root / "a.docx").body), 1);
  Reply sheet = Print(m_root / "a.xlsx");
  EXPECT_EQ(Token(sheet.body), 1) << sheet.body;
  Reply three = Print(m_root / "three.zip");
  EXPECT_EQ(Field(three.body, "message"), "3 file(s) converted and printed : \"a.txt\",\"b.txt\",\"c.pdf\"")
      << three.body;
  ASSERT_TRUE(WaitPrinted(7)) << m_service.Output();
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(RunProgram({"qpdf", "--check", m_printed + "/" + std::to_string(i) + ".pdf"}).status, 0) << i;
  }
  EXPECT_EQ(Token(Print(m_root / "note.txt", {"-F", "fileId=12"}).body), 2);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(MobilePrintTest, HostileArchivesAreRefusedAndSameNamesNeverMeet) {
  TestAccount account("g", "print-pw");
  ASSERT_NO_FATAL_FAILURE(StartSignedIn(account));

  Reply slip = Print(m_root / "slip.zip");
  EXPECT_EQ(Token(slip.body), 4) << slip.body;
  EXPECT_EQ(Field(slip.body, "message").rfind("Error while unzipping file '../x' (", 0), 0u) << slip.body;
  Reply empty = Print(m_root / "empty.zip");
  EXPECT_EQ(Token(empty.body), 0) << empty.body;
  EXPECT_EQ(Field(empty.body, "message"), "") << empty.body;
  Reply bomb = Print(m_root / "bomb.zip");
  EXPECT_EQ(Token(bomb.body), 4) << bomb.body;
  EXPECT_NE(Field(bomb.body, "message").find("passes the upload limit"), std::string::npos) << bomb.body;
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(std::filesystem::exists(m_root / "home/.config/x"));
  EXPECT_EQ(Printed(), 0u);

  // Two uploads of one name at once: two documents.
  std::ofstream(m_root / "same.txt") << "the same name\n";
  Reply first, second;
  std::thread one([&] { first = Print(m_root / "same.txt"); });
  std::thread two([&] { second = Print(m_root / "same.txt"); });
  one.join();
  two.join();
  EXPECT_EQ(Token(first.body), 1) << first.body;
  EXPECT_EQ(Token(second.body), 1) << second.body;
  ASSERT_TRUE(WaitPrinted(2)) << m_service.Output();
  std::ifstream in(m_record);
  std::string a, b;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_NE(a, b);
  EXPECT_EQ(RunProgram({"qpdf", "--check", m_printed + "/0.pdf"}).status, 0);
  EXPECT_EQ(RunProgram({"qpdf", "--check", m_printed + "/1.pdf"}).status, 0);
}

// A text named .pdf, a PDF cut short and an Office converter's result that is no PDF are not printed,
// and a printer id that is no number names no printer: each is refused with the API's error and nothing
// is printed. A real PDF, a text file and an image still print.
TEST_F(MobilePrintTest, WhatIsNoPdfOrNamesNoPrinterPrintsNothing) {
  SetServiceSetting("TrovanelMobileServerLibreOfficePath",
                    SharedScript("office.sh", "while [ \"$1\" != --outdir ]; do shift; done\n"
                                              "name=$(basename \"$3\")\necho 'no PDF' > \"$2/${name%.*}.pdf\"\n"));
  TestAccount account("n", "print-pw");
  ASSERT_NO_FATAL_FAILURE(StartSignedIn(account));

  for (const char* name : {"bad.pdf", "truncated.pdf"}) {
    Reply refused = Print(m_root / name);
    EXPECT_EQ(Token(refused.body), 4) << refused.body;
    EXPECT_EQ(Field(refused.body, "message"),
              "File '" + account.Name() + "_" + name + "' can't be converted in PDF (not a readable PDF document)");
  }
  Reply office = Print(m_root / "a.docx");
  EXPECT_EQ(Token(office.body), 4) << office.body;
  EXPECT_EQ(Field(office.body, "message"), "File '" + account.Name() +
                                               "_a.docx' can't be converted in PDF (the conversion gave no readable PDF "
                                               "document)");
  Reply letters = Print(m_root / "real.pdf", {"-F", "printerId=abc"});
  EXPECT_EQ(Token(letters.body), 2) << letters.body;
  EXPECT_EQ(Field(letters.body, "message"), "Invalid printer id:abc");

  for (const char* name : {"real.pdf", "note.txt", "red.png"}) EXPECT_EQ(Token(Print(m_root / name).body), 1) << name;
  ASSERT_TRUE(WaitPrinted(3)) << m_service.Output();
  std::ifstream in(m_record);
  std::string first;
  std::getline(in, first);
  EXPECT_NE(first.find("_real.pdf|Q|"), std::string::npos) << first;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(RunProgram({"qpdf", "--check", m_printed + "/" + std::to_string(i) + ".pdf"}).status, 0) << i;
  }
  EXPECT_EQ(Printed(), 3u);
}

// An ordinary account's documents reach the converters, so they run under an account of their own
// without network: an HTML page's style sheet and image on a server of the test (127.0.0.1) are never
// asked for, and the image converter (a spy that notes who runs it and which interfaces it sees, then
// runs the real one) has a uid of the converters' range with only a loopback.
TEST_F(MobilePrintTest, ConvertersRunUnderAnAccountOfTheirOwnWithoutNetwork) {
  std::string spy = SharedScript("convert.sh", "echo \"$(id -u) $(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ' | "
                                                "tr '\\n' ,)\" > \"$0.who\"\nexec convert \"$@\"\n");
  ASSERT_NO_FATAL_FAILURE(OpenChannel(spy + ".who"));
  SetServiceSetting("TrovanelMobileServerImageConverterPath", spy);
  RecordingWebServer web;
  std::string site = "http://127.0.0.1:" + std::to_string(web.Port());
  std::ofstream(m_root / "page.html") << "<html><head><link rel=\"stylesheet\" href=\"" + site +
                                             "/style.css\"></head><body><p>A page</p><img src=\"" + site +
                                             "/image.png\"></body></html>\n";
  TestAccount account("w", "print-pw");
  ASSERT_NO_FATAL_FAILURE(StartSignedIn(account));

  Reply page = Print(m_root / "page.html");
  EXPECT_EQ(Token(page.body), 1) << page.body;
  Reply image = Print(m_root / "red.png");
  EXPECT_EQ(Token(image.body), 1) << image.body;
  ASSERT_TRUE(WaitPrinted(2)) << m_service.Output();
  EXPECT_EQ(web.Requests(), std::vector<std::string>{});
  std::smatch seen;
  std::string heard = Heard();
  ASSERT_TRUE(std::regex_match(heard, seen, std::regex("([0-9]+) lo,\n"))) << heard;
  unsigned long uid = std::stoul(seen[1]);
  EXPECT_TRUE(uid >= CONVERTER_UID_BASE && uid < CONVERTER_UID_BASE + CONVERTER_UID_COUNT) << uid;
}

// A converter that a hostile document took over reaches no other conversion. While another user's
// document waits in its conversion, the attacker's converter (a spy) leaves a process behind in a
// session of its own, looks in /tmp for the other conversion's folder to read and replace its
// document, connects to a Unix socket of root's in /tmp and returns a 1 GB sparse file as its PDF.
// Nothing of it is reached: the two conversions have uids of their own, the process ends with its
// conversion, the victim's document prints as it was, and the service copies no gigabyte.
TEST_F(MobilePrintTest, AHostileConverterReachesNoOtherConversion) {
  std::string socketPath = "/tmp/trovanel-test-" + std::to_string(getpid()) + ".sock";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  unlink(socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  chmod(socketPath.c_str(), 0777);
  std::string leftover = std::to_string(100000 + getpid());
  std::string spy = SharedScript(
      "office.sh", "while [ \"$1\" != --outdir ]; do shift; done\nname=$(basename \"$3\")\npdf=\"$2/${name%.*}.pdf\"\n"
                   "say() { echo \"$*\" > \"$0.who\"; }\n"
                   "case \"$name\" in\n"
                   "*victim*) say \"victim $(id -u)\"\n"
                   "  while [ ! -e \"$0.release\" ]; do sleep 0.05; done\n  cp \"$0.pdf\" \"$pdf\";;\n"
                   "*) setsid sleep " + leftover + " < /dev/null > /dev/null 2>&1 &\n"
                   "  for f in /tmp/trovanel-convert-*/*victim*; do\n"
                   "    [ -e \"$f\" ] || continue\n"
                   "    text=$(cat \"$f\" 2>/dev/null) && say \"read $text\"\n"
                   "    (echo attacker > \"$f\") 2>/dev/null && say \"replaced $f\"\n"
                   "  done\n"
                   "  /usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' " +
                       socketPath + " 2>/dev/null && say 'socket reached'\n"
                   "  truncate -s 1G \"$pdf\"\n  say \"attacker $(id -u)\";;\nesac\n");
  std::filesystem::copy_file(m_root / "real.pdf", spy + ".pdf");
  ASSERT_NO_FATAL_FAILURE(OpenChannel(spy + ".who"));
  SetServiceSetting("TrovanelMobileServerLibreOfficePath", spy);
  std::ofstream(m_root / "victim.docx") << "CONFIDENTIAL memo\n";
  std::ofstream(m_root / "attack.docx") << "a hostile document\n";
  TestAccount account("h", "print-pw");
  ASSERT_NO_FATAL_FAILURE(StartSignedIn(account));

  Reply victim;
  std::thread waiting([&] { victim = Print(m_root / "victim.docx"); });
  bool victimWaits = WaitUntil([&] { return Heard().find("victim ") != std::string::npos; });
  auto written = [&] {
    std::ifstream io("/proc/" + std::to_string(m_service.Pid()) + "/io");
    for (std::string name, value; io >> name >> value;) {
      if (name == "wchar:") return std::stoull(value);
    }
    return 0ull;
  };
  unsigned long long before = written();
  Reply attack = victimWaits ? Print(m_root / "attack.docx") : Reply{};
  unsigned long long copied = written() - before;
  std::ofstream(spy + ".release").close();
  waiting.join();
  close(listener);
  unlink(socketPath.c_str());
  std::vector<pid_t> left;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string line = ReadFileBytes(entry.path() / "cmdline");
    if (line == std::string("sleep\0", 6) + leftover + std::string(1, '\0')) {
      left.push_back(std::stoi(entry.path().filename()));
    }
  }
  for (pid_t pid : left) kill(pid, SIGKILL);

  ASSERT_TRUE(victimWaits) << m_service.Output();
  EXPECT_EQ(Token(attack.body), 4) << attack.body;
  EXPECT_LT(copied, 64ull << 20);
  EXPECT_EQ(left, std::vector<pid_t>{});
  std::string heard = Heard();
  std::smatch ids;
  ASSERT_TRUE(std::regex_match(heard, ids, std::regex("victim ([0-9]+)\nattacker ([0-9]+)\n"))) << heard;
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_EQ(Token(victim.body), 1) << victim.body;
  ASSERT_TRUE(WaitPrinted(1)) << m_service.Output();
  EXPECT_EQ(ReadFileBytes(m_printed + "/0.pdf"), ReadFileBytes(m_root / "real.pdf"));
}

// A hostile converter that leaves the conversion's session and starts processes in sessions of their
// own leaves none of them behind when the service is killed while it runs (a service that stops waits
// for its conversions, which end whole at their time limit).
TEST_F(MobilePrintTest, AHostileConversionEndsWithTheService) {
  std::string spy = SharedScript("office.sh", "echo \"hostile $(id -u)\" > \"$0.who\"\n"
                                              "exec setsid sh -c 'for i in $(seq 50); do setsid sleep 1000 & done; "
                                              "exec sleep 1000'\n");
  ASSERT_NO_FATAL_FAILURE(OpenChannel(spy + ".who"));
  SetServiceSetting("TrovanelMobileServerLibreOfficePath", spy);
  std::ofstream(m_root / "attack.docx") << "a hostile document\n";
  TestAccount account("k", "print-pw");
  ASSERT_NO_FATAL_FAILURE(StartSignedIn(account));
  auto processes = [](const std::string& uid) {
    return std::stoi("0" + RunProgram({"pgrep", "-c", "-U", uid}).output);
  };

  std::thread printing([&] { Print(m_root / "attack.docx"); });
  std::smatch seen;
  std::string heard;
  bool started = WaitUntil([&] {
    heard = Heard();
    return std::regex_search(heard, seen, std::regex("hostile ([0-9]+)\n"));
  });
  std::string uid = started ? seen[1].str() : "";
  bool spawned = started && WaitUntil([&] { return processes(uid) > 50; });
  kill(m_service.Pid(), SIGKILL);
  m_service.Stop();
  printing.join();
  ASSERT_TRUE(started) << heard << m_service.Output();
  EXPECT_TRUE(spawned);
  EXPECT_TRUE(WaitUntil([&] { return processes(uid) == 0; }, std::chrono::seconds(30)));
  std::istringstream left(RunProgram({"pgrep", "-U", uid}).output);
  for (pid_t pid = 0; left >> pid;) kill(pid, SIGKILL);
}

// A photo's page is a lossless PNG of its pixels: its PDF outgrows the upload limit (3 MB here) and
// still prints, while the take-back's bound stops a converter's gigabyte.
TEST_F(MobilePrintTest, APhotoWhosePdfOutgrowsTheUploadLimitPrints) {
  ASSERT_EQ(RunProgram({"convert", "-size", "2000x1600", "plasma:fractal", "-quality", "85", m_root / "photo.jpg"})
                .status,
            0);
  TestAccount account("p", "print-pw");
  ASSERT_NO_FATAL_FAILURE(StartSignedIn(account));

  Reply photo = Print(m_root / "photo.jpg");
  EXPECT_EQ(Token(photo.body), 1) << photo.body;
  ASSERT_TRUE(WaitPrinted(1)) << m_service.Output();
  EXPECT_GT(std::filesystem::file_size(m_printed + "/0.pdf"), 3u * 1024000u);
}

// The print service's copy of a converted upload takes a name the service keeps: a local account that
// read the request's folder in the log cannot make that name first (the victim's print then failed with
// "Cannot create a file when that file already exists").
TEST_F(MobilePrintTest, ALocalAccountCannotTakeTheNameOfAPrintCopy) {
  TestAccount account("c", "print-pw"), peer("d", "peer-pw");
  ASSERT_TRUE(peer.Created());
  ASSERT_NO_FATAL_FAILURE(StartSignedIn(account));

  ASSERT_EQ(Token(Print(m_root / "note.txt").body), 1);
  ASSERT_TRUE(WaitPrinted(1)) << m_service.Output();
  std::string record;
  std::getline(std::ifstream(m_record), record);
  std::string copy = record.substr(0, record.find('|'));
  // The same name for another request folder: what a peer would make for the next request it saw.
  std::string guessed = std::regex_replace(copy, std::regex("-[A-Za-z0-9]{6}-1-"), "-Guess0-1-");
  ASSERT_NE(guessed, copy);
  passwd* entry = getpwnam(peer.Name().c_str());
  ASSERT_NE(entry, nullptr);
  ProgramRun run = RunProgram({"setpriv", "--reuid=" + std::to_string(entry->pw_uid),
                               "--regid=" + std::to_string(entry->pw_gid), "--clear-groups", "/usr/bin/python3",
                               SourcePath("service/program/tests/peer/sockz_client.py"), "127.0.0.1",
                               std::to_string(m_ports.svc), "call", "10", guessed});
  EXPECT_EQ(run.output, "call 0 Access denied: the service keeps that name\n") << guessed;
  EXPECT_FALSE(std::filesystem::exists(guessed));
}

}  // namespace
