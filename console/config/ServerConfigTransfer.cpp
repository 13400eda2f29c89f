/*
 * Moves a configuration between a print service and an export file over one socket session. Export
 * connects, reads, closes the connection and only then builds and writes the file. Import loads
 * and checks the file before it connects, then sends the settings, then creates the printers one
 * at a time. A failure part-way does not undo earlier steps: if the third printer fails, the
 * settings and the first two printers stay on the service.
 */
#include "console/config/ServerConfigTransfer.h"

#include "commonlibcpp/base/ErrorText.h"
#include "console/config/ConsoleMessages.h"
#include "console/config/ServerConfigFile.h"
#include "productcommon/common/TrovanelSockZ.h"

namespace {

constexpr DWORD kReplyTimeoutSeconds = 200;

// The service's configuration, with its ports and printers when they travel.
BOOL ReadServerConfig(CTrovanelSockZ& sock, BOOL excludePrinters, int printersCount, CJSon& config) {
  if (!sock.GetServerConfig(FALSE, config)) return FALSE;
  // The base configuration has to be read first, because its two module flags decide whether the
  // second request is made. Without that request the file has no "portsPrinters" member, and
  // importing it applies settings only.
  if (excludePrinters || !(config.GetBool("TrovanelThinInstalled") || config.GetBool("TrovanelSInstalled"))) {
    return TRUE;
  }
  CJSon portsPrinters;
  if (!sock.GetPortsPrintersConfig(FALSE, TRUE, printersCount, portsPrinters)) return FALSE;
  config.AddJSon("portsPrinters", portsPrinters);
  return TRUE;
}

// The last port object whose "name" is the port name (compared exactly).
BOOL FindPort(const CJSon& ports, const CString& portName, CPortConfig& port) {
  BOOL found = FALSE;
  for (int i = 0; i < ports.GetCount(); ++i) {
    CJSon item;
    item.ReferTo(ports, i);
    if (item.GetString("name") != portName) continue;
    // The loop goes on after a match, so a later port of the same name fills the object again:
    // with names A, B, A the port at index 2 is read last.
    port.FromJson(item);
    found = TRUE;
  }
  return found;
}

// One printer of the file on a new port of its own. FALSE with resultText set for a port that is not in
// the file, or with the failed request's error text.
BOOL ImportPrinter(CLogger* logger, CTrovanelSockZ& sock, const CJSon& printer, const CJSon& ports,
                   CString& resultText, CString& requestError) {
  CString name = printer.GetString("name"), portName = printer.GetString("portName");
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Processing printer '%s'...", name.GetString());
  CPortConfig port;
  // The lookup comes before any request, so a printer whose port is not in the file leaves nothing
  // behind on the service.
  if (!FindPort(ports, portName, port)) {
    // This message is complete as it stands. Putting it in resultText instead of requestError
    // tells ImportPrinters not to replace it with the catalogue's import error.
    resultText.Format("Unable to retrieve associated port '%s' for printer '%s'", portName.GetString(),
                      name.GetString());
    return FALSE;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Requesting port creation (type:%s) for printer '%s'...",
                 port.GetPortTypeStr().GetString(), name.GetString());
  CString newPort;
  // The name of the new port comes back in newPort and is used from here on; the port name in the
  // file only serves to find the saved configuration.
  if (!sock.AddPort(newPort, nullptr, nullptr)) {
    requestError = sock.GetLastError();
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "Unable to create port for '%s' (%s)", name.GetString(),
                   sock.GetLastError().GetString());
    return FALSE;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Port '%s' created for printer '%s', setting configuration...",
                 newPort.GetString(), name.GetString());
  // The port receives its saved configuration before the printer exists, so the printer is not
  // created on a port that is still unconfigured.
  if (!sock.SetPortConfig(newPort, port)) {
    requestError = sock.GetLastError();
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "Unable to update port configuration for '%s' (%s)", newPort.GetString(),
                   sock.GetLastError().GetString());
    return FALSE;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Creating printer '%s' on port '%s'...", name.GetString(), newPort.GetString());
  CPrinterConfig config;
  config.Set(printer.GetString("PrinterName"), printer.GetString("Comment"), printer.GetString("Location"),
             printer.GetString("DriverName"), nullptr, printer.GetString("PortName"),
             static_cast<DWORD>(printer.GetInt("Jobs")), static_cast<DWORD>(printer.GetInt("Status")),
             printer.GetInt("PortType"), printer.GetString("LocalPrinterName"), printer.GetBool("IsDirectPrinting"),
             printer.GetBool("IsDirectNetUSB"), printer.GetString("RemoteHost"));
  // Set was given the port name from the file, which belongs to the exporting computer. It has to
  // be replaced by the port just created, or the printer would be sent with the wrong port.
  config.SetPortName(newPort);
  if (!sock.AddPrinter(name, config)) {
    // The error text is saved before DeletePort runs, because that further request on the same
    // socket could replace the last error.
    requestError = sock.GetLastError();
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "Unable to add printer '%s' (%s)", name.GetString(),
                   requestError.GetString());
    sock.DeletePort(newPort);  // its own result does not matter: the printer's failure is reported
    return FALSE;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Printer '%s' created with port '%s'.", name.GetString(), newPort.GetString());
  return TRUE;
}

BOOL ImportPrinters(CLogger* logger, WORD language, CTrovanelSockZ& sock, const CJSon& serverConfig,
                    CString& resultText) {
  CJSon portsPrinters, printers, ports;
  portsPrinters.ReferTo(serverConfig, "portsPrinters");
  printers.ReferTo(portsPrinters, "printers");
  ports.ReferTo(portsPrinters, "ports");
  // A missing or malformed "printers" member counts as zero printers, so the loop is skipped and
  // the import still succeeds.
  int count = printers.IsArray() ? printers.GetCount() : 0;
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "%u printer(s) to be imported...", static_cast<unsigned>(count));
  for (int i = 0; i < count; ++i) {
    CJSon printer;
    printer.ReferTo(printers, i);
    CString requestError;
    // Cleared for each printer, because an empty resultText after a failure is the sign that a
    // request failed and that requestError holds the reason.
    resultText.Empty();
    if (ImportPrinter(logger, sock, printer, ports, resultText, requestError)) continue;
    if (resultText.IsEmpty()) {
      resultText = CConsoleMessages::Format(language, CONSOLE_MSG_IMPORT_ERRORS, requestError.GetString());
    }
    // The first printer that fails ends the import; the ones after it are not tried.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL ExportServerConfig(CLogger* logger, WORD language, LPCTSTR server, LPCTSTR file, BOOL excludePrinters,
                        int printersCount, CString& resultText) {
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Exporting server's configuration for '%s' to '%s'...", server, file);
  CTrovanelSockZ sock;
  sock.SetTimeout(kReplyTimeoutSeconds);
  if (!sock.Connect(server)) {
    resultText = CConsoleMessages::Format(language, CONSOLE_MSG_CONNECT_FAILED, server,
                                          sock.GetSocketErrorText().GetString());
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "%s", resultText.GetString());
    return FALSE;
  }
  CJSon serverConfig;
  if (!ReadServerConfig(sock, excludePrinters, printersCount, serverConfig)) {
    resultText = CConsoleMessages::Format(language, CONSOLE_MSG_EXPORT_FAILED, file, sock.GetLastError().GetString());
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "%s", resultText.GetString());
    return FALSE;
  }
  sock.Close();
  CJSon exported;
  CServerConfigFile::Build(serverConfig, exported);
  // Build has already masked the secrets in its copy, so the object is written as it is.
  if (!CServerConfigFile::Save(exported, file)) {
    resultText = CConsoleMessages::Format(language, CONSOLE_MSG_EXPORT_FAILED, file, GetLastErrorText());
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "%s", resultText.GetString());
    return FALSE;
  }
  resultText = CConsoleMessages::Format(language, CONSOLE_MSG_EXPORTED, file);
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "%s", resultText.GetString());
  return TRUE;
}

BOOL ImportServerConfig(CLogger* logger, WORD language, LPCTSTR server, LPCTSTR file, BOOL excludePrinters,
                        CString& resultText) {
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Importing server's configuration to '%s' from '%s'...", server, file);
  CJSon content;
  if (!CServerConfigFile::Load(file, content)) {
    resultText = CConsoleMessages::Format(language, CONSOLE_MSG_PARSE_FAILED, file, GetLastErrorText());
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "%s", resultText.GetString());
    return FALSE;
  }
  CJSon serverConfig, version;
  serverConfig.ReferTo(content, "serverConfig");
  version.ReferTo(serverConfig, "serverVersion");
  // The service version is only shown in the log. It is not compared with anything, so a file
  // without it is still imported and logged with the catalogue's "not available" text.
  CString versionText = version.GetString("version");
  if (versionText.IsEmpty()) versionText = CConsoleMessages::GetConsoleMessageText(0xFFFF, 0, CONSOLE_MSG_NOT_AVAILABLE);
  // Origin, date and format number are read before the check because the refusal message quotes
  // them.
  CString exportFrom = content.GetString("exportFrom"), exportDate = content.GetString("exportDate");
  int exportVersion = content.GetInt("exportVersion");
  // The format number must match exactly: a file with "exportVersion" 2 is refused here even when
  // its other members are present, and no connection has been opened yet.
  if (!CServerConfigFile::Check(content)) {
    resultText = CConsoleMessages::Format(language, CONSOLE_MSG_BAD_FORMAT, file, exportDate.GetString(),
                                          exportFrom.GetString(), static_cast<unsigned>(exportVersion));
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "%s", resultText.GetString());
    return FALSE;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "File exported at %s from %s[%s] (format:%u)", exportDate.GetString(),
                 exportFrom.GetString(), versionText.GetString(), static_cast<unsigned>(exportVersion));
  CTrovanelSockZ sock;
  sock.SetTimeout(kReplyTimeoutSeconds);
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Trying to connect to '%s'...", server);
  if (!sock.Connect(server)) {
    resultText = CConsoleMessages::Format(language, CONSOLE_MSG_CONNECT_FAILED, server, sock.GetLastError().GetString());
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "%s", resultText.GetString());
    return FALSE;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Importing config...");
  // The object is handed over whole, so a "portsPrinters" member in the file is passed along even
  // with excludePrinters set. That flag only decides whether the printer requests below follow.
  if (!sock.SetServerConfig(serverConfig)) {
    resultText = CConsoleMessages::Format(language, CONSOLE_MSG_SET_FAILED, server, sock.GetLastError().GetString());
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "%s", resultText.GetString());
    return FALSE;
  }
  // ImportPrinters has already written its message to resultText, so a failure is only logged
  // here. After a success the final text below fills it.
  if (!excludePrinters && !ImportPrinters(logger, language, sock, serverConfig, resultText)) {
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "%s", resultText.GetString());
    return FALSE;
  }
  resultText = CConsoleMessages::Format(language, CONSOLE_MSG_IMPORTED, file, server);
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "%s", resultText.GetString());
  return TRUE;
}
