/*
 * Turns typed calls into requests to the server and fills the product's records from the replies.
 * Older-style requests write into a CSockZReply buffer whose text is then parsed as a printers
 * list, a file name or a JSON array. The administration calls build a JSON command, pass it
 * through JsonRequest and read fields from the reply object. A connection must be open before any
 * request, and connecting through this class first applies the configured compression level.
 * Output records are generally filled only once the request has succeeded, and failures are
 * reported through the return value.
 */
#include "productcommon/common/TrovanelSockZ.h"

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/net/SockZReply.h"
#include "commonlibcpp/net/SockZRequestLog.h"
#include "platform/FileSystem.h"
#include "platform/SystemTime.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

// The setting is read again at each connection, so a changed level applies from the next Connect.
// The base class name is needed in the call: without it the method would call itself for ever.
BOOL CTrovanelSockZ::Connect(const CSockAddress& address, const CSockPort& port) {
  SetCompressionLevel(RegGetHKLMTrovanelCompressionLevel());
  return CSockZ::Connect(address, port);
}

// Goes through the overload above rather than straight to the base class, so the compression level
// is applied here too.
BOOL CTrovanelSockZ::Connect(LPCTSTR hostPort) {
  CString host, port;
  CTrovanelCommon::SplitHostPort(hostPort, SOCKZ_DEFAULT_PORT, host, port);
  return Connect(CSockAddress(host, nullptr), CSockPort(port, "tcp"));
}

// The request writes into the buffer that reply lends it, and the text is parsed afterwards. On
// failure the method returns before parsing, so printers is left as the caller passed it.
BOOL CTrovanelSockZ::GetPrintersList(CPrinterArray& printers) {
  RLOG(PRIORITY_INFO, "Getting printers list...");
  CSockZReply reply;
  if (!RequestPrintersList(reply.Data(), reply.Size())) return LogFailure("GetPrintersList: error (%s).");
  CString text = reply.Text();
  RLOG(PRIORITY_INFO, "Get printers list ok!");
  RLOG(PRIORITY_DEBUG, "PrintersList:'%s'", text.GetString());
  CPrinterConfig::ParsePrintersList(printers, text);
  return TRUE;
}

// Follows the same path as GetPrintersList, with the user, the client and the two filters handed
// to the request unchanged. As there, printers is not touched when the request fails.
BOOL CTrovanelSockZ::GetUserPrintersList(LPCTSTR user, LPCTSTR domain, CPrinterArray& printers, UINT printersOnly,
                                         LPCTSTR clientAddress, LPCTSTR workstation, UINT enumFlags) {
  RLOG(PRIORITY_INFO,
       "Getting user's printers list for '%s\\%s' [ClientIPAddress:%s/Workstation:%s] (TPrintersOnly:%d, "
       "EnumPrinterFlags:%08Xh)...",
       domain, user, clientAddress, workstation, printersOnly, enumFlags);
  CSockZReply reply;
  if (!RequestUserPrintersList(user, domain, printersOnly, clientAddress, workstation, enumFlags, reply.Data(),
                               reply.Size())) {
    return LogFailure("GetUserPrintersList: error (%s).");
  }
  CString text = reply.Text();
  RLOG(PRIORITY_INFO, "Get user's printers list done, parsing...");
  RLOG(PRIORITY_DEBUG, "UserPrintersList:'%s'", text.GetString());
  CPrinterConfig::ParsePrintersList(printers, text);
  return TRUE;
}

// Archives a local file in three steps that depend on each other: the server names the target, the
// file is uploaded under that name, then the record is sent to be saved. The caller fills the
// other fields of record beforehand, as only the archive name, size and time are set here. After a
// failure in the last step those fields already hold their new values.
BOOL CTrovanelSockZ::GetArchiveFileName(LPCTSTR userName, LPCTSTR localFile, CArchiveFileInfos& record) {
  RLOG(PRIORITY_INFO, "Getting archived file name...");
  CSockZReply reply;
  if (!RequestArchiveFileName(userName, reply.Data(), reply.Size())) return Rewrite("GetArchiveFileName: error (%s).");
  CString remote = reply.Text();
  RLOG(PRIORITY_INFO, "Get archive file name:%s", remote.GetString());
  DWORD bytes = 0;
  // The upload comes before the record is saved, so no record is sent for a file that failed to
  // transfer. The byte count it reports becomes the record's file size.
  if (!PutFile(localFile, remote, &bytes, nullptr)) return Rewrite("PutFile: error (%s).");
  record.ArchiveFileName = RemoteFileName(remote);
  record.FileSize = bytes;
  SYSTEMTIME now;
  // Local time of this machine, taken after the upload, so a long transfer shows up as a later
  // archive time.
  GetLocalTime(&now);
  record.Year = now.wYear;
  record.Month = now.wMonth;
  record.Day = now.wDay;
  record.Hour = now.wHour;
  record.Minute = now.wMinute;
  record.Second = now.wSecond;
  if (!RequestSaveArchiveInfos(record.ToText(), reply.Data(), reply.Size())) {
    return Rewrite("SaveArchiveFileName: error (%s).");
  }
  return TRUE;
}

// Records are appended to files without clearing it first, so a caller that reuses an array keeps
// its earlier entries.
BOOL CTrovanelSockZ::GetUserArchivedFilesFromSid(LPCTSTR sid, CArchiveFileInfosArray& files) {
  RLOG(PRIORITY_INFO, "Getting user's archived files from SID {%s}...", sid);
  CSockZReply reply;
  if (!RequestArchivedFiles(sid, reply.Data(), reply.Size()))
    return Rewrite("GetUserArchivedFilesFromSid: error (%s).");
  CJSon list(reply.Text());
  // The array test is part of the loop condition, so a reply that is not a JSON array adds nothing
  // and the method still returns TRUE.
  for (int i = 0; list.IsArray() && i < list.GetCount(); ++i) {
    CJSon item;
    item.ReferTo(list, i);
    CArchiveFileInfos record;
    // Some keys differ from the members they fill: "oid" goes to DocumentId, and "archiveFileSize"
    // below goes to FileSize.
    record.DocumentId = static_cast<DWORD>(item.GetInt("oid"));
    record.SID = item.GetString("SID");
    record.OwnerName = item.GetString("ownerName");
    record.ServerName = item.GetString("serverName");
    record.PrinterName = item.GetString("printerName");
    record.DocumentName = item.GetString("documentName");
    record.OriginalFileName = item.GetString("originalFileName");
    record.ArchiveFileName = item.GetString("archiveFileName");
    record.FileSize = static_cast<DWORD>(item.GetInt("archiveFileSize"));
    record.Year = static_cast<WORD>(item.GetInt("year"));
    record.Month = static_cast<WORD>(item.GetInt("month"));
    record.Day = static_cast<WORD>(item.GetInt("day"));
    record.Hour = static_cast<WORD>(item.GetInt("hour"));
    record.Minute = static_cast<WORD>(item.GetInt("minute"));
    record.Second = static_cast<WORD>(item.GetInt("second"));
    record.PageCount = static_cast<DWORD>(item.GetInt("pageCount"));
    // Not read from the reply: every listed record starts with 0 here.
    record.NotifyUser = 0;
    files.Add(record);
  }
  return TRUE;
}

// Optionally uploads a saved parameters file, then asks the server to create the printer, passing
// the file's remote name along. A failed upload does not stop the creation. The reply argument is
// written only on success.
BOOL CTrovanelSockZ::CreateUserPrinter(LPCTSTR userName, LPCTSTR clientName, UINT sessionId, LPCTSTR sessionHost,
                                       LPCTSTR printerName, LPCTSTR driverName, BOOL directPrinting, BOOL directNetUSB,
                                       LPCTSTR portName, UINT portType, BOOL saveParameters, LPCTSTR localFolder,
                                       CString& reply) {
  CString typeName = CPortConfig::GetPortTypeName(static_cast<int>(portType));
  // Used only in log messages. A null localFolder is replaced because it is an optional argument
  // and %s needs a valid string.
  CString what = FormatString("%s/%s/%u/%s/%s/%u/%u/%s/%s/%s", clientName, userName, sessionId, sessionHost, driverName,
                              static_cast<UINT>(directPrinting), static_cast<UINT>(directNetUSB), portName,
                              localFolder ? localFolder : "", typeName.GetString());
  RLOG(PRIORITY_INFO, "Creating user's printer '%s' for '%s...", printerName, what.GetString());
  CString remote;
  // The upload needs both the flag and a non-empty folder; otherwise remote stays empty and the
  // request carries no parameters file name.
  if (saveParameters && localFolder && *localFolder) {
    // The client and printer names make the file name: client PC1 and printer Office give
    // PC1~-~Office~-~PrinterConfig.tvc in the expanded folder.
    CString local = CombinePath(ExpandEnvVars(localFolder, FALSE),
                                FormatString("%s~-~%s~-~PrinterConfig.tvc", clientName, printerName));
    // Each doubled percent sign prints one, so the name starts with the literal text
    // %TROVANELSVCWORKDIR% and a backslash. The variable is sent unexpanded, unlike those in the
    // local folder.
    remote = FormatString("%%%s%%\\%s", "TROVANELSVCWORKDIR", GetPathPart(local, 1).GetString());
    RLOG(PRIORITY_INFO, "Putting printer parameters file local:'%s', remote:'%s'...", local.GetString(),
         remote.GetString());
    DWORD bytes = 0;
    // A missing local file is no error: remote keeps its name and is still sent with the request
    // below.
    if (!FileExists(local)) {
      RLOG(PRIORITY_INFO, "Printer parameters file '%s' doesn't exist yet.", local.GetString());
    } else if (PutFile(local, remote, &bytes, nullptr)) {
      RLOG(PRIORITY_INFO, "Printer parameters file local:'%s', remote:'%s' successfully put.", local.GetString(),
           remote.GetString());
    } else {
      // After a failed upload the name is cleared, so the request does not refer to a file that
      // was not fully transferred.
      remote.Empty();
    }
  }
  CSockZReply buffer;
  if (!RequestCreateUserPrinter(userName, clientName, sessionId, sessionHost, printerName, driverName,
                                static_cast<UINT>(directPrinting), portName, remote, portType,
                                static_cast<UINT>(directNetUSB), buffer.Data(), buffer.Size())) {
    return LogFailure("CreateUserPrinter: error (%s).");
  }
  reply = buffer.Text();
  RLOG(PRIORITY_INFO, "Creation of user's printer '%s' for '%s' ok!", printerName, what.GetString());
  RLOG(PRIORITY_DEBUG, "CreatePrinter-Infos:'%s'", reply.GetString());
  return TRUE;
}

BOOL CTrovanelSockZ::EnumPorts(CPortArray& ports, LPCTSTR monitorName) {
  RLOG(PRIORITY_INFO, "Enumerating ports for '%s'...", monitorName);
  // Cleared before the request, so after a failure the caller sees an empty array rather than old
  // ports.
  ports.RemoveAll();
  CJSon request = Command("enumPorts"), reply;
  request.AddString("monitorName", monitorName);
  if (!JsonRequest(request, reply)) return FALSE;
  CJSon list;
  // When "ports" is not an array the loop is skipped, and the method returns TRUE with an empty
  // result.
  list.ReferTo(reply, "ports");
  for (int i = 0; list.IsArray() && i < list.GetCount(); ++i) {
    CJSon item;
    item.ReferTo(list, i);
    TPort port;
    port.PortName = item.GetString("PortName");
    port.RemotePrinter = item.GetString("RemotePrinter");
    port.DynamicHosting = item.GetBool("DynamicHosting");
    port.DynamicIdentifier = item.GetString("DynamicIdentifier");
    port.RemoteHost = item.GetString("RemoteHost");
    port.Description = item.GetString("Description");
    port.PortType = item.GetInt("PortType");
    port.Archived = item.GetBool("Archived");
    ports.Add(port);
  }
  RLOG(PRIORITY_INFO, " Enum ports for '%s' OK", monitorName);
  return TRUE;
}

// The fields of config are assigned only after JsonRequest succeeds, so a failed call leaves the
// caller's values in place.
BOOL CTrovanelSockZ::GetPortConfig(LPCTSTR portName, CPortConfig& config, LPCTSTR monitorName) {
  RLOG(PRIORITY_INFO, "Getting port configuration for '%s'...", portName);
  CJSon request = Command("getPortConfig"), reply;
  request.AddString("portName", portName);
  request.AddString("monitorName", monitorName);
  if (!JsonRequest(request, reply)) return FALSE;
  config.PortType = reply.GetInt("PortType");
  config.Description = reply.GetString("Description");
  config.NetPrinting = reply.GetBool("NetPrinting");
  config.UseLocalPrinterName = reply.GetBool("UseLocalPrinterName");
  config.NoCompression = reply.GetBool("NoCompression");
  config.RemoteHost = reply.GetString("RemoteHost");
  config.RemotePrinter = reply.GetString("RemotePrinter");
  config.Archived = reply.GetBool("Archived");
  config.MaxBandwidth = reply.GetInt("MaxBandwidth");
  config.DynamicHosting = reply.GetBool("DynamicHosting");
  config.DynamicIdentifier = reply.GetString("DynamicIdentifier");
  config.DynamicHostsList = reply.GetString("DynamicHostsList");
  config.CreateSpoolFile = reply.GetBool("CreateSpoolFile");
  config.Leased = reply.GetBool("Leased");
  // With dynamic hosting the hosts list replaces the single host. It must come after both fields
  // are read. A configuration read here and passed to SetPortConfig therefore sends the list under
  // "RemoteHost".
  if (config.DynamicHosting) config.RemoteHost = config.DynamicHostsList;
  RLOG(PRIORITY_INFO, " Get port config for '%s' OK", portName);
  return TRUE;
}

// The configuration keys are spelled as GetPortConfig reads them, so the two methods must be
// changed together. "portName", with a small p, selects the port and is not one of its settings.
BOOL CTrovanelSockZ::SetPortConfig(LPCTSTR portName, int portType, LPCTSTR description, BOOL netPrinting,
                                   BOOL useLocalPrinterName, BOOL noCompression, LPCTSTR remoteHost,
                                   LPCTSTR remotePrinter, BOOL archived, int maxBandwidth, BOOL dynamicHosting,
                                   LPCTSTR dynamicIdentifier, BOOL createSpoolFile) {
  RLOG(PRIORITY_INFO, "Setting port configuration for '%s'...", portName);
  CJSon request = Command("setPortConfig"), reply;
  request.AddString("portName", portName);
  request.AddInt("PortType", portType);
  request.AddString("Description", description);
  request.AddBool("NetPrinting", netPrinting);
  request.AddBool("UseLocalPrinterName", useLocalPrinterName);
  request.AddBool("NoCompression", noCompression);
  request.AddString("RemoteHost", remoteHost);
  request.AddString("RemotePrinter", remotePrinter);
  request.AddBool("Archived", archived);
  request.AddInt("MaxBandwidth", maxBandwidth);
  request.AddBool("DynamicHosting", dynamicHosting);
  request.AddString("DynamicIdentifier", dynamicIdentifier);
  request.AddBool("CreateSpoolFile", createSpoolFile);
  if (!JsonRequest(request, reply)) return FALSE;
  RLOG(PRIORITY_INFO, " Set port config for '%s' OK", portName);
  return TRUE;
}

// Leased and DynamicHostsList have no parameter in the long overload, so changing them in c has no
// effect on the request.
BOOL CTrovanelSockZ::SetPortConfig(LPCTSTR portName, const CPortConfig& c) {
  return SetPortConfig(portName, c.PortType, c.Description, c.NetPrinting, c.UseLocalPrinterName, c.NoCompression,
                       c.RemoteHost, c.RemotePrinter, c.Archived, c.MaxBandwidth, c.DynamicHosting, c.DynamicIdentifier,
                       c.CreateSpoolFile);
}

BOOL CTrovanelSockZ::AddPrinter(CString& printerName, LPCTSTR localPrinterName, LPCTSTR remoteHost, LPCTSTR portName,
                                LPCTSTR driverName, LPCTSTR substitutionDriverName, BOOL directPrinting,
                                BOOL directNetUSB, LPCTSTR location, LPCTSTR comment) {
  RLOG(PRIORITY_INFO, "Adding printer '%s'...", printerName.GetString());
  CPrinterConfig printer;
  // Set takes the comment before the location, the reverse of this method's parameters. Both are
  // plain strings, so a swap would compile without a warning.
  printer.Set(printerName, comment, location, driverName, "", portName, 0, 0, PORT_TYPE_NONE, localPrinterName,
              directPrinting, directNetUSB, remoteHost);
  CJSon request = Command("addPrinter"), reply;
  printer.ToJson(request);
  // The key is present even without a substitution driver, then with an empty value; the overload
  // below passes null for it.
  request.AddString("substitutionDriverName", substitutionDriverName ? substitutionDriverName : "");
  if (!JsonRequest(request, reply)) return FALSE;
  RLOG(PRIORITY_INFO, " Add printer '%s' OK", printerName.GetString());
  return TRUE;
}

BOOL CTrovanelSockZ::AddPrinter(CString& printerName, const CPrinterConfig& c) {
  return AddPrinter(printerName, c.GetLocalPrinterName(), c.GetRemoteHost(), c.GetPortName(), c.GetDriverName(),
                    nullptr, c.IsDirectPrinting(), c.IsDirectNetUSB(), c.GetLocation(), c.GetComment());
}

// The record is filled from the whole reply object, and only after the request has succeeded.
BOOL CTrovanelSockZ::GetPrinterConfig(LPCTSTR printerName, CPrinterConfig& config) {
  RLOG(PRIORITY_INFO, "Getting printer configuration for '%s'...", printerName);
  CJSon request = Command("getPrinterConfig"), reply;
  request.AddString("printerName", printerName);
  if (!JsonRequest(request, reply)) return FALSE;
  config.FromJson(reply);
  RLOG(PRIORITY_INFO, " Get printer config for '%s' OK", printerName);
  return TRUE;
}

BOOL CTrovanelSockZ::SetPrinterConfig(LPCTSTR printerName, LPCTSTR newPrinterName, LPCTSTR localPrinterName,
                                      LPCTSTR remoteHost, LPCTSTR portName, LPCTSTR driverName, BOOL directPrinting,
                                      BOOL directNetUSB, LPCTSTR comment, LPCTSTR location) {
  RLOG(PRIORITY_INFO, "Setting printer configuration for '%s'...", printerName);
  CPrinterConfig printer;
  // Here printerName is the printer's present name; the one it should have afterwards travels
  // separately under "newPrinterName".
  printer.Set(printerName, comment, location, driverName, "", portName, 0, 0, PORT_TYPE_NONE, localPrinterName,
              directPrinting, directNetUSB, remoteHost);
  CJSon request = Command("setPrinterConfig"), reply;
  request.AddString("newPrinterName", newPrinterName);
  printer.ToJson(request);
  if (!JsonRequest(request, reply)) return FALSE;
  RLOG(PRIORITY_INFO, " Set printer config for '%s' OK", printerName);
  return TRUE;
}
