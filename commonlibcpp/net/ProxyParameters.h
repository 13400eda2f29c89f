// CProxyParameters: an outgoing proxy (type, host, port, credentials, HTTP authentication) with its
// one-line settings text form. A plain value; the password never appears in Describe or a masked URL.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define PROXY_TYPE_NONE 0
#define PROXY_TYPE_HTTP 1
#define PROXY_TYPE_SOCKS4 4
#define PROXY_TYPE_SOCKS5 5

#define PROXY_AUTH_BASIC 0
#define PROXY_AUTH_NTLM2 12
#define PROXY_AUTH_UNKNOWN 999

class CProxyParameters {
 public:
  CProxyParameters();

  // An empty workstation becomes the value of COMPUTERNAME.
  void Set(int type, int authentication, LPCTSTR host, LPCTSTR port, LPCTSTR user, LPCTSTR password, LPCTSTR domain,
           LPCTSTR workstation, USHORT family = 2);
  BOOL IsEnabled() const;
  // The settings text; "" when not enabled.
  CString GetURL(BOOL maskPassword) const;
  // The reverse of GetURL; an empty text leaves the parameters disabled. Always TRUE.
  BOOL Parse(LPCTSTR text);
  CString Describe() const;
  // The type name, with "#" and the authentication name for an HTTP proxy.
  CString GetTypeText() const;

  static CString GetTypeName(int type);
  static int GetTypeFromName(LPCTSTR name);
  static CString GetAuthenticationName(int authentication);
  static int GetAuthenticationFromName(LPCTSTR name);

  int GetType() const { return m_type; }
  int GetAuthentication() const { return m_authentication; }
  const CString& GetHost() const { return m_host; }
  const CString& GetPort() const { return m_port; }
  const CString& GetUser() const { return m_user; }
  const CString& GetPassword() const { return m_password; }
  const CString& GetDomain() const { return m_domain; }
  const CString& GetWorkstation() const { return m_workstation; }
  USHORT GetFamily() const { return m_family; }

 private:
  void ParseUserPart(const CString& part);
  void ParseAddressPart(CString part);

  CString m_host;
  CString m_port;
  CString m_user;
  CString m_password;
  USHORT m_family = 2;
  CString m_domain;
  CString m_workstation;
  int m_type = PROXY_TYPE_HTTP;
  int m_authentication = PROXY_AUTH_BASIC;
};
