/*
 * Runs TrovanelSvc and the tests' helper programs as child processes, and writes the settings the
 * service reads. Programs that run to their end go through RunProgram, which collects their
 * standard output from a pipe; ServiceProcess and PreviousReleaseRun call Spawn themselves and
 * keep the pid until they stop the child. Peers that hold sockets while the test goes on call
 * RunProgram in a thread and report through a marker file in /tmp. TROVANEL_ROOT has to be set in
 * the test process, since lock, marker and output paths are built from it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "commonlibcpp/base/MD5Hash.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"


extern char** environ;

namespace {

// The caller's environment with the extra variables in place of those of the same name; the console's
// folders follow HOME.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  // Compares names up to and including the '=': an extra "HOME=/x" replaces "HOME=/root" but
  // leaves "HOMEDIR=/y". Each extra therefore needs its '='; without one the compared length is 0
  // and every inherited variable would match.
  auto replaced = [&extra](const std::string& item) {
    if (item.rfind("XDG_CONFIG_HOME=", 0) == 0) return true;
    for (const std::string& e : extra) {
      if (item.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
    }
    return false;
  };
  for (char** item = environ; *item; ++item) {
    if (!replaced(*item)) env.emplace_back(*item);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Returns the child's pid, or -1 when it could not be started; the caller has to reap it. Standard
// output goes to the given descriptor, while standard error stays that of the test. The argument
// list must name at least the program.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra, int output) {
  std::vector<std::string> env = Environment(extra);
  // These arrays only point into argv and env, which both outlive the spawn call; each ends with
  // the null pointer that exec expects.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy made on descriptor 1 stays open across exec even when the original is marked
  // close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Counts the starts in this test process, so a service started again writes service-2.out and
// leaves service-1.out readable.
unsigned g_runs = 0;

}  // namespace

std::string ServiceProgram() { return TROVANEL_SVC_PROGRAM; }

std::string SourcePath(const std::string& relative) { return std::string(TROVANEL_SOURCE_DIR) + "/" + relative; }

// The status stays -1 when the pipe or the child could not be made, which no exit code can equal.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int pipes[2];
  ProgramRun run;
  // Close-on-exec matters because other threads spawn programs too: a child that inherited this
  // write end would hold back the end of file until it ended itself.
  if (pipe2(pipes, O_CLOEXEC) != 0) return run;
  pid_t pid = Spawn(argv, env, pipes[1]);
  // The test's own write end has to go before the loop, or read would never report the end of the
  // output.
  close(pipes[1]);
  char buffer[4096];
  // Reads to the end before waiting: a child that prints more than the pipe holds would block, and
  // waitpid with it.
  for (ssize_t n; (n = read(pipes[0], buffer, sizeof(buffer))) > 0;) run.output.append(buffer, static_cast<size_t>(n));
  close(pipes[0]);
  int status = 0;
  // A child ended by a signal gives 128 plus its number, so SIGKILL (9) reads as 137.
  if (pid > 0 && waitpid(pid, &status, 0) == pid) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

ProgramRun RunService(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
  std::vector<std::string> argv{ServiceProgram()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv, env);
}

ProgramRun RunClient(int port, const std::vector<std::string>& steps, const std::vector<std::string>& env,
                     const std::string& host) {
  std::vector<std::string> argv{"python3", SourcePath("service/program/tests/peer/sockz_client.py"), host,
                                std::to_string(port)};
  argv.insert(argv.end(), steps.begin(), steps.end());
  return RunProgram(argv, env);
}

bool WaitForArchive(int port, const std::string& host) {
  return WaitUntil([&] {
    // 53: the archived documents of a SID.
    ProgramRun listed = RunClient(port, {"call", "53", "S-1-5-18"}, {}, host);
    // A client that fails, for instance because the port is not open yet, counts as not ready and
    // is tried again.
    return listed.status == 0 && listed.output.find("not connected to db yet") == std::string::npos;
  });
}

// The marker lies in /tmp, where any account may create it.
IdlePeers::IdlePeers(int port, int count, double seconds, unsigned uid)
    : m_marker("/tmp/trovanel-idle-" + std::to_string(getpid()) + "-" + std::to_string(port) + "-" + std::to_string(uid)) {
  std::vector<std::string> argv{"/usr/bin/python3", SourcePath("service/program/tests/peer/idle_peers.py"), "hold",
                                "127.0.0.1", std::to_string(port), std::to_string(count), std::to_string(seconds),
                                m_marker};
  // The account's number serves as its group too. For uid 65534 the command starts "setpriv
  // --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3"; changing the account this way
  // needs root.
  if (uid != 0) {
    std::string id = std::to_string(uid);
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
  }
  // Removed before the thread starts, since a marker left by an earlier process with the same pid
  // would make WaitHeld return at once.
  unlink(m_marker.c_str());
  // The arguments are captured by copy because the constructor returns while the thread still uses
  // them. The thread writes m_run, so it may be read only after the join.
  m_thread = std::thread([this, argv] { m_run = RunProgram(argv); });
}

IdlePeers::~IdlePeers() {
  // Waits for the peers' program to end by itself, which can take the whole holding time.
  if (m_thread.joinable()) m_thread.join();
  unlink(m_marker.c_str());
}

bool IdlePeers::WaitHeld() const {
  return WaitUntil([this] { return access(m_marker.c_str(), F_OK) == 0; }, std::chrono::minutes(2));
}

std::string IdlePeers::Result() {
  // The joinable check allows repeated calls, and the destructor after them.
  if (m_thread.joinable()) m_thread.join();
  return m_run.output;
}

namespace {

// Puts the account change and the script in front, so the list passed in begins with the script's
// mode, "binds" or "capture".
std::vector<std::string> AsNobody(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
                             SourcePath("service/program/tests/peer/squat_peer.py")});
  return argv;
}

}  // namespace

std::string OtherAccountIPv6Binds(const std::vector<std::string>& ports) {
  std::vector<std::string> argv{"binds"};
  argv.insert(argv.end(), ports.begin(), ports.end());
  return RunProgram(AsNobody(argv)).output;
}

OtherAccountCapture::OtherAccountCapture(const std::string& address, int port)
    : m_marker("/tmp/trovanel-capture-" + std::to_string(getpid()) + "-" + std::to_string(port)) {
  unlink(m_marker.c_str());
  std::vector<std::string> argv = AsNobody({"capture", address, std::to_string(port), m_marker});
  m_thread = std::thread([this, argv] { m_run = RunProgram(argv); });
}

OtherAccountCapture::~OtherAccountCapture() {
  if (m_thread.joinable()) m_thread.join();
  unlink(m_marker.c_str());
}

std::string OtherAccountCapture::Bind() const {
  std::string said;
  // Waits for content and not just for the file, which may exist for a moment before its word is
  // written. After two minutes without one the result is empty.
  WaitUntil([&] { return !(said = ReadFileBytes(m_marker)).empty(); }, std::chrono::minutes(2));
  return said;
}

std::string OtherAccountCapture::Captured() {
  if (m_thread.joinable()) m_thread.join();
  return m_run.output;
}

PreviousReleaseRun::PreviousReleaseRun(mode_t mode, const std::vector<int>& ports) {
  std::string root = getenv("TROVANEL_ROOT"), marker = root + "/previous-release-run.held";
  char octal[8];
  // Mode 0644 becomes "644"; the buffer has room for seven digits, more than permission bits need.
  snprintf(octal, sizeof(octal), "%o", static_cast<unsigned>(mode));
  std::vector<std::string> argv{"/usr/bin/python3", SourcePath("service/program/tests/peer/previous_release_run.py"),
                                root + "/run/trovanel/TrovanelSvc.lock", octal, marker};
  for (int port : ports) argv.push_back(std::to_string(port));
  unlink(marker.c_str());
  // Descriptor 2 sends what the script prints to the test's standard error.
  m_pid = Spawn(argv, {}, 2);
  bool ended = false;
  WaitUntil([&] { return access(marker.c_str(), F_OK) == 0 || (ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid); });
  // The wait above has already reaped the child, so its pid must be forgotten: the system may give
  // the number to another process, and End would signal that one.
  if (ended) m_pid = -1;
  // Without a marker the run does not hold everything; a script still alive is ended, and Pid then
  // gives -1.
  if (access(marker.c_str(), F_OK) != 0) End();
}

void PreviousReleaseRun::End() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

std::vector<std::string> SoftDescriptorLimit(unsigned soft) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // The hard limit is passed on unchanged: with 256 asked for and a hard limit of 4096 the option
  // reads "--nofile=256:4096".
  std::string hard = limit.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_max);
  return {"prlimit", "--nofile=" + std::to_string(soft) + ":" + hard, "--"};
}

std::string ProbeService(int port) {
  ProgramRun run = RunProgram(
      {"/usr/bin/python3", SourcePath("service/program/tests/peer/idle_peers.py"), "probe", "127.0.0.1", std::to_string(port)});
  // Keeps the first line only; with no newline find gives npos and the whole output is returned.
  return run.output.substr(0, run.output.find('\n'));
}

void RegisterEmbeddedArchive() {
  std::string etc = TrovanelRootPath("etc").GetString();
  std::filesystem::create_directories(etc);
  // Appends, so data sources already in the file stay; a second call would add the section again.
  std::ofstream(etc + "/odbc.ini", std::ios::app)
      << "[TrovanelArchive]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\nDatabase="
      << TrovanelRootPath("var/lib/trovanel/TrovanelArchive.sqlite").GetString() << "\n\n";
}

void SetServiceSetting(const char* name, unsigned value) {
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel\\TrovanelSvc", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                 &key, nullptr);
  DWORD dword = value;
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof(dword));
  RegCloseKey(key);
}

void SetServiceSetting(const char* name, const std::string& value) {
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel\\TrovanelSvc", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                 &key, nullptr);
  // The size counts the terminating null, as REG_SZ data should.
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

void SetModuleInstalled(const char* name) {
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  DWORD one = 1;
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(key);
}

// Call it before the service starts. The host goes only into the stored addresses; the caller gets
// back the bare port numbers.
ServicePorts ConfigureServicePorts(const std::string& host) {
  ServicePorts ports{FreePort(), FreePort()};
  RegSetHKLMTrovanelSvcTVDListenAddr((host + ":" + std::to_string(ports.svc)).c_str());
  RegSetHKLMTrovanelSvcDiscoverDListenAddr((host + ":" + std::to_string(ports.discovery)).c_str());
  return ports;
}

// Ends the service also when a failed assertion leaves the test early.
ServiceProcess::~ServiceProcess() { Stop(); }

// Stop an earlier run first, since a new start overwrites its pid. The output path follows the
// test's own TROVANEL_ROOT even when env gives the child another root.
void ServiceProcess::Start(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
                           const std::vector<std::string>& wrapper) {
  m_output = std::string(getenv("TROVANEL_ROOT")) + "/service-" + std::to_string(++g_runs) + ".out";
  int output = open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The wrapper comes first, for example "prlimit --nofile=256:4096 -- <service> -c". m_pid is the
  // service's own only if the wrapper replaces itself by exec, as prlimit and setpriv do.
  std::vector<std::string> argv = wrapper;
  argv.push_back(ServiceProgram());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  m_pid = Spawn(argv, env, output);
  close(output);
}

bool ServiceProcess::WaitForPort(int port, double seconds, const std::string& host) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // A fresh socket for each try, because the state of a socket after a failed connect is
    // unspecified.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // From another address: a connect to a free port of the ephemeral range from the same address can
    // connect the socket to itself, and that socket would hold the port the service is about to bind.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(host == "127.0.0.2" ? 0x7F000003u : 0x7F000002u);
    bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof(source));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    if (ok) return true;
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Polls every 10 ms rather than blocking, so that a hanging service can be given up. Returns -1 at
// once when nothing was started or it was already stopped.
double ServiceProcess::Stop(int signal) {
  if (m_pid <= 0) return -1;
  auto start = std::chrono::steady_clock::now();
  kill(m_pid, signal);
  double seconds = -1;
  int status = 0;
  // The bound only ends a stop that hangs: a loaded machine may take long to join a thousand threads.
  auto end = start + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still -1 means that the time ran out. The blocking wait reaps the killed process, and m_status
  // keeps its earlier value.
  if (seconds < 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  // Makes a second Stop, and the destructor, do nothing; m_output stays, so Output can still be
  // read.
  m_pid = -1;
  return seconds;
}

// Reads the file anew on each call, so it also works while the service runs and gives what was
// written so far.
std::string ServiceProcess::Output() const {
  std::ifstream in(m_output);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string LogonAnswer(const std::string& line, const std::string& user) {
  if (line == "2 Unable to authenticate '" + user + "' user") return "failed";
  // The name is captured and compared as plain text, so it needs no escaping. "2 Log-on of 'bob'
  // refused: too many failures (next try in 30 s)" gives "refused" for bob and "other" for a
  // different user.
  static const std::regex refusal("2 Log-on of '(.*)' refused: too many failures \\(next try in [0-9]+ s\\)");
  std::smatch match;
  return std::regex_match(line, match, refusal) && match[1] == user ? "refused" : "other";
}

std::string Md5Hex(const std::string& bytes) {
  CString text;
  CMD5Hash().HashBuffer(bytes.data(), bytes.size(), text);
  text.MakeLower();
  return text.GetString();
}

TestAccount::TestAccount(const std::string& suffix, const std::string& password)
    : m_name("tvm" + std::to_string(getpid()) + suffix) {
  std::string hash = RunProgram({"openssl", "passwd", "-6", password}).output;
  // openssl ends the hash with a newline, which must not become part of the password field that
  // useradd stores as given.
  if (!hash.empty() && hash.back() == '\n') hash.pop_back();
  // Clears an account of the same name left by an earlier process with this pid, since useradd
  // would refuse a duplicate.
  RunProgram({"userdel", m_name});
  // Creates neither a home folder nor a group of the same name. Check Created before use: it stays
  // false when useradd fails, for instance without root.
  m_created = RunProgram({"useradd", "-M", "-N", "-s", "/usr/sbin/nologin", "-p", hash, m_name}).status == 0;
}

TestAccount::~TestAccount() { RunProgram({"userdel", m_name}); }
