/*
 * Carries directory operations over one libldap handle and turns LDAP result codes into HRESULTs.
 * Open splits the path, connects, sets up TLS where it can and binds; the searches and changes
 * need the handle it leaves behind. Searches run as a stream: StartSearch sends the request and
 * notes its message id, and NextEntry takes one entry per call until the final result. Whether the
 * connection is encrypted is remembered, and password operations are refused without it. Changes
 * go out as LDAPMod records, built by ModList for whole attributes and by ChangeValue for single
 * values.
 */
#include "commonlibcpp/ads/LdapConnection.h"

#include <ldap.h>
#include <sasl/sasl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "commonlibcpp/ads/ADsError.h"
#include "commonlibcpp/ads/ADsHelpers.h"
#include "commonlibcpp/ads/AttributeTypes.h"
#include "commonlibcpp/ads/LdapText.h"
#include "platform/CodePage.h"

namespace {

// Limits connecting and the synchronous calls. Waiting for the next search message is allowed four
// times as long, 60 seconds.
const int kTimeoutSeconds = 15;

// The values of the SASL prompts: every prompt takes its default (Kerberos needs none).
int SaslDefaults(LDAP*, unsigned, void*, void* prompts) {
  // The prompts come as an array without a count, closed by an element whose id is
  // SASL_CB_LIST_END.
  for (sasl_interact_t* p = static_cast<sasl_interact_t*>(prompts); p->id != SASL_CB_LIST_END; ++p) {
    p->result = p->defresult ? p->defresult : "";
    p->len = static_cast<unsigned>(std::strlen(static_cast<const char*>(p->result)));
  }
  return LDAP_SUCCESS;
}

// The password of the process's bind identity, first line of its file.
CString ReadPasswordFile(const char* path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The LDAPMod records of a change list, over copies of its names and values.
class ModList {
 public:
  // For a create, removals and empty values are left out; for a modify they remove the attribute.
  ModList(const CArray<ADS_ATTR_INFO>& entries, bool create) {
    for (const ADS_ATTR_INFO& entry : entries) {
      // Three forms count as empty: a clear request, no values, and a single value of zero length.
      // An empty string among several values does not.
      bool empty = entry.dwControlCode == ADS_ATTR_CLEAR || entry.values.empty() ||
                   (entry.values.size() == 1 && entry.values[0].empty());
      if (create && empty) continue;
      Push(entry.pszAttrName, empty ? std::vector<std::string>() : entry.values);
    }
  }
  void Push(const CString& name, const std::vector<std::string>& values) {
    // The names and values are copied because LDAPMod wants writable pointers, and the caller's
    // entries are const.
    m_names.push_back(name.str());
    m_values.push_back(values);
  }
  bool Has(const CString& name) const {
    for (const std::string& n : m_names)
      if (CString(n).CompareNoCase(name) == 0) return true;
    return false;
  }
  // Valid until the next Push.
  LDAPMod** Get() {
    // Rebuilds the pointer arrays from the names and values on each call. The outer vectors get
    // their final size first, so the addresses taken in the loop stay valid.
    size_t count = m_names.size();
    m_bervals.assign(count, {});
    m_valuePointers.assign(count, {});
    m_mods.assign(count, LDAPMod());
    m_pointers.clear();
    for (size_t i = 0; i < count; ++i) {
      for (std::string& value : m_values[i])
        m_bervals[i].push_back({static_cast<ber_len_t>(value.size()), value.data()});
      // Pointers are taken in a second loop, once the bervals are complete, because push_back may
      // move the elements while the vector grows.
      for (berval& value : m_bervals[i]) m_valuePointers[i].push_back(&value);
      m_valuePointers[i].push_back(nullptr);
      // LDAP_MOD_BVALUES passes each value with its length, so binary data with zero bytes, such
      // as a security descriptor, arrives whole.
      m_mods[i].mod_op = LDAP_MOD_REPLACE | LDAP_MOD_BVALUES;
      m_mods[i].mod_type = m_names[i].data();
      // A replace without values removes the attribute, which is how an empty entry acts in a
      // modify.
      m_mods[i].mod_bvalues = m_values[i].empty() ? nullptr : m_valuePointers[i].data();
      m_pointers.push_back(&m_mods[i]);
    }
    m_pointers.push_back(nullptr);
    return m_pointers.data();
  }

 private:
  // Parallel to m_values: the same index is the same attribute. The vectors after these two are
  // derived from them in Get and point into them, so this object must outlive the LDAP call.
  std::vector<std::string> m_names;
  std::vector<std::vector<std::string>> m_values;
  std::vector<std::vector<berval>> m_bervals;
  std::vector<std::vector<berval*>> m_valuePointers;
  std::vector<LDAPMod> m_mods;
  std::vector<LDAPMod*> m_pointers;
};

// A "*" counts as asking for the name, since it requests all user attributes.
bool Asks(const CStringArray& attributes, const char* name) {
  for (const CString& attribute : attributes)
    if (attribute == "*" || attribute.CompareNoCase(name) == 0) return true;
  return false;
}

bool HasColumn(const CArray<ADS_SEARCH_COLUMN>& columns, const char* name) {
  for (const ADS_SEARCH_COLUMN& column : columns)
    if (column.pszAttrName.CompareNoCase(name) == 0) return true;
  return false;
}

void AddTextColumn(CArray<ADS_SEARCH_COLUMN>& columns, const char* name, ADSTYPE type, const CString& value) {
  ADS_SEARCH_COLUMN column;
  column.pszAttrName = name;
  column.dwADsType = type;
  column.values.push_back(value.str());
  columns.Add(std::move(column));
}

// The entry's DN and columns in one pass over its encoding: each attribute's values are taken where
// the name is read, not looked up again from the entry's start.
void ReadEntry(LDAP* ld, LDAPMessage* entry, CString& dn, CArray<ADS_SEARCH_COLUMN>& columns) {
  // ldap_get_dn_ber leaves this decoder positioned at the first attribute, and the loop below
  // continues from there. The DN and the names point into the message's memory, so they are copied
  // and not freed.
  BerElement* ber = nullptr;
  berval text{};
  if (ldap_get_dn_ber(ld, entry, &ber, &text) != LDAP_SUCCESS) {
    if (ber) ber_free(ber, 0);
    dn.Empty();
    return;
  }
  dn = CString(text.bv_val, static_cast<int>(text.bv_len));
  berval name{};
  BerVarray values = nullptr;
  // The end of the entry shows as success with a null name, so both conditions are needed.
  while (ldap_get_attribute_ber(ld, entry, ber, &name, &values) == LDAP_SUCCESS && name.bv_val) {
    ADS_SEARCH_COLUMN& column = columns[columns.Add(ADS_SEARCH_COLUMN())];
    column.pszAttrName = CString(name.bv_val, static_cast<int>(name.bv_len));
    column.dwADsType = GetAttributeADsType(column.pszAttrName);
    if (values) {
      for (BerVarray v = values; v->bv_val; ++v) column.values.emplace_back(v->bv_val, v->bv_len);
      // Only the array was allocated. The value bytes it points to belong to the message and have
      // been copied into the column.
      ber_memfree(values);
      values = nullptr;
    }
  }
  // The 0 frees the decoder but not its buffer, which the message still owns.
  ber_free(ber, 0);
}

}  // namespace

CLdapConnection::~CLdapConnection() { Close(); }

// Clearing the handle makes a second call do nothing, so Open, a failed Open and the destructor
// can all come through here.
void CLdapConnection::Close() {
  if (m_ld) ldap_unbind_ext_s(m_ld, nullptr, nullptr);
  m_ld = nullptr;
  m_encrypted = FALSE;
}

HRESULT CLdapConnection::Fail(int ldapCode) { return HResultFromLdap(ldapCode); }

HRESULT CLdapConnection::Open(const CString& path, const char* logFormat, BOOL checkObject, const char* user,
                              const char* password) {
  CLogger* log = ADsLog(m_category);
  if (log && log->GetLevel() >= PRIORITY_DEBUG) log->Debug(logFormat, path.GetString());
  // Drops an earlier connection first, so one object can be opened repeatedly.
  Close();
  CString server;
  if (!SplitLDAPPath(path, server, m_dn)) return E_ADS_BAD_PATHNAME;
  HRESULT hr = Connect(server);
  if (SUCCEEDED(hr)) hr = Bind(user, password);
  if (SUCCEEDED(hr) && checkObject) {
    // "1.1" is LDAP's way to request no attributes: the search only shows whether the object
    // exists and can be read. It sits in an array because the call takes writable strings.
    char noAttributes[] = "1.1";
    char* attributes[] = {noAttributes, nullptr};
    LDAPMessage* result = nullptr;
    timeval timeout = {kTimeoutSeconds, 0};
    int rc = ldap_search_ext_s(m_ld, m_dn, LDAP_SCOPE_BASE, "(objectClass=*)", attributes, 0, nullptr, nullptr,
                               &timeout, 1, &result);
    // A search that fails can still hand back a message, so it is freed before the code is looked
    // at.
    if (result) ldap_msgfree(result);
    if (rc != LDAP_SUCCESS) hr = Fail(rc);
  }
  // A failed open leaves no handle behind, and later operations then answer E_ADS_BAD_PATHNAME.
  if (FAILED(hr)) Close();
  return hr;
}

// Certificates are checked (chain and host name) whatever ldap.conf says; the TLS context is the
// process's, so this is set once, before the first connection makes it.
static void RequireCertificates() {
  static std::once_flag once;
  std::call_once(once, [] {
    int requireCert = LDAP_OPT_X_TLS_HARD;
    ldap_set_option(nullptr, LDAP_OPT_X_TLS_REQUIRE_CERT, &requireCert);
  });
}

HRESULT CLdapConnection::Connect(const CString& server) {
  RequireCertificates();
  int port = 0;
  int colon = server.ReverseFind(':');
  if (colon >= 0) port = std::atoi(server.Mid(colon + 1));
  CString uri = server.IsEmpty() ? CString() : CString(port == 636 ? "ldaps://" : "ldap://") + server;
  int rc = ldap_initialize(&m_ld, uri.IsEmpty() ? nullptr : uri.GetString());
  if (rc != LDAP_SUCCESS) return Fail(rc);
  int version = LDAP_VERSION3;
  timeval timeout = {kTimeoutSeconds, 0};
  // StartTLS and SASL binds exist only in version 3, so this must be set before either is tried.
  ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  // Keeps libldap from following referrals to other servers by itself.
  ldap_set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ldap_set_option(m_ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
  ldap_set_option(m_ld, LDAP_OPT_TIMEOUT, &timeout);
  if (uri.Left(8) == "ldaps://") {
    m_encrypted = TRUE;
    return S_OK;
  }
  HRESULT hr = ConnectReadingAhead();
  return FAILED(hr) ? hr : StartTls();
}

// Connects, and puts a read-ahead buffer between the socket and the StartTLS layer to come: the
// directory sends each search entry in a TLS record of its own, which would otherwise cost a poll
// and two reads (the record's header, its body) per entry. (An ldaps:// connection has its TLS
// layer from its connect, which libldap makes at its first operation; it reads without one.)
HRESULT CLdapConnection::ConnectReadingAhead() {
  // ldap_initialize only prepares the handle. The socket has to be open before a layer can be put
  // on it, and the layer has to be there before StartTLS begins.
  int rc = ldap_connect(m_ld);
  if (rc != LDAP_SUCCESS) return Fail(rc);
  Sockbuf* sb = nullptr;
  // The buffer only saves reads, so the connection goes on without it when the socket buffer
  // cannot be obtained.
  if (ldap_get_option(m_ld, LDAP_OPT_SOCKBUF, &sb) == LDAP_OPT_SUCCESS && sb)
    ber_sockbuf_add_io(sb, &ber_sockbuf_io_readahead, LBER_SBIOD_LEVEL_PROVIDER, nullptr);
  return S_OK;
}

// A server that does not offer StartTLS leaves a plain connection; one that offers it with a
// certificate that does not check out fails the open.
HRESULT CLdapConnection::StartTls() {
  int rc = ldap_start_tls_s(m_ld, nullptr, nullptr);
  if (rc == LDAP_SUCCESS) {
    m_encrypted = TRUE;
    return S_OK;
  }
  // These codes mean that the connection itself is unusable. With other refusals the open
  // continues and m_encrypted stays FALSE, so BindSimple and SetPassword will then decline.
  if (rc == LDAP_SERVER_DOWN || rc == LDAP_CONNECT_ERROR || rc == LDAP_TIMEOUT) return Fail(rc);
  return S_OK;
}

HRESULT CLdapConnection::Bind(const char* user, const char* password) {
  // An explicit user comes first, then the process's identity if both environment variables are
  // set and not empty, and SASL last.
  if (user && *user) return BindSimple(user, password);
  const char* identity = std::getenv("TROVANEL_LDAP_BIND_DN");
  const char* passwordFile = std::getenv("TROVANEL_LDAP_BIND_PASSWORD_FILE");
  if (identity && *identity && passwordFile && *passwordFile)
    return BindSimple(identity, ReadPasswordFile(passwordFile));
  return BindSasl();
}

HRESULT CLdapConnection::BindSimple(const char* user, const char* password) {
  // A simple bind sends the password as it is, so it is refused before anything leaves on a plain
  // connection.
  if (!m_encrypted) return Fail(LDAP_CONFIDENTIALITY_REQUIRED);
  std::string secret = password ? password : "";
  berval credentials = {static_cast<ber_len_t>(secret.size()), secret.data()};
  int rc = ldap_sasl_bind_s(m_ld, user, LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
  return rc == LDAP_SUCCESS ? S_OK : Fail(rc);
}

HRESULT CLdapConnection::BindSasl() {
  char* mechanism = nullptr;
  ldap_get_option(m_ld, LDAP_OPT_X_SASL_MECH, &mechanism);
  // Without a configured SASL mechanism no bind is sent, and an LDAPv3 session that has not bound
  // is anonymous.
  if (!mechanism) return S_OK;
  std::unique_ptr<char, decltype(&ldap_memfree)> owned(mechanism, ldap_memfree);
  // No DN is passed, because with SASL the identity comes from the mechanism's own credentials.
  int rc = ldap_sasl_interactive_bind_s(m_ld, nullptr, mechanism, nullptr, nullptr, LDAP_SASL_QUIET, SaslDefaults,
                                        nullptr);
  return rc == LDAP_SUCCESS ? S_OK : Fail(rc);
}

HRESULT CLdapConnection::StartSearch(const CString& base, int scope, const CString& filter,
                                     const CStringArray& attributes) {
  if (!m_ld) return E_ADS_BAD_PATHNAME;
  // Owned copies, since the attribute list must be writable char pointers. All names are added
  // before pointers are taken, because growing the vector could move them.
  std::vector<std::string> names;
  for (const CString& attribute : attributes) names.push_back(attribute.str());
  // A "*" covers user attributes only, so memberOf is also named for servers that keep it as an
  // operational attribute.
  if (Asks(attributes, "memberOf")) names.push_back("memberOf");
  std::vector<char*> pointers;
  for (std::string& name : names) pointers.push_back(name.data());
  pointers.push_back(nullptr);
  // NextEntry uses these two flags to supply columns that were asked for but that the server did
  // not send.
  m_wantDN = Asks(attributes, "distinguishedName");
  m_wantName = Asks(attributes, "name");
  // Returns once the request is sent, with the id that NextEntry waits on. A null filter makes
  // libldap use "(objectClass=*)".
  int rc = ldap_search_ext(m_ld, base, scope, filter.IsEmpty() ? nullptr : filter.GetString(), pointers.data(), 0,
                           nullptr, nullptr, nullptr, 0, &m_msgid);
  return rc == LDAP_SUCCESS ? S_OK : Fail(rc);
}

HRESULT CLdapConnection::NextEntry(CString& dn, CArray<ADS_SEARCH_COLUMN>& columns) {
  if (!m_ld || m_msgid < 0) return E_ADS_BAD_PARAMETER;
  for (;;) {
    LDAPMessage* message = nullptr;
    timeval timeout = {kTimeoutSeconds * 4, 0};
    // LDAP_MSG_ONE hands over each message as it arrives and does not gather the whole result
    // first. The time limit therefore applies to each message and not to the search as a whole.
    int type = ldap_result(m_ld, m_msgid, LDAP_MSG_ONE, &timeout, &message);
    // 0 is a timeout and -1 an error. Either one ends the search, and a further call gets
    // E_ADS_BAD_PARAMETER.
    if (type <= 0) {
      if (message) ldap_msgfree(message);
      m_msgid = -1;
      return Fail(type == 0 ? LDAP_TIMEOUT : LDAP_SERVER_DOWN);
    }
    std::unique_ptr<LDAPMessage, decltype(&ldap_msgfree)> owned(message, ldap_msgfree);
    if (type == LDAP_RES_SEARCH_RESULT) {
      int code = LDAP_OTHER;
      // The last argument 0 leaves freeing the message to the owner above; a 1 here would free it
      // twice.
      ldap_parse_result(m_ld, message, &code, nullptr, nullptr, nullptr, nullptr, 0);
      m_msgid = -1;
      return code == LDAP_SUCCESS ? S_ADS_NOMORE_ROWS : Fail(code);
    }
    // Other messages, such as search references, carry no entry and are skipped.
    if (type != LDAP_RES_SEARCH_ENTRY) continue;
    columns.RemoveAll();
    ReadEntry(m_ld, message, dn, columns);
    // Not every directory stores the DN as an attribute, so the column is made from the entry's
    // own DN when it is missing.
    if (m_wantDN && !HasColumn(columns, "distinguishedName"))
      AddTextColumn(columns, "distinguishedName", ADSTYPE_DN_STRING, dn);
    CString parent, firstName;
    int kind = 0;
    // Likewise the name is taken from the DN. If the DN cannot be parsed, the column is left out
    // and the entry is still returned.
    if (m_wantName && !HasColumn(columns, "name") && ParseLDAPPath(dn, parent, firstName, kind))
      AddTextColumn(columns, "name", ADSTYPE_CASE_IGNORE_STRING, firstName);
    return S_OK;
  }
}

void CLdapConnection::CloseSearch() {
  // An id of 0 or more means that the final result has not been read. Abandoning tells the server
  // to stop sending; after a finished search there is nothing to abandon.
  if (m_ld && m_msgid >= 0) ldap_abandon_ext(m_ld, m_msgid, nullptr, nullptr);
  m_msgid = -1;
  m_currentColumns.RemoveAll();
}

HRESULT CLdapConnection::Search(const CString& base, int scope, const CString& filter,
                                const CStringArray& attributes, const EntryHandler& handler) {
  // Runs the whole search before returning. S_OK means "one more entry", so a complete search ends
  // with S_ADS_NOMORE_ROWS, and callers should test with FAILED. The same columns array is
  // refilled for each entry, so a handler must copy or move out what it wants to keep.
  HRESULT hr = StartSearch(base, scope, filter, attributes);
  CString dn;
  CArray<ADS_SEARCH_COLUMN> columns;
  while (hr == S_OK && (hr = NextEntry(dn, columns)) == S_OK) handler(dn, columns);
  return hr;
}

HRESULT CLdapConnection::Add(const CString& rdn, const CArray<ADS_ATTR_INFO>& entries) {
  if (!m_ld) return E_ADS_BAD_PATHNAME;
  ModList mods(entries, true);
  CString type = rdn.SpanExcluding("=");
  // An entry must contain the value that names it. For "CN=Test" the type is "CN" and the value
  // "Test" is added unless the caller supplied CN. The value is unescaped because escapes belong
  // to the DN's text form only.
  if (!mods.Has(type)) mods.Push(type, {UnescapeDNValue(rdn.Mid(type.GetLength() + 1)).str()});
  CString dn = m_dn.IsEmpty() ? rdn : rdn + "," + m_dn;
  int rc = ldap_add_ext_s(m_ld, dn, mods.Get(), nullptr, nullptr);
  return rc == LDAP_SUCCESS ? S_OK : Fail(rc);
}

HRESULT CLdapConnection::Modify(const CString& dn, const CArray<ADS_ATTR_INFO>& entries) {
  if (!m_ld) return E_ADS_BAD_PATHNAME;
  // Each listed attribute is replaced as a whole, so an entry must carry all the values that are
  // to remain. Attributes not listed stay as they are.
  ModList mods(entries, false);
  int rc = ldap_modify_ext_s(m_ld, dn, mods.Get(), nullptr, nullptr);
  return rc == LDAP_SUCCESS ? S_OK : Fail(rc);
}

static HRESULT ChangeValue(LDAP* ld, const CString& dn, const char* attribute, const CString& value, int op) {
  if (!ld) return E_ADS_BAD_PATHNAME;
  // Points straight into the caller's text, which is enough because the call below waits for the
  // answer. The explicit length matters for UTF-16LE passwords, which contain zero bytes.
  berval bv = {static_cast<ber_len_t>(value.GetLength()), const_cast<char*>(value.GetString())};
  berval* values[] = {&bv, nullptr};
  LDAPMod mod = {};
  mod.mod_op = op | LDAP_MOD_BVALUES;
  mod.mod_type = const_cast<char*>(attribute);
  mod.mod_bvalues = values;
  LDAPMod* mods[] = {&mod, nullptr};
  int rc = ldap_modify_ext_s(ld, dn, mods, nullptr, nullptr);
  return rc == LDAP_SUCCESS ? S_OK : HResultFromLdap(rc);
}

// Adds one value beside the existing ones, unlike Modify, so a long member list need not be read
// and sent back.
HRESULT CLdapConnection::AddValue(const CString& dn, const char* attribute, const CString& value) {
  return ChangeValue(m_ld, dn, attribute, value, LDAP_MOD_ADD);
}

HRESULT CLdapConnection::DeleteValue(const CString& dn, const char* attribute, const CString& value) {
  return ChangeValue(m_ld, dn, attribute, value, LDAP_MOD_DELETE);
}

HRESULT CLdapConnection::Delete(const CString& dn) {
  // LDAP deletes leaf entries only; for an object that still has children the server answers with
  // an error.
  if (!m_ld) return E_ADS_BAD_PATHNAME;
  int rc = ldap_delete_ext_s(m_ld, dn, nullptr, nullptr);
  return rc == LDAP_SUCCESS ? S_OK : Fail(rc);
}

HRESULT CLdapConnection::Rename(const CString& dn, const CString& newRdn, const CString& newParent) {
  if (!m_ld) return E_ADS_BAD_PATHNAME;
  // A null parent keeps the object where it is. The 1 removes the old naming value, which would
  // otherwise remain as a second value of the attribute.
  int rc = ldap_rename_s(m_ld, dn, newRdn, newParent.IsEmpty() ? nullptr : newParent.GetString(), 1, nullptr,
                         nullptr);
  return rc == LDAP_SUCCESS ? S_OK : Fail(rc);
}

HRESULT CLdapConnection::SetPassword(const CString& dn, const CString& password) {
  if (!m_ld) return E_ADS_BAD_PATHNAME;
  if (!m_encrypted) return Fail(LDAP_CONFIDENTIALITY_REQUIRED);
  std::string secret = password.str();
  berval user = {static_cast<ber_len_t>(dn.GetLength()), const_cast<char*>(dn.GetString())};
  berval newPassword = {static_cast<ber_len_t>(secret.size()), secret.data()};
  berval generated = {0, nullptr};
  // Tries the standard Password Modify operation first. The null old password makes this a reset,
  // not a change that proves the old one.
  int rc = ldap_passwd_s(m_ld, &user, nullptr, &newPassword, &generated, nullptr, nullptr);
  if (generated.bv_val) ber_memfree(generated.bv_val);
  if (rc == LDAP_SUCCESS) return S_OK;
  // Just these two codes, the answers of a server that does not support or declines the operation,
  // lead to the fallback. For the password "ab" that sends four characters with the quotes, 8
  // bytes in all.
  if (rc != LDAP_PROTOCOL_ERROR && rc != LDAP_UNWILLING_TO_PERFORM) return Fail(rc);
  // Active Directory: the quoted password in UTF-16LE replaces "unicodePwd".
  return ChangeValue(m_ld, dn, "unicodePwd", CString(TextToUtf16LE("\"" + secret + "\"")), LDAP_MOD_REPLACE);
}
