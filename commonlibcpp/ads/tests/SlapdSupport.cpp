/*
 * Runs a throwaway slapd on a local port for tests, with its configuration, database, certificates
 * and log in one temporary directory. The constructor writes the files, points libldap and the
 * environment at the server, then spawns it and waits for the port to accept connections. Loading
 * and searching go through the OpenLDAP command-line tools, which inherit that environment. The
 * destructor stops the process before deleting the directory.
 */
#include "commonlibcpp/ads/tests/SlapdSupport.h"

#include <fcntl.h>
#include <ldap.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/tests/CupsServer.h"
#include "platform/tests/WaitUntil.h"

extern char** environ;

namespace {

const char kAdminPassword[] = "admin-test-secret";

std::string SchemaPath() { return std::string(TROVANEL_SOURCE_DIR) + "/commonlibcpp/ads/tests/slapd/ad-test.schema"; }

}  // namespace

SlapdServer::SlapdServer(bool tls) : m_tls(tls) {
  // mkdtemp replaces the XXXXXX in place, so this has to be a writable array.
  char pattern[] = "/tmp/trovanel-slapd-XXXXXX";
  m_dir = mkdtemp(pattern);
  std::filesystem::create_directories(m_dir + "/db");
  m_port = FreePort();
  if (tls) MakeCertificates();
  WriteConfiguration(tls);
  // Written without a newline because ldapadd -y takes the whole file content as the password.
  WriteText(File("admin.pw"), kAdminPassword);
  chmod(File("admin.pw").c_str(), 0600);
  m_ca = std::make_unique<ScopedEnv>("LDAPTLS_CACERT", tls ? File("ca.pem").c_str() : nullptr);
  m_uri = std::make_unique<ScopedEnv>("LDAPURI", Uri().c_str());
  m_bindDn = std::make_unique<ScopedEnv>("TROVANEL_LDAP_BIND_DN", kAdmin);
  m_bindPassword = std::make_unique<ScopedEnv>("TROVANEL_LDAP_BIND_PASSWORD_FILE", File("admin.pw").c_str());
  // libldap reads its environment once per process: later servers set the options themselves.
  ldap_set_option(nullptr, LDAP_OPT_URI, Uri().c_str());
  if (tls) {
    int newContext = 0;
    ldap_set_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, File("ca.pem").c_str());
    // Changed TLS options take effect only when a new context is built from them, so this call
    // comes after the CA file is set; 0 asks for a client context.
    ldap_set_option(nullptr, LDAP_OPT_X_TLS_NEWCTX, &newContext);
  }
  std::string conf = File("slapd.conf"), url = "ldap://127.0.0.1:" + std::to_string(m_port) + "/";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, File("slapd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // With -d slapd stays in the foreground, so m_pid is the server itself, and its log goes to
  // stderr, which ends up in slapd.log.
  const char* argv[] = {"slapd", "-d", "256", "-f", conf.c_str(), "-h", url.c_str(), nullptr};
  if (posix_spawnp(&m_pid, "slapd", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // A server that does not accept connections in time is stopped, which leaves m_pid at -1 just
  // like a failed spawn.
  if (m_pid > 0 && !WaitUntil([this] { return Connects(m_port); })) Stop();
}

SlapdServer::~SlapdServer() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(m_dir, ignored);
}

void SlapdServer::Stop() {
  // Makes repeated calls harmless and keeps kill from getting 0 or -1, which would signal a whole
  // group of processes.
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  // Reaps the child and waits for slapd to finish with its files before the directory can be
  // removed.
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

// Creates a self-signed CA, then a server key and request, then signs the request with that CA.
// The && chain ends at the first step that fails.
void SlapdServer::MakeCertificates() {
  std::string d = m_dir;
  // Clients check the host they connect to against these names, so both the IP address and
  // localhost are listed.
  WriteText(File("san.cnf"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  Run("cd " + d + " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=Trovanel-Test-CA -keyout ca.key -out ca.pem 2>/dev/null && "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
      "-keyout server.key -out server.csr 2>/dev/null && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.cnf "
      "-out server.pem 2>/dev/null");
}

void SlapdServer::WriteConfiguration(bool tls) {
  WriteText(File("rootdse.ldif"), "dn:\nserverName: CN=" + Host() +
                                      ",CN=Servers,CN=Default-First-Site-Name,CN=Sites,CN=Configuration,"
                                      "DC=example,DC=com\n\n");
  std::ostringstream conf;
  conf << "include /etc/ldap/schema/core.schema\ninclude /etc/ldap/schema/cosine.schema\n"
       << "include /etc/ldap/schema/inetorgperson.schema\ninclude " << SchemaPath() << "\n"
       << "modulepath /usr/lib/ldap\nmoduleload back_mdb\nmoduleload memberof\n"
       << "pidfile " << File("slapd.pid") << "\nargsfile " << File("slapd.args") << "\n"
       << "rootDSE " << File("rootdse.ldif") << "\nloglevel stats\nsizelimit unlimited\n";
  if (tls)
    conf << "TLSCACertificateFile " << File("ca.pem") << "\nTLSCertificateFile " << File("server.pem")
         << "\nTLSCertificateKeyFile " << File("server.key") << "\n";
  // Order matters from here on: settings after "database" belong to that database, and those after
  // "overlay" to the overlay. The first matching access rule wins, so the userPassword rule must
  // precede the general read rule, or password values would be readable by everyone.
  conf << "database mdb\nmaxsize 268435456\nsuffix \"" << kSuffix << "\"\nrootdn \"" << kAdmin << "\"\n"
       << "rootpw " << kAdminPassword << "\ndirectory " << File("db") << "\ndbnosync\n"
       << "overlay memberof\nmemberof-group-oc group\nmemberof-member-ad member\n"
       << "memberof-memberof-ad memberOf\nmemberof-refint TRUE\n"
       << "access to attrs=userPassword by self write by anonymous auth by * none\n"
       << "access to * by * read\n";
  WriteText(File("slapd.conf"), conf.str());
}

std::string SlapdServer::WriteBinary(const std::string& name, const std::string& bytes) const {
  WriteText(File(name), bytes);
  return "file://" + File(name);
}

bool SlapdServer::Load(const std::string& ldif) const {
  WriteText(File("load.ldif"), ldif);
  // -ZZ makes the command fail if StartTLS does. ldapadd stops at the first rejected entry, so
  // after a false result the entries before it are still in the directory.
  return Run(std::string("ldapadd ") + (m_tls ? "-ZZ" : "") + " -x -H " + Uri() + " -D " + kAdmin + " -y " + File("admin.pw") + " -f " +
             File("load.ldif") + " >/dev/null") == 0;
}

std::string SlapdServer::Search(const std::string& base, const std::string& arguments) const {
  // Binds anonymously, which the general read rule allows. Unwrapped LDIF keeps long values on one
  // line for text matching. The arguments reach the shell as they are, so callers quote their own
  // filters.
  return Output(std::string("ldapsearch ") + (m_tls ? "-ZZ" : "") + " -x -LLL -o ldif-wrap=no -H " + Uri() + " -b '" + base + "' " + arguments);
}

int SlapdServer::Run(const std::string& command) {
  int status = std::system(command.c_str());
  // Turns the wait status into the exit code, for example 256 into 1; a shell killed by a signal
  // or not started gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string SlapdServer::Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    // The exit status is dropped, so a failed command shows only as empty or partial output.
    pclose(pipe);
  }
  return out;
}

std::string SlapdServer::Log() const {
  std::ifstream file(File("slapd.log"), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}
