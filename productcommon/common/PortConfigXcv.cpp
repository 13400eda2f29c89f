// The records that cross to the port monitors and the port operations through XcvData.
#include <arpa/inet.h>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/WinError.h"
#include "productcommon/common/MonitorUtilities.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/RecordBytes.h"

namespace {

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.PortConfig");
  return s_log;
}

// Turns null into an empty text. The result is a temporary, so a pointer from Text(x).GetString()
// may only be used within the same statement.
CString Text(LPCTSTR text) { return CString(text ? text : ""); }

const char* YesNo(BOOL value) { return value ? "yes" : "no"; }

// Characters of the port name field of every record (63 and the NUL).
const size_t kPortNameChars = 64;

// TPortConfigInfo: the offset and capacity (characters) of each text field.
const size_t kDescription = 140, kDescriptionChars = 1024;
// Follows the description without a gap: 140 + 1024 * 2 = 2188. Its own 132 characters end at
// 2452, where the block of numbers begins.
const size_t kRemoteHosts = 2188, kRemoteHostsChars = 132;
// Seven numbers of four bytes lie in between: 2452 + 28 = 2480.
const size_t kRemotePrinter = 2480, kRemotePrinterChars = 512;
// 2480 + 512 * 2 = 3504. The identifier's 128 characters end at 3760, where createSpoolFile is
// stored; the bytes from 3764 to the end of the record at 4276 stay zero.
const size_t kIdentifier = 3504, kIdentifierChars = 128;

// The Standard TCP/IP Port monitor's published records: the offset of each field by its name.
struct PORT_DATA_1 {
  // Byte offsets, not members: a record is a plain string of kSize bytes filled through
  // CRecordBytes, so the layout depends neither on the compiler's padding nor on the width of its
  // wide characters.
  static constexpr size_t sztPortName = 0, dwVersion = 128, dwProtocol = 132, cbSize = 136, dwReserved = 140,
                          sztHostAddress = 144, sztSNMPCommunity = 242, dwDoubleSpool = 308, sztQueue = 312,
                          sztIPAddress = 378, dwPortNumber = 952, dwSNMPEnabled = 956, dwSNMPDevIndex = 960;
  static constexpr DWORD kSize = 964;
  static constexpr size_t kHostAddressChars = 49, kIPAddressChars = 16;
};
// Unlike in the other records, the version does not follow the 128 bytes of the name field
// directly. The bytes up to 228 and the last four stay zero.
struct DELETE_PORT_DATA_1 {
  static constexpr size_t psztPortName = 0, dwVersion = 228;
  static constexpr DWORD kSize = 236;
};
// The first 128 bytes stay zero, since the request does not name the port; the Xcv object it is
// sent to does that.
struct CONFIG_INFO_DATA_1 {
  static constexpr size_t dwVersion = 128;
  static constexpr DWORD kSize = 132;
};

// A text into its field, or FALSE with the refusal logged: a cut text would name something else.
bool PutField(std::string& record, size_t offset, size_t chars, const CString& text, const char* field) {
  // The capacity counts the NUL, so the limit in the message is one lower: 63 characters for the
  // 64 of a port name.
  if (CRecordBytes::PutText(record, offset, chars, text)) return true;
  LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "The %s '%s' is longer than %u characters", field, text.GetString(),
                 static_cast<unsigned>(chars - 1));
  // Set after logging, so that nothing done while writing the log can replace the code the caller
  // reads.
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}


// Whether a failed opening is logged: never, always, or unless no such port exists.
enum class OpenLog { Never, Always, UnlessMissing };

// The fixed texts of one command. failure0 is used when XcvData itself fails, failure1 when the
// call works but the monitor answers with an error status. statusInFailure0 must be true exactly
// when failure0 expects the numeric status before the error text, otherwise the arguments would
// not match the format.
struct XcvOperation {
  const char* name;
  const char* executing;
  const char* failure0;
  const char* failure1;
  bool statusInFailure0 = false;
};

// One XcvData command on a freshly opened Xcv object; TRUE when the monitor answers 0 (or
// existsStatus, which then sets *exists). The monitor's status stays the last error.
BOOL CallXcv(const CString& object, const char* command, const XcvOperation& op, const CString& portName,
             const std::string& input, std::string* output, OpenLog openLog, BOOL* exists = nullptr,
             DWORD existsStatus = 0) {
  CString name = object.Left(511);
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "OpenPrinterCommand:'%s'", name.GetString());
  // The administer right is asked for with every command, including GetConfigInfo and PortExists,
  // which only read.
  PRINTER_DEFAULTS defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE xcv = nullptr;
  if (!CMonitorUtilities::OpenPrinter(name, &xcv, &defaults)) {
    // Saved at once and set again before returning, because logging in between may change the last
    // error.
    DWORD error = GetLastError();
    // For an existence check this code is an ordinary answer, namely that no port has this name,
    // which is why UnlessMissing keeps it out of the log.
    bool missing = error == static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME);
    if (openLog == OpenLog::Always || (openLog == OpenLog::UnlessMissing && !missing)) {
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to open '%s' (%s)", portName.GetString(), GetErrorText(error));
    }
    SetLastError(error);
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, op.executing, portName.GetString());
  DWORD needed = 0, status = 0;
  // The reply is written in place into the caller's string, which must already have the full size
  // of the record. The string is never resized, and needed is not used for a second try with a
  // larger buffer.
  BYTE* out = output ? reinterpret_cast<BYTE*>(output->data()) : nullptr;
  DWORD outSize = output ? static_cast<DWORD>(output->size()) : 0;
  // XcvData declares its input as a non-const pointer, hence the const_cast.
  BOOL called = XcvData(xcv, command, reinterpret_cast<BYTE*>(const_cast<char*>(input.data())),
                        static_cast<DWORD>(input.size()), out, outSize, &needed, &status);
  if (!called) {
    // XcvData reports a failed call through the last error and a refusal by the monitor through
    // status. Both end up in status, so that the steps below treat them alike; it is read here
    // before any logging can change it.
    status = GetLastError();
    if (op.statusInFailure0) {
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, op.failure0, static_cast<unsigned long>(status), GetErrorText(status));
    } else {
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, op.failure0, GetErrorText(status));
    }
  } else {
    // An existsStatus of 0 means that the caller expects no such code. With 1802 expected, an
    // answer of 1802 gives exists TRUE and success, 0 gives exists FALSE and success, and 5 is
    // logged and returned as a failure.
    if (exists) *exists = existsStatus != 0 && status == existsStatus;
    if (exists && *exists) status = 0;
    if (status != 0) LOG_IF_ENABLED(Log(), PRIORITY_ERROR, op.failure1, GetErrorText(status));
  }
  ClosePrinter(xcv);
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "%s returns %u", op.name, static_cast<unsigned>(status));
  // Set last, as closing the handle and logging may both change the last error. After success it
  // is 0.
  SetLastError(status);
  // Both conditions are needed: a failed call that left no error code would otherwise pass as a
  // success.
  return called && status == 0;
}

// Opens the monitor itself, for commands that carry the port name in their input, such as adding a
// port that does not exist yet.
CString MonitorObject(const char* monitor) { return FormatString(",XcvMonitor %s", monitor); }
// Opens one port by its name. The opening already fails when the spooler knows no such port, and a
// GetConfigInfo request sent here need not name the port again.
CString PortObject(const CString& port) { return FormatString(",XcvPort %s", port.GetString()); }

// Writes the configuration as one debug line, with the port type given by its name. The
// createSpoolFile value is not among the arguments and so does not appear in it.
void LogConfig(const CString& port, int portType, const CString& description, BOOL netPrinting,
               BOOL useLocalPrinterName, BOOL noCompression, const CString& remoteHosts, const CString& remotePrinter,
               BOOL archived, int maxBandwidth, BOOL dynamicHosting, const CString& identifier) {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG,
                 "Port config '%s' - type:%s, description:'%s', remoteHosts:'%s', remotePrinterName:'%s', "
                 "netPrinting:%s, useLocalPrinterName:%s, noCompression:%s, archived:%s, max. bandwidth:%u(Kb/s), "
                 "dynamicHosting:%s, dynamicIdentifier:'%s'",
                 port.GetString(), CPortConfig::GetPortTypeName(portType).GetString(), description.GetString(),
                 remoteHosts.GetString(), remotePrinter.GetString(), YesNo(netPrinting), YesNo(useLocalPrinterName),
                 YesNo(noCompression), YesNo(archived), static_cast<unsigned>(maxBandwidth), YesNo(dynamicHosting),
                 identifier.GetString());
}

bool IsIPv4Literal(const CString& host) {
  in_addr address{};
  return inet_pton(AF_INET, host, &address) == 1;
}

}  // namespace

// Builds the record for AddPort and SetConfigInfo; ParsePortConfigInfo is its counterpart and must
// use the same offsets. After FALSE the record is only partly filled and must not be sent.
BOOL CPortConfig::FillPortConfigInfo(TPortConfigInfo& info, LPCTSTR portName, int portType, LPCTSTR description,
                                     BOOL netPrinting, BOOL useLocalPrinterName, BOOL noCompression,
                                     LPCTSTR remoteHosts, LPCTSTR remotePrinter, BOOL archived, int maxBandwidth,
                                     BOOL dynamicHosting, LPCTSTR dynamicIdentifier, BOOL createSpoolFile) {
  std::string& r = info.Bytes;
  // Clears whatever the record held before, so that a reused one carries no remains of a longer
  // text, and unused bytes go out as zero.
  r.assign(TPortConfigInfo::kSize, '\0');
  // The name field takes bytes 0 to 127, 64 characters of two bytes each, so the numbers begin at
  // 128. The one at 132 is the record's own size, 4276.
  CRecordBytes::Put32(r, 128, 1);
  CRecordBytes::Put32(r, 132, TPortConfigInfo::kSize);
  // The chain stops at the first text that does not fit, so one refusal is logged and the last
  // error belongs to it.
  if (!PutField(r, 0, kPortNameChars, Text(portName), "port name") ||
      !PutField(r, kDescription, kDescriptionChars, Text(description), "description") ||
      !PutField(r, kRemoteHosts, kRemoteHostsChars, Text(remoteHosts), "remote hosts") ||
      !PutField(r, kRemotePrinter, kRemotePrinterChars, Text(remotePrinter), "remote printer") ||
      !PutField(r, kIdentifier, kIdentifierChars, Text(dynamicIdentifier), "dynamic identifier")) {
    return FALSE;
  }
  // The order in the record differs from that of the parameters: noCompression at 2456 comes
  // before netPrinting at 2460. Swapping two offsets would go unnoticed here, since all the values
  // are written as plain 32-bit numbers.
  const std::pair<size_t, DWORD> numbers[] = {
      {2452, static_cast<DWORD>(portType)},  {2456, static_cast<DWORD>(noCompression)},
      {2460, static_cast<DWORD>(netPrinting)}, {2464, static_cast<DWORD>(useLocalPrinterName)},
      {2468, static_cast<DWORD>(archived)},  {2472, static_cast<DWORD>(maxBandwidth)},
      {2476, static_cast<DWORD>(dynamicHosting)}, {3760, static_cast<DWORD>(createSpoolFile)},
  };
  for (const auto& [offset, value] : numbers) CRecordBytes::Put32(r, offset, value);
  return TRUE;
}

// The two numbers sit at 228 and 236 in this record, not at 128 and 132 as in the other three.
BOOL CPortConfig::FillDeletePortInfo(TDeletePortInfo& info, LPCTSTR portName) {
  info.Bytes.assign(TDeletePortInfo::kSize, '\0');
  CRecordBytes::Put32(info.Bytes, 228, 1);
  CRecordBytes::Put32(info.Bytes, 236, TDeletePortInfo::kSize);
  return PutField(info.Bytes, 0, kPortNameChars, Text(portName), "port name");
}

// The name comes last, so its result can be returned directly; it is the only step that can
// refuse.
BOOL CPortConfig::FillPortExistsInfo(TPortExistsInfo& info, LPCTSTR portName) {
  info.Bytes.assign(TPortExistsInfo::kSize, '\0');
  CRecordBytes::Put32(info.Bytes, 128, 1);
  CRecordBytes::Put32(info.Bytes, 132, TPortExistsInfo::kSize);
  return PutField(info.Bytes, 0, kPortNameChars, Text(portName), "port name");
}

// Returns nothing because no text is stored that could be too long. The port is chosen by the
// object the request is sent to.
void CPortConfig::FillGetConfigInfoRequest(TGetConfigInfoRequest& request) {
  request.Bytes.assign(TGetConfigInfoRequest::kSize, '\0');
  CRecordBytes::Put32(request.Bytes, 128, 1);
  CRecordBytes::Put32(request.Bytes, 132, TGetConfigInfoRequest::kSize);
}

// Reads back what FillPortConfigInfo stores, at the same offsets.
BOOL CPortConfig::ParsePortConfigInfo(const std::string& r, CString& portName, int& portType, CString& description,
                                      BOOL& netPrinting, BOOL& useLocalPrinterName, BOOL& noCompression,
                                      CString& remoteHosts, CString& remotePrinter, BOOL& archived, int& maxBandwidth,
                                      BOOL& dynamicHosting, CString& dynamicIdentifier, BOOL& createSpoolFile) {
  // Checked before the first read, so a record of the wrong size leaves all the output arguments
  // untouched.
  if (r.size() != TPortConfigInfo::kSize) return FALSE;
  portName = CRecordBytes::GetText(r, 0, kPortNameChars);
  portType = static_cast<int>(CRecordBytes::Get32(r, 2452));
  description = CRecordBytes::GetText(r, kDescription, kDescriptionChars);
  // The flags are taken over as the numbers found in the record. Test them for nonzero rather than
  // comparing them with TRUE, since nothing here reduces them to 0 or 1.
  netPrinting = static_cast<BOOL>(CRecordBytes::Get32(r, 2460));
  useLocalPrinterName = static_cast<BOOL>(CRecordBytes::Get32(r, 2464));
  noCompression = static_cast<BOOL>(CRecordBytes::Get32(r, 2456));
  remoteHosts = CRecordBytes::GetText(r, kRemoteHosts, kRemoteHostsChars);
  remotePrinter = CRecordBytes::GetText(r, kRemotePrinter, kRemotePrinterChars);
  archived = static_cast<BOOL>(CRecordBytes::Get32(r, 2468));
  maxBandwidth = static_cast<int>(CRecordBytes::Get32(r, 2472));
  dynamicHosting = static_cast<BOOL>(CRecordBytes::Get32(r, 2476));
  dynamicIdentifier = CRecordBytes::GetText(r, kIdentifier, kIdentifierChars);
  createSpoolFile = static_cast<BOOL>(CRecordBytes::Get32(r, 3760));
  return TRUE;
}

// The common way for the typed Add methods below, which fix the port type and the unused settings.
// The texts are checked by FillPortConfigInfo before the spooler is contacted.
BOOL CPortConfig::AddPortTrovanel(LPCTSTR portName, int portType, LPCTSTR description, BOOL netPrinting,
                                  BOOL useLocalPrinterName, BOOL noCompression, LPCTSTR remoteHosts,
                                  LPCTSTR remotePrinter, BOOL archived, int maxBandwidth, BOOL dynamicHosting,
                                  LPCTSTR dynamicIdentifier, BOOL createSpoolFile) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Adding Trovanel port '%s'...", Text(portName).GetString());
  TPortConfigInfo info;
  if (!FillPortConfigInfo(info, portName, portType, description, netPrinting, useLocalPrinterName, noCompression,
                          remoteHosts, remotePrinter, archived, maxBandwidth, dynamicHosting, dynamicIdentifier,
                          createSpoolFile)) {
    return FALSE;
  }
  static const XcvOperation op{"AddPortTrovanel", "Executing XcvData 'AddPort' command (PortName:%s)...",
                               "Unable to add port - AddPortTrovanel-0: XcvData error %s",
                               "Unable to add port - AddPortTrovanel-1: XcvData error %s"};
  // The command goes to the monitor, as the port has no object of its own yet. With OpenLog::Never
  // a failed opening is not logged; the caller learns of it from FALSE and the last error.
  return CallXcv(MonitorObject(TROVANEL_MONITOR_NAME), "AddPort", op, Text(portName), info.Bytes, nullptr,
                 OpenLog::Never);
}

BOOL CPortConfig::DeletePortTrovanelS(LPCTSTR portName) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Deleting Trovanel port '%s'...", Text(portName).GetString());
  TDeletePortInfo info;
  if (!FillDeletePortInfo(info, portName)) return FALSE;
  // The closing true belongs to the "%08lX" in the first failure text; the two must be changed
  // together.
  static const XcvOperation op{"DeletePortTrovanelS", "Executing XcvData 'DeletePort' command (PortName:%s)...",
                               "Unable to delete port - DeletePortTrovanelS-0: XcvData error (Status:%08lX) %s",
                               "Unable to delete port - DeletePortTrovanelS-1: XcvData error %s", true};
  return CallXcv(MonitorObject(TROVANEL_MONITOR_NAME), "DeletePort", op, Text(portName), info.Bytes, nullptr,
                 OpenLog::Never);
}

// Asks the port's own object for its configuration. On failure the output arguments keep their
// values, because they are set only after the call has succeeded.
BOOL CPortConfig::GetConfigPortTrovanel(LPCTSTR portName, int& portType, CString& description, BOOL& netPrinting,
                                        BOOL& useLocalPrinterName, BOOL& noCompression, CString& remoteHosts,
                                        CString& remotePrinter, BOOL& archived, int& maxBandwidth,
                                        BOOL& dynamicHosting, CString& dynamicIdentifier, BOOL& createSpoolFile,
                                        BOOL quiet) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Getting config Trovanel port '%s'...", Text(portName).GetString());
  TGetConfigInfoRequest request;
  FillGetConfigInfoRequest(request);
  TPortConfigInfo reply;
  // Filled with empty values to give the buffer its 4276 bytes and the numbers at 128 and 132
  // before it is handed to the monitor. The result needs no check, since empty texts fit their
  // fields.
  FillPortConfigInfo(reply, nullptr, 0, nullptr, FALSE, FALSE, FALSE, nullptr, nullptr, FALSE, 0, FALSE, nullptr, FALSE);
  static const XcvOperation op{"GetConfigPortTrovanel", "Executing XcvData 'GetConfigInfo' command (PortName:%s)...",
                               "Unable to get config port - GetConfigPortTrovanel-0: XcvData error %s",
                               "Unable to get config port - GetConfigPortTrovanel-1: XcvData error %s"};
  if (!CallXcv(PortObject(Text(portName)), "GetConfigInfo", op, Text(portName), request.Bytes, &reply.Bytes,
               quiet ? OpenLog::Never : OpenLog::Always)) {
    return FALSE;
  }
  CString recordName;
  // The size test inside cannot fail here, because CallXcv writes into the buffer without resizing
  // it. The name found in the record serves only for the log line.
  ParsePortConfigInfo(reply.Bytes, recordName, portType, description, netPrinting, useLocalPrinterName, noCompression,
                      remoteHosts, remotePrinter, archived, maxBandwidth, dynamicHosting, dynamicIdentifier,
                      createSpoolFile);
  LogConfig(recordName, portType, description, netPrinting, useLocalPrinterName, noCompression, remoteHosts,
            remotePrinter, archived, maxBandwidth, dynamicHosting, dynamicIdentifier);
  // Logging the configuration may have changed the last error, so it is set to success again.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Replaces the whole configuration by one of two ways: straight into the port's registry key, or
// as a record through the spooler.
BOOL CPortConfig::SetConfigPortTrovanel(BOOL directRegistry, LPCTSTR portName, int portType, LPCTSTR description,
                                        BOOL netPrinting, BOOL useLocalPrinterName, BOOL noCompression,
                                        LPCTSTR remoteHosts, LPCTSTR remotePrinter, BOOL archived, int maxBandwidth,
                                        BOOL dynamicHosting, LPCTSTR dynamicIdentifier, BOOL createSpoolFile) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Setting config Trovanel port '%s' (DirectRegistry:%d)...",
                 Text(portName).GetString(), directRegistry);
  if (directRegistry) {
    // No record is built on this way, so the field limits of FillPortConfigInfo are not checked
    // and no Xcv object is opened.
    return WriteToRegistry(portName, portType, description, netPrinting, useLocalPrinterName, noCompression,
                           remoteHosts, remotePrinter, archived, maxBandwidth, dynamicHosting, dynamicIdentifier,
                           createSpoolFile);
  }
  TPortConfigInfo info;
  if (!FillPortConfigInfo(info, portName, portType, description, netPrinting, useLocalPrinterName, noCompression,
                          remoteHosts, remotePrinter, archived, maxBandwidth, dynamicHosting, dynamicIdentifier,
                          createSpoolFile)) {
    return FALSE;
  }
  static const XcvOperation op{"SetConfigPortTrovanel", "Executing XcvData 'SetConfigInfo' command (PortName:%s)...",
                               "Unable to set config port - SetConfigPortTrovanel-0: XcvData error %s",
                               "Unable to set config port - SetConfigPortTrovanel-1: XcvData error %s"};
  // The command goes to the port's own object, so the port must already exist. A failed opening is
  // therefore always logged.
  if (!CallXcv(PortObject(Text(portName)), "SetConfigInfo", op, Text(portName), info.Bytes, nullptr, OpenLog::Always)) {
    return FALSE;
  }
  LogConfig(Text(portName), portType, Text(description), netPrinting, useLocalPrinterName, noCompression,
            Text(remoteHosts), Text(remotePrinter), archived, maxBandwidth, dynamicHosting, Text(dynamicIdentifier));
  return TRUE;
}

// The return value tells whether the monitor answered, exists what it answered; callers need both.
// For a name unknown to the spooler the opening already fails, and the result is FALSE with exists
// FALSE.
BOOL CPortConfig::pcIsPortExistTrovanelS(LPCTSTR portName, BOOL& exists, BOOL quiet) {
  // Set first, so that exists has a defined value on each of the failure paths.
  exists = FALSE;
  TPortExistsInfo info;
  if (!FillPortExistsInfo(info, portName)) return FALSE;
  static const XcvOperation op{"pcIsPortExistTrovanelS", "Executing XcvData 'PortExists' command (PortName:%s)...",
                               "Unable to check existence port - pcIsPortExistTrovanelS-0: XcvData error %s",
                               "Unable to check existence port - pcIsPortExistTrovanelS-1: XcvData error %s"};
  // The quiet flag only silences a failed opening. Errors of the XcvData call itself are still
  // logged by CallXcv.
  return CallXcv(PortObject(Text(portName)), "PortExists", op, Text(portName), info.Bytes, nullptr,
                 quiet ? OpenLog::Never : OpenLog::UnlessMissing, &exists, ERROR_PRINTER_ALREADY_EXISTS);
}

// For monitors that take the bare port name as the input of "AddPort" instead of a record; the
// caller chooses the monitor.
BOOL CPortConfig::AddPortForceName(LPCTSTR portName, LPCTSTR monitorName) {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "AddPortForceName with MonitorName:%s", Text(monitorName).GetString());
  // Counted in UTF-16 units, the form in which the name is sent, so a character outside the basic
  // plane counts as two. A longer name is refused, not cut.
  if (CRecordBytes::Utf16Length(Text(portName)) > 511) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "The port name '%s' is longer than %u characters", Text(portName).GetString(),
                   511u);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static const XcvOperation op{"AddPortForceName", "Executing XcvData command (PortName:%s)...",
                               "Unable to add port - AddPortForceName-0: XcvData error %s",
                               "Unable to add port - AddPortForceName-1: XcvData error %s"};
  return CallXcv(MonitorObject(Text(monitorName)), "AddPort", op, Text(portName),
                 TextToUtf16LE(Text(portName).str()) + std::string(2, '\0'), nullptr, OpenLog::Never);
}

BOOL CPortConfig::DeletePortForceName(LPCTSTR portName, LPCTSTR monitorName) {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "DeletePortForceName with MonitorName:%s", Text(monitorName).GetString());
  // The executing text has no place for the port name that CallXcv passes along; printf-style
  // formatting ignores a surplus argument.
  static const XcvOperation op{"DeletePortForceName", "Executing XcvData command...",
                               "Unable to delete port - DeletePortForceName-0: XcvData error %s",
                               "Unable to delete port - DeletePortForceName-1: XcvData error %s"};
  return CallXcv(MonitorObject(Text(monitorName)), "DeletePort", op, Text(portName),
                 TextToUtf16LE(Text(portName).str()) + std::string(2, '\0'), nullptr, OpenLog::Never);
}

// Builds the record of the system's own TCP/IP monitor. Fields not set here stay zero, among them
// dwSNMPEnabled, dwDoubleSpool and the queue name, so SNMP is off although a device index is
// given.
BOOL CPortConfig::AddPortStandardTCPIP(LPCTSTR portName, LPCTSTR host, DWORD portNumber) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Adding Standard TCP/IP port %s (Host:%s, Port:%u)...",
                 Text(portName).GetString(), Text(host).GetString(), static_cast<unsigned>(portNumber));
  std::string data(PORT_DATA_1::kSize, '\0');
  CRecordBytes::Put32(data, PORT_DATA_1::dwVersion, 1);
  CRecordBytes::Put32(data, PORT_DATA_1::dwProtocol, 1);  // raw TCP
  CRecordBytes::Put32(data, PORT_DATA_1::cbSize, PORT_DATA_1::kSize);
  // Both texts must fit whole: 63 characters for the name, 48 for the host. A shortened host could
  // be a different machine.
  if (!PutField(data, PORT_DATA_1::sztPortName, kPortNameChars, Text(portName), "port name") ||
      !PutField(data, PORT_DATA_1::sztHostAddress, PORT_DATA_1::kHostAddressChars, Text(host), "host address")) {
    return FALSE;
  }
  // The 15-character address field holds an IPv4 literal only; a host name stays in the host field alone.
  if (IsIPv4Literal(Text(host))) {
    // The result needs no check: an IPv4 literal has at most 15 characters, and the field holds 16
    // with the NUL.
    CRecordBytes::PutText(data, PORT_DATA_1::sztIPAddress, PORT_DATA_1::kIPAddressChars, Text(host));
  }
  CRecordBytes::Put32(data, PORT_DATA_1::dwPortNumber, portNumber);
  CRecordBytes::Put32(data, PORT_DATA_1::dwSNMPDevIndex, 1);
  static const XcvOperation op{"AddPortStandardTCPIP", "Executing XcvData 'AddPort' command (PortName:%s)...",
                               "Unable to add port - AddPortStandardTCPIP-0: XcvData error %s",
                               "Unable to add port - AddPortStandardTCPIP-1: XcvData error %s"};
  return CallXcv(MonitorObject(STANDARD_TCPIP_MONITOR_NAME), "AddPort", op, Text(portName), data, nullptr,
                 OpenLog::Never);
}

BOOL CPortConfig::DeletePortStandardTCPIP(LPCTSTR portName) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Deleting Standard TCP/IP port %s...", Text(portName).GetString());
  std::string data(DELETE_PORT_DATA_1::kSize, '\0');
  // The name is limited to 63 characters here too, although the space before dwVersion is larger.
  if (!PutField(data, DELETE_PORT_DATA_1::psztPortName, kPortNameChars, Text(portName), "port name")) return FALSE;
  CRecordBytes::Put32(data, DELETE_PORT_DATA_1::dwVersion, 1);
  static const XcvOperation op{"DeletePortStandardTCPIP", "Executing XcvData 'DeletePort' command (PortName:%s)...",
                               "Unable to delete port - DeletePortStandardTCPIP-0: XcvData error %s",
                               "Unable to delete port - DeletePortStandardTCPIP-1: XcvData error %s"};
  return CallXcv(MonitorObject(STANDARD_TCPIP_MONITOR_NAME), "DeletePort", op, Text(portName), data, nullptr,
                 OpenLog::Never);
}

// Reads the host from the field that AddPortStandardTCPIP fills for names and addresses alike; the
// separate IP address field is not consulted. On failure host and portNumber keep their values.
BOOL CPortConfig::GetConfigPortStandardTCPIP(LPCTSTR portName, CString& host, DWORD& portNumber, BOOL quiet) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Getting config Standard TCP/IP port %s...", Text(portName).GetString());
  std::string request(CONFIG_INFO_DATA_1::kSize, '\0');
  CRecordBytes::Put32(request, CONFIG_INFO_DATA_1::dwVersion, 1);
  // Must have the full 964 bytes beforehand, because CallXcv passes the size of this string to
  // XcvData as the size of the output buffer.
  std::string reply(PORT_DATA_1::kSize, '\0');
  static const XcvOperation op{"GetConfigPortStandardTCPIP",
                               "Executing XcvData 'GetConfigInfo' command (PortName:%s)...",
                               "Unable to get config port - GetConfigPortStandardTCPIP-0: XcvData error %s",
                               "Unable to get config port - GetConfigPortStandardTCPIP-1: XcvData error %s"};
  if (!CallXcv(PortObject(Text(portName)), "GetConfigInfo", op, Text(portName), request, &reply,
               quiet ? OpenLog::Never : OpenLog::Always)) {
    return FALSE;
  }
  portNumber = CRecordBytes::Get32(reply, PORT_DATA_1::dwPortNumber);
  host = CRecordBytes::GetText(reply, PORT_DATA_1::sztHostAddress, PORT_DATA_1::kHostAddressChars);
  return TRUE;
}

BOOL CPortConfig::AddTrovanelChannelPort(LPCTSTR portName, LPCTSTR description, BOOL noCompression) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Adding TrovanelChannel port '%s' (Description:'%s' [NoCompression:%d])...",
                 Text(portName).GetString(), Text(description).GetString(), noCompression);
  // Type 7 takes neither remote hosts nor a remote printer, so both are sent empty. The last
  // arguments switch off archiving, the bandwidth limit, dynamic hosting and the spool file.
  return AddPortTrovanel(portName, 7, description, FALSE, FALSE, noCompression, "", "", FALSE, 0, FALSE, "", FALSE);
}

BOOL CPortConfig::AddTrovanelDPort(LPCTSTR portName, LPCTSTR description, BOOL noCompression, LPCTSTR remoteHosts,
                                   LPCTSTR remotePrinter) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO,
                 "Adding TrovanelD port '%s' (Description:'%s', RemoteHosts:'%s', RemotePrinter:'%s' [NoCompression:%d])...",
                 Text(portName).GetString(), Text(description).GetString(), Text(remoteHosts).GetString(),
                 Text(remotePrinter).GetString(), noCompression);
  // Type 4 carries both the remote hosts and the remote printer. Dynamic hosting is off, so
  // AddDynamicHost passes over a port made here until that flag and an identifier are set.
  return AddPortTrovanel(portName, 4, description, FALSE, FALSE, noCompression, remoteHosts, remotePrinter, FALSE, 0,
                         FALSE, "", FALSE);
}

BOOL CPortConfig::AddTrovanelSPort(LPCTSTR portName, LPCTSTR description, BOOL noCompression, LPCTSTR remoteHosts) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Adding TrovanelS port '%s' (Description:'%s', RemoteHosts:'%s' [NoCompression:%d])...",
                 Text(portName).GetString(), Text(description).GetString(), Text(remoteHosts).GetString(), noCompression);
  // Type 6 names remote hosts but no remote printer, which is sent empty.
  return AddPortTrovanel(portName, 6, description, FALSE, FALSE, noCompression, remoteHosts, "", FALSE, 0, FALSE, "",
                         FALSE);
}

// Sends a complete configuration, not a change: netPrinting, archived, the bandwidth limit,
// dynamic hosting with its identifier and createSpoolFile all go out as off or empty. To keep
// them, read them with GetConfigPortTrovanel first and call SetConfigPortTrovanel.
BOOL CPortConfig::SetTrovanelDPortConfig(BOOL directRegistry, LPCTSTR portName, LPCTSTR description,
                                         BOOL noCompression, LPCTSTR remoteHosts, LPCTSTR remotePrinter) {
  return SetConfigPortTrovanel(directRegistry, portName, 4, description, FALSE, FALSE, noCompression, remoteHosts,
                               remotePrinter, FALSE, 0, FALSE, "", FALSE);
}

BOOL CPortConfig::SetTrovanelThinPortConfig(BOOL directRegistry, LPCTSTR portName, LPCTSTR description,
                                            BOOL noCompression, LPCTSTR remotePrinter) {
  // Type 1 has no remote hosts, so that field is sent empty. As in SetTrovanelDPortConfig, the
  // other settings go out as off.
  return SetConfigPortTrovanel(directRegistry, portName, 1, description, FALSE, FALSE, noCompression, "",
                               remotePrinter, FALSE, 0, FALSE, "", FALSE);
}

BOOL CPortConfig::TrovanelSPortExists(LPCTSTR portName) {
  BOOL exists = FALSE;
  // FALSE covers both an absent port and a question that failed; use pcIsPortExistTrovanelS to
  // tell them apart. The type of the port is not looked at.
  return pcIsPortExistTrovanelS(portName, exists, FALSE) && exists;
}

BOOL CPortConfig::StandardTCPIPPortExists(LPCTSTR portName) {
  CString host;
  DWORD number = 0;
  // A port counts as existing when its configuration can be read, so any failure on the way there
  // counts as absent. The host and number are thrown away, and quiet keeps a missing port out of
  // the log.
  return GetConfigPortStandardTCPIP(portName, host, number, TRUE);
}

// The spooler's AddPort does not tell the name of the new port, so the monitor's ports are listed
// before and after: with A and B before and A, B and C after, the new port is C.
BOOL CPortConfig::AddPort(CString& portName, LPCTSTR monitorName) {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "AddPort MonitorName:%s", Text(monitorName).GetString());
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Enumerating ports (first time)...");
  CStringArray before, after;
  if (!EnumMonitorPortNames(before, monitorName)) {
    // Kept and set again after logging, as the caller relies on the last error; the two later
    // failures do the same.
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to enumerate ports(step 1) (%s)", GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Adding port...");
  // The leading :: is needed, as the plain name would find this class's own AddPort. The cast only
  // meets the non-const parameter type.
  if (!::AddPort(nullptr, nullptr, const_cast<LPTSTR>(Text(monitorName).GetString()))) {
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to add port (%s)", GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Enumerating ports (second time)...");
  // If this second listing fails, the port has already been added, but portName stays as the
  // caller passed it.
  if (!EnumMonitorPortNames(after, monitorName)) {
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to enumerate ports(step 2) (%s)", GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  portName = GetFirstNotInList(before, after);
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Added port is '%s'", portName.GetString());
  return TRUE;
}

BOOL CPortConfig::DeletePort(LPCTSTR portName) {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "DeletePort '%s'", Text(portName).GetString());
  // Nothing is logged after this call, so the last error the caller sees is the one the spooler
  // left.
  return ::DeletePort(nullptr, nullptr, const_cast<LPTSTR>(Text(portName).GetString()));
}
