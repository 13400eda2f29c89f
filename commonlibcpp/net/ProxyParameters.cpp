#include "commonlibcpp/net/ProxyParameters.h"

#include "platform/Environment.h"

namespace {

CString ComputerName() {
  char buffer[256] = {};
  DWORD length = GetEnvironmentVariable("COMPUTERNAME", buffer, sizeof(buffer));
  // An absent name gives length 0, and one that does not fit gives a length of at least the buffer
  // size; both end as an empty text.
  return length > 0 && length < sizeof(buffer) ? CString(buffer) : CString();
}

}  // namespace

CProxyParameters::CProxyParameters() : m_workstation(ComputerName()) {}

void CProxyParameters::Set(int type, int authentication, LPCTSTR host, LPCTSTR port, LPCTSTR user, LPCTSTR password,
                           LPCTSTR domain, LPCTSTR workstation, USHORT family) {
  m_type = type;
  m_authentication = authentication;
  m_host = host;
  m_port = port;
  m_user = user;
  m_password = password;
  m_domain = domain;
  m_workstation = workstation;
  // An empty workstation falls back to the computer name, which is also what Parse gets by passing
  // an empty one.
  if (m_workstation.IsEmpty()) m_workstation = ComputerName();
  m_family = family;
}

// A type alone is not enough: host and port must both be filled in.
BOOL CProxyParameters::IsEnabled() const { return m_type != PROXY_TYPE_NONE && !m_host.IsEmpty() && !m_port.IsEmpty(); }

CString CProxyParameters::GetTypeName(int type) {
  switch (type) {
    case PROXY_TYPE_NONE: return "none";
    case PROXY_TYPE_HTTP: return "http";
    case PROXY_TYPE_SOCKS4: return "socks4";
    case PROXY_TYPE_SOCKS5: return "socks";
    default: return "undefined";
  }
}

int CProxyParameters::GetTypeFromName(LPCTSTR name) {
  CString text(name);
  if (text.CompareNoCase("http") == 0) return PROXY_TYPE_HTTP;
  if (text.CompareNoCase("socks4") == 0) return PROXY_TYPE_SOCKS4;
  if (text.CompareNoCase("socks") == 0 || text.CompareNoCase("socks5") == 0) return PROXY_TYPE_SOCKS5;
  // An unknown name is reported as no proxy type; Parse relies on this to keep its default.
  return PROXY_TYPE_NONE;
}

CString CProxyParameters::GetAuthenticationName(int authentication) {
  switch (authentication) {
    case PROXY_AUTH_BASIC: return "basic";
    case PROXY_AUTH_NTLM2: return "ntlm2";
    case PROXY_AUTH_UNKNOWN: return "Unknown";
    default: {
      CString text;
      text.Format("[Unknown HTTP connect type:%d]", authentication);
      return text;
    }
  }
}

int CProxyParameters::GetAuthenticationFromName(LPCTSTR name) {
  CString text(name);
  if (text.CompareNoCase("basic") == 0) return PROXY_AUTH_BASIC;
  if (text.CompareNoCase("ntlm2") == 0) return PROXY_AUTH_NTLM2;
  return PROXY_AUTH_UNKNOWN;
}

CString CProxyParameters::GetTypeText() const {
  // Only HTTP has an authentication suffix, as in http#ntlm2.
  if (m_type != PROXY_TYPE_HTTP) return GetTypeName(m_type);
  return GetTypeName(m_type) + "#" + GetAuthenticationName(m_authentication);
}

// With maskPassword FALSE the result holds the password in clear. Settings that are not enabled
// give an empty text.
CString CProxyParameters::GetURL(BOOL maskPassword) const {
  if (!IsEnabled()) return CString();
  CString url;
  if (m_type == PROXY_TYPE_HTTP) url = "http://";
  if (m_type == PROXY_TYPE_SOCKS5) url = "socks://";
  if (m_type == PROXY_TYPE_SOCKS4) url = "socks4://";
  if (!m_user.IsEmpty()) {
    if (!m_domain.IsEmpty()) url += m_domain + "\\";
    url += m_user;
    if (!m_password.IsEmpty()) url += CString(":") + (maskPassword ? CString("*******") : m_password);
    url += "@";
  }
  url.AppendFormat("%s:%s", m_host.GetString(), m_port.GetString());
  // Basic is what Parse assumes without a suffix, so it is left out.
  if (m_authentication != PROXY_AUTH_BASIC && m_authentication != PROXY_AUTH_UNKNOWN) {
    url += "#" + GetAuthenticationName(m_authentication);
  }
  return url;
}

BOOL CProxyParameters::Parse(LPCTSTR text) {
  // Clears everything first, so nothing from an earlier text survives. An empty text leaves the
  // type at none and still counts as success.
  Set(PROXY_TYPE_NONE, PROXY_AUTH_BASIC, "", "", "", "", "", "", 2);
  CString rest(text);
  if (rest.IsEmpty()) return TRUE;
  m_type = PROXY_TYPE_HTTP;
  m_port = "8080";
  int scheme = rest.Find("://");
  if (scheme >= 0) {
    int type = GetTypeFromName(rest.Left(scheme));
    // An unknown scheme is cut off all the same and the type stays HTTP.
    if (type != PROXY_TYPE_NONE) m_type = type;
    rest = rest.Mid(scheme + 3);
  }
  // The last @ separates the user part, so a password may contain one.
  int at = rest.ReverseFind('@');
  if (at >= 0) {
    ParseUserPart(rest.Left(at));
    rest = rest.Mid(at + 1);
  }
  ParseAddressPart(rest);
  return TRUE;
}

void CProxyParameters::ParseUserPart(const CString& part) {
  // The first colon ends the user name, and it is cut before the backslash is looked for, so a
  // password may contain both. CORP\anna:a:b gives domain CORP, user anna and password a:b.
  int colon = part.Find(':');
  CString user = colon >= 0 ? part.Left(colon) : part;
  if (colon >= 0) m_password = part.Mid(colon + 1);
  int backslash = user.Find('\\');
  if (backslash >= 0) {
    m_domain = user.Left(backslash);
    user = user.Mid(backslash + 1);
  }
  m_user = user;
}

void CProxyParameters::ParseAddressPart(CString part) {
  // The suffix goes first, or it would end up in the port: proxy:3128#ntlm2 gives host proxy, port
  // 3128 and ntlm2.
  int hash = part.ReverseFind('#');
  if (hash >= 0) {
    m_authentication = GetAuthenticationFromName(part.Mid(hash + 1));
    part = part.Left(hash);
  }
  int colon = part.ReverseFind(':');
  // Without a colon the port keeps the 8080 set by Parse. A colon with nothing behind it empties
  // the port, and the settings then count as not enabled.
  if (colon < 0) {
    m_host = part;
    return;
  }
  m_host = part.Left(colon);
  m_port = part.Mid(colon + 1);
}

CString CProxyParameters::Describe() const {
  CString text;
  // The mask is a fixed text, so it shows neither the password's length nor whether there is one.
  text.Format(
      "ProxyHost:Port:'%s:%s', ProxyType:'%s', HttpAuth:'%s', ProxyUser:'%s', ProxyPassword:'%s', "
      "UserDomain:'%s'",
      m_host.GetString(), m_port.GetString(), GetTypeText().GetString(),
      GetAuthenticationName(m_authentication).GetString(), m_user.GetString(), "********", m_domain.GetString());
  return text;
}
