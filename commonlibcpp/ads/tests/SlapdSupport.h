// A private slapd for the directory tests: a temporary folder with an AD-like schema, a test CA and
// server certificate (StartTLS), the memberof overlay, and a suffix dc=example,dc=com written to by
// its rootdn. It listens on a free 127.0.0.1 port and is stopped with the object. The client's
// environment (CA file, default URI, bind identity) points at it; libldap reads that environment
// once per process, so a test sets up its server before the first directory call.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/tests/ScopedEnv.h"

class SlapdServer {
 public:
  static constexpr const char* kSuffix = "dc=example,dc=com";
  static constexpr const char* kAdmin = "cn=admin,dc=example,dc=com";

  explicit SlapdServer(bool tls = true);
  ~SlapdServer();
  SlapdServer(const SlapdServer&) = delete;
  SlapdServer& operator=(const SlapdServer&) = delete;

  bool Running() const { return m_pid > 0; }
  int Port() const { return m_port; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string Uri() const { return "ldap://" + Host(); }
  const std::string& Dir() const { return m_dir; }
  std::string File(const std::string& name) const { return m_dir + "/" + name; }
  // A file in the server's folder with these bytes; its "file://" URL for LDIF.
  std::string WriteBinary(const std::string& name, const std::string& bytes) const;

  // ldapadd over StartTLS as the rootdn; true when it succeeded.
  bool Load(const std::string& ldif) const;
  // The output of ldapsearch (StartTLS, anonymous, -LLL) with these arguments after the base.
  std::string Search(const std::string& base, const std::string& arguments) const;
  // The exit code of a shell command line.
  static int Run(const std::string& command);
  static std::string Output(const std::string& command);
  // What slapd logged so far (loglevel stats).
  std::string Log() const;
  void Stop();

 private:
  void WriteConfiguration(bool tls);
  void MakeCertificates();

  std::string m_dir;
  bool m_tls = true;
  int m_port = 0;
  pid_t m_pid = -1;
  std::unique_ptr<ScopedEnv> m_ca, m_uri, m_bindDn, m_bindPassword;
};
