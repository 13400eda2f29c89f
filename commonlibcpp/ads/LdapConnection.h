// The thin layer over libldap that every directory operation binds through: one connection to the
// server of one "LDAP://[server/]DN" path, opened, used and closed within one call. It stands for the
// other platform's bound directory objects; its log lines go to the category of the interface the
// caller names.
//
// Security: StartTLS is asked for on every connection (the server's certificate and host name are
// checked, whatever ldap.conf says); a bind with a password, and every password change, is refused
// on a connection without TLS. Passwords are never logged.
//
// Binding: the caller's DN and password, else the process's bind identity (TROVANEL_LDAP_BIND_DN with
// the password in the file TROVANEL_LDAP_BIND_PASSWORD_FILE), else the SASL mechanism of ldap.conf
// (SASL_MECH, GSSAPI for the logged-on user's Kerberos ticket), else anonymous.
#pragma once

#include <functional>

#include "commonlibcpp/ads/ADsLog.h"
#include "commonlibcpp/ads/ADsTypes.h"
#include "platform/Array.h"
#include "platform/String.h"

typedef struct ldap LDAP;

class CLdapConnection {
 public:
  // One entry of a search: its DN and its columns.
  typedef std::function<void(const CString& dn, CArray<ADS_SEARCH_COLUMN>& columns)> EntryHandler;

  explicit CLdapConnection(ADsLogCategory category) : m_category(category) {}
  ~CLdapConnection();
  CLdapConnection(const CLdapConnection&) = delete;
  CLdapConnection& operator=(const CLdapConnection&) = delete;

  // Connects to the path's server and binds; with checkObject, also reads the path's object, so a
  // path that names nothing fails here. The log line is "Opening path [[%s]]..." or "Getting path
  // [[%s]]..." as the caller gives it.
  HRESULT Open(const CString& path, const char* logFormat, BOOL checkObject = TRUE, const char* user = nullptr,
               const char* password = nullptr);
  // The DN of the opened path ("" for the RootDSE).
  const CString& GetDN() const { return m_dn; }
  BOOL IsEncrypted() const { return m_encrypted; }

  // Sends a search; its entries come one by one from NextEntry. "*" also asks for "memberOf", which
  // directories that keep it operational leave out; "distinguishedName" and "name" are filled from
  // the entry's DN when the server does not send them.
  HRESULT StartSearch(const CString& base, int scope, const CString& filter, const CStringArray& attributes);
  // S_OK with the next entry, S_ADS_NOMORE_ROWS after the last one, or the search's failure.
  HRESULT NextEntry(CString& dn, CArray<ADS_SEARCH_COLUMN>& columns);
  // Moves to the next entry of the running search and keeps it as the current row: S_OK, or
  // S_ADS_NOMORE_ROWS after the last, or the failure.
  HRESULT NextRow() { return NextEntry(m_currentDN, m_currentColumns); }
  const CArray<ADS_SEARCH_COLUMN>& CurrentColumns() const { return m_currentColumns; }
  // Drops what is left of the running search.
  void CloseSearch();
  // Every entry of a search to the handler; S_ADS_NOMORE_ROWS when all came.
  HRESULT Search(const CString& base, int scope, const CString& filter, const CStringArray& attributes,
                 const EntryHandler& handler);
  // Creates the child "rdn" of the opened object; the RDN's own value is added when missing.
  HRESULT Add(const CString& rdn, const CArray<ADS_ATTR_INFO>& entries);
  HRESULT Modify(const CString& dn, const CArray<ADS_ATTR_INFO>& entries);
  HRESULT AddValue(const CString& dn, const char* attribute, const CString& value);
  HRESULT DeleteValue(const CString& dn, const char* attribute, const CString& value);
  HRESULT Delete(const CString& dn);
  HRESULT Rename(const CString& dn, const CString& newRdn, const CString& newParent);
  // Over TLS only: the password-modify extended operation, or the "unicodePwd" form where the
  // server does not know it.
  HRESULT SetPassword(const CString& dn, const CString& password);

 private:
  HRESULT Connect(const CString& server);
  HRESULT ConnectReadingAhead();
  HRESULT StartTls();
  HRESULT Bind(const char* user, const char* password);
  HRESULT BindSimple(const char* user, const char* password);
  HRESULT BindSasl();
  HRESULT Fail(int ldapCode);
  void Close();

  ADsLogCategory m_category;
  LDAP* m_ld = nullptr;
  CString m_dn;
  BOOL m_encrypted = FALSE;
  int m_msgid = -1;
  CString m_currentDN;
  CArray<ADS_SEARCH_COLUMN> m_currentColumns;
  bool m_wantDN = false;
  bool m_wantName = false;
};
