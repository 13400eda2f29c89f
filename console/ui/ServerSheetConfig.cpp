/*
 * Keeps one print service's configuration in memory between a fetch and a send, and derives from
 * it which pages the sheet shows. Load fills m_config, then the module flags, and these decide
 * whether the ports and printers are fetched as well. Pages edit m_config in place through
 * GetSection, and Send writes the whole object back. m_loaded links the two ends: Send refuses
 * until Load or SetConfig has set it.
 */
#include "console/ui/ServerSheetConfig.h"

#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/SockAddress.h"
#include "console/config/ConsoleMessages.h"
#include "platform/Locale.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/Settings.h"

namespace {

constexpr DWORD kReplyTimeout = 60;
constexpr WORD kUserDefaultLanguage = 0xFFFF;
constexpr int kMsgSetFailed = 385;

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelAdm.Main");
  return s_log;
}

}  // namespace

CServerSheetConfig::CServerSheetConfig()
    : m_host(GetEnvVar("COMPUTERNAME")), m_languageId(RegGetHKLMTrovanelLanguage()) {
  m_config.CreateObject();
  m_portsPrinters.CreateObject();
}

BOOL CServerSheetConfig::IsLocalServer() const {
  CString host, port;
  CTrovanelCommon::SplitHostPort(m_host, SOCKZ_DEFAULT_PORT, host, port);
  CString computer = GetEnvVar("COMPUTERNAME");
  // The address test runs on the split host and again on the whole text, because an IPv6 address
  // contains colons itself and may not survive the split at a port.
  return (!computer.IsEmpty() && host.CompareNoCase(computer) == 0) || host.CompareNoCase("localhost") == 0 ||
         IsOwnAddress(host) || IsOwnAddress(m_host);
}

WORD CServerSheetConfig::GetLanguage() const {
  // The mask keeps the primary language and drops the country part of the Windows id: 0x040C
  // (French, France) becomes 0x0C.
  return m_languageId == kUserDefaultLanguage ? static_cast<WORD>(GetSystemDefaultLangID() & 0x3FF) : m_languageId;
}

void CServerSheetConfig::SetConfig(const CJSon& config) {
  m_config.CopyFrom(config);
  ReadModules();
  m_loaded = TRUE;
}

void CServerSheetConfig::GetSection(LPCTSTR pageName, CJSon& section) {
  CString key = CString("PP") + pageName;
  if (!m_config.IsObject(key)) {
    CJSon empty;
    empty.CreateObject();
    m_config.SetJSon(key, empty);
    // AddJSon runs only if SetJSon did not create the missing member, so the key is not added
    // twice.
    if (!m_config.IsObject(key)) m_config.AddJSon(key, empty);
  }
  // The section refers into m_config, so a page's edits are part of what Send transmits without
  // being copied back.
  section.ReferTo(m_config, key);
}

void CServerSheetConfig::ReadModules() {
  m_modules.monitor = m_config.GetBool("TrovanelMonitorInstalled");
  m_modules.archive = m_config.GetBool("TrovanelArchiveInstalled");
  m_modules.thin = m_config.GetBool("TrovanelThinInstalled");
  m_modules.s = m_config.GetBool("TrovanelSInstalled");
  m_modules.d = m_config.GetBool("TrovanelDInstalled");
  m_modules.mobile = m_config.GetBool("TrovanelMobileInstalled");
}

BOOL CServerSheetConfig::Connect(CTrovanelSockZ& sock, CString& error) const {
  if (sock.Connect(m_host)) {
    Log()->Info("Connection to '%s' ok!", m_host.GetString());
    return TRUE;
  }
  error.Format("Unable to connect to '%s' (%s)", m_host.GetString(), sock.GetLastError().GetString());
  return FALSE;
}

BOOL CServerSheetConfig::Load(CString& error) {
  // Cleared before connecting, so that a failure at any later step leaves the object unloaded and
  // Send blocked.
  m_loaded = FALSE;
  m_modules = ServerModules();
  CTrovanelSockZ sock;
  sock.SetTimeout(kReplyTimeout);
  if (!Connect(sock, error)) return FALSE;
  CJSon config;
  BOOL loaded = sock.GetServerConfig(TRUE, config) && config.IsObject();
  if (loaded) {
    m_config.CopyFrom(config);
    ReadModules();
    if (m_modules.thin || m_modules.s) loaded = sock.GetPortsPrintersConfig(FALSE, FALSE, -1, m_portsPrinters);
  }
  // The reason is read from the client before the connection is closed.
  if (!loaded) error = sock.GetLastError();
  sock.Close();
  m_loaded = loaded;
  return loaded;
}

BOOL CServerSheetConfig::Send(CString& error) {
  // Stops a configuration that was not read from replacing the one on the server.
  if (!m_loaded) {
    error = "The server's configuration was not read: nothing is sent";
    return FALSE;
  }
  CTrovanelSockZ sock;
  sock.SetTimeout(kReplyTimeout);
  if (!Connect(sock, error)) return FALSE;
  BOOL sent = sock.SetServerConfig(m_config);
  if (!sent) {
    error = CConsoleMessages::Format(GetLanguage(), kMsgSetFailed, m_host.GetString(), sock.GetLastError().GetString());
  }
  sock.Close();
  return sent;
}

void CServerSheetConfig::LogModules() const {
  CLogger* log = Log();
  log->Info("Installed modules:");
  if (m_modules.archive) log->Info("  - Archive module installed");
  if (m_modules.thin) log->Info("  - Thin module installed");
  if (m_modules.s) log->Info("  - Print Server installed");
  if (m_modules.d) log->Info("  - TrovanelD module installed");
  if (m_modules.mobile) log->Info("  - TrovanelMobile module installed");
}

std::vector<CString> CServerSheetConfig::GetPageNames() const {
  // The order of the calls is the order of the pages. With the archive module alone the list is
  // CPPArchiveServer, CPPTrovanelSvcConfig, CPPOtherParameters and CPPAbout; the last two do not
  // depend on a module.
  const ServerModules& m = m_modules;
  BOOL local = IsLocalServer();
  std::vector<CString> pages;
  auto addIf = [&pages](BOOL wanted, LPCTSTR name) {
    if (wanted) pages.emplace_back(name);
  };
  addIf(m.archive, "CPPArchiveServer");
  addIf(m.thin || m.s, "CPPMonitor");
  addIf(m.thin || m.s, "CPPPortsPrinters");
  addIf((m.thin || m.s) && local, "CPPUsersPrintersRights");
  addIf(m.thin || m.s || m.d || m.archive, "CPPTrovanelSvcConfig");
  addIf(m.thin, "CPPArchiveClient");
  addIf(m.thin, "CPPGlobalOptions");
  addIf(m.thin, "CPPGlobalOptions2");
  addIf(m.thin && local, "CPPClientAdm");
  addIf(m.thin, "CPPUsrTrovanelSServers");
  addIf(m.thin || m.s, "CPPAlertConfig");
  addIf(m.mobile, "CPPTrovanelMobileConfig");
  pages.emplace_back("CPPOtherParameters");
  pages.emplace_back("CPPAbout");
  return pages;
}
