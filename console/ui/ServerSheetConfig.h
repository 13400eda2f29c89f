// What a server property sheet knows of its print service, without any window: the host, the console's
// language, the configuration object of getServerConfig ("ConfigServer") with the module flags read from
// its top level, the ports and printers configuration, and the requests that fetch and send them. The
// pages' logic classes take it (their tests run without a display); the sheet window holds one.
// User-interface thread only.
#pragma once

#include <vector>

#include "commonlibcpp/base/JSon.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CTrovanelSockZ;

struct ServerModules {
  BOOL monitor = FALSE;
  BOOL archive = FALSE;
  BOOL thin = FALSE;
  BOOL s = FALSE;
  BOOL d = FALSE;
  BOOL mobile = FALSE;
};

class CServerSheetConfig {
 public:
  // The host is COMPUTERNAME and the language TrovanelLanguage until they are set.
  CServerSheetConfig();

  // "host[:port]" of the service.
  const CString& GetServerHost() const { return m_host; }
  void SetServerHost(LPCTSTR host) { m_host = host; }
  // TRUE when the host is COMPUTERNAME or "localhost" (case ignored), its port aside, or one of this
  // host's own addresses (an IPv6 one written without a port).
  BOOL IsLocalServer() const;

  // The stored language id (0xFFFF: the user's default); GetLanguage resolves it for the catalogue.
  WORD GetLanguageId() const { return m_languageId; }
  void SetLanguageId(WORD languageId) { m_languageId = languageId; }
  WORD GetLanguage() const;

  // The configuration as getServerConfig gave it; the pages edit their sections inside it.
  CJSon& GetConfig() { return m_config; }
  const CJSon& GetConfig() const { return m_config; }
  // Replaces the configuration (the module flags are read again), for a configuration that did not
  // come from a load; marks it loaded.
  void SetConfig(const CJSon& config);
  // A handle into the configuration's member "PP<pageName>" (created empty when absent): no copy.
  void GetSection(LPCTSTR pageName, CJSon& section);
  // The ports and printers configuration (getPortsPrintersConfig), read with Thin or S installed.
  CJSon& GetPortsPrintersConfig() { return m_portsPrinters; }
  const ServerModules& GetModules() const { return m_modules; }
  // TRUE once a load succeeded (a failed load sends nothing).
  BOOL IsLoaded() const { return m_loaded; }

  // Connects the caller's client to the host (port 4558 when it has none); the failure's text is
  // "Unable to connect to '%s' (%s)".
  BOOL Connect(CTrovanelSockZ& sock, CString& error) const;
  // getServerConfig with its ODBC sources, then getPortsPrintersConfig when Thin or S is installed,
  // on one connection with a 60 s reply time-out. FALSE with the reason when anything failed.
  BOOL Load(CString& error);
  // setServerConfig {"ConfigServer": the whole configuration}; refused without a loaded configuration.
  BOOL Send(CString& error);

  // "Installed modules:" and a line for each installed module, at info level.
  void LogModules() const;

  // The class names of the pages this service gets, in the sheet's order.
  std::vector<CString> GetPageNames() const;

 private:
  void ReadModules();

  CString m_host;
  WORD m_languageId;
  CJSon m_config;
  CJSon m_portsPrinters;
  ServerModules m_modules;
  BOOL m_loaded = FALSE;
};
