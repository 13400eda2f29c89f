// The configuration of one port of the product's port monitor ("Trovanel Monitor"), and one port as
// listed. Its registry form is the port's key under HKLM SYSTEM\CurrentControlSet\Control\Print\Monitors
// (PortConfig.cpp); the records that cross to the monitors through XcvData, and the
// port operations, are in PortConfigXcv.cpp; the dynamic host lists and the shared ports, which change
// the same keys while the print service runs, in PortConfigHosts.cpp (under one lock of the process).
// Logger "net.brevok.Trovanel.PortConfig".
#pragma once

#include <string>

#include "commonlibcpp/base/JSon.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

struct TPort {
  CString PortName;
  CString Description;
  CString PortTypeName;
  int PortType = 0;
  CString RemoteHost;
  CString RemotePrinter;
  BOOL NetPrinting = FALSE;
  BOOL Archived = FALSE;
  BOOL UseLocalPrinterName = FALSE;
  BOOL DynamicHosting = FALSE;
  CString DynamicIdentifier;
  BOOL Leased = FALSE;
};

typedef CArray<TPort> CPortArray;

// The records of the port monitors, as bytes in their published layouts (all numbers little-endian,
// texts UTF-16LE with their NUL inside the field).
struct TPortConfigInfo {
  static const DWORD kSize = 4276;
  std::string Bytes = std::string(kSize, '\0');
};
struct TDeletePortInfo {
  static const DWORD kSize = 240;
  std::string Bytes = std::string(kSize, '\0');
};
struct TPortExistsInfo {
  static const DWORD kSize = 136;
  std::string Bytes = std::string(kSize, '\0');
};
struct TGetConfigInfoRequest {
  static const DWORD kSize = 136;
  std::string Bytes = std::string(kSize, '\0');
};

#define TROVANEL_MONITOR_NAME "Trovanel Monitor"
#define STANDARD_TCPIP_MONITOR_NAME "Standard TCP/IP Port"

class CPortConfig {
 public:
  CPortConfig();
  // Every field but the port name and the dynamic host list back to its default.
  void Reset();
  // FALSE when the port's key cannot be opened; a value that is missing leaves its default.
  BOOL ReadFromRegistry(LPCTSTR portName, LPCTSTR monitorName);
  void ToJson(CJSon& json) const;
  void FromJson(const CJSon& json);

  CString GetPortName() const { return PortName; }
  int GetPortType() const { return PortType; }
  CString GetDescription() const { return Description; }
  BOOL IsNetPrinting() const { return NetPrinting; }
  BOOL IsArchived() const { return Archived; }
  BOOL IsLeased() const { return Leased; }
  BOOL IsUseLocalPrinterName() const { return UseLocalPrinterName; }
  BOOL IsNoCompression() const { return NoCompression; }
  CString GetRemoteHost() const { return RemoteHost; }
  CString GetRemotePrinter() const { return RemotePrinter; }
  int GetMaxBandwidth() const { return MaxBandwidth; }
  BOOL IsDynamicHosting() const { return DynamicHosting; }
  CString GetDynamicIdentifier() const { return DynamicIdentifier; }
  BOOL IsCreateSpoolFile() const { return CreateSpoolFile; }
  CString GetDynamicHostsList() const { return DynamicHostsList; }
  void SetMaxBandwidth(int value) { MaxBandwidth = value; }
  void SetRemotePrinter(LPCTSTR text) { RemotePrinter = text ? text : ""; }
  CString GetPortTypeStr() const { return GetPortTypeName(PortType); }
  // The dynamic host list with dynamic hosting, else the remote hosts.
  CString GetRemoteHosts() const { return DynamicHosting ? DynamicHostsList : RemoteHost; }

  // ---- registry form and port listings (PortConfig.cpp)

  // Creates the key when missing; FALSE at the first value that cannot be written.
  static BOOL WriteToRegistry(LPCTSTR portName, int portType, LPCTSTR description, BOOL netPrinting,
                              BOOL useLocalPrinterName, BOOL noCompression, LPCTSTR remoteHost, LPCTSTR remotePrinter,
                              BOOL archived, int maxBandwidth, BOOL dynamicHosting, LPCTSTR dynamicIdentifier,
                              BOOL createSpoolFile);
  // '\' becomes ',' (reverse: ',' becomes '\').
  static CString PortNameToRegistryKey(LPCTSTR name, BOOL reverse);
  // HKLM-relative path of a port's key.
  static CString PortRegistryPath(LPCTSTR monitorName, LPCTSTR portKey);
  static BOOL EnumMonitorPortNames(CStringArray& names, LPCTSTR monitorName);
  static BOOL GetMonitorPorts(CPortArray& ports, LPCTSTR monitorName);
  static int GetTrovanelPortType(LPCTSTR portName);
  static BOOL GetFirstPortOfType(CString& portName, int portType);
  static BOOL IsPortInList(const CPortArray& ports, LPCTSTR portName);
  static CString GetFirstNotInList(const CStringArray& oldNames, const CStringArray& newNames);
  // The name in the port type table; "[Unknown port type]" for any other number.
  static CString GetPortTypeName(int portType);
  // The type name of a port of this system; for another port, what its monitor calls it ("CUPS queue"),
  // "[Unknown port type]" when no monitor has it.
  static CString GetPortTypeName(int portType, LPCTSTR portName);
  static int GetPortTypeFromName(LPCTSTR name);
  static BOOL GetPortTypeNames(CStringArray& names, BOOL special, BOOL family0, BOOL family1);
  static BOOL GetPortTypes(CArray<int>& types, BOOL special, BOOL family0, BOOL family1);
  static BOOL IsPortTypeInList(int portType, const int* types, int count);
  static BOOL GetPortMonitorName(LPCTSTR portName, CString& monitorName);

  // ---- records and Xcv calls (PortConfigXcv.cpp)

  // FALSE (ERROR_INVALID_PARAMETER, logged) when the port name has more than 63 characters or a text
  // does not fit its field: a cut name could address another port.
  static BOOL FillPortConfigInfo(TPortConfigInfo& info, LPCTSTR portName, int portType, LPCTSTR description,
                                 BOOL netPrinting, BOOL useLocalPrinterName, BOOL noCompression, LPCTSTR remoteHosts,
                                 LPCTSTR remotePrinter, BOOL archived, int maxBandwidth, BOOL dynamicHosting,
                                 LPCTSTR dynamicIdentifier, BOOL createSpoolFile);
  // The inputs of "DeletePort", "PortExists" and "GetConfigInfo"; FALSE (logged) for a name of more than 63
  // characters.
  static BOOL FillDeletePortInfo(TDeletePortInfo& info, LPCTSTR portName);
  static BOOL FillPortExistsInfo(TPortExistsInfo& info, LPCTSTR portName);
  static void FillGetConfigInfoRequest(TGetConfigInfoRequest& request);
  // FALSE when the record is not 4276 bytes.
  static BOOL ParsePortConfigInfo(const std::string& record, CString& portName, int& portType, CString& description,
                                  BOOL& netPrinting, BOOL& useLocalPrinterName, BOOL& noCompression,
                                  CString& remoteHosts, CString& remotePrinter, BOOL& archived, int& maxBandwidth,
                                  BOOL& dynamicHosting, CString& dynamicIdentifier, BOOL& createSpoolFile);
  static BOOL AddPortTrovanel(LPCTSTR portName, int portType, LPCTSTR description, BOOL netPrinting,
                              BOOL useLocalPrinterName, BOOL noCompression, LPCTSTR remoteHosts, LPCTSTR remotePrinter,
                              BOOL archived, int maxBandwidth, BOOL dynamicHosting, LPCTSTR dynamicIdentifier,
                              BOOL createSpoolFile);
  static BOOL DeletePortTrovanelS(LPCTSTR portName);
  static BOOL GetConfigPortTrovanel(LPCTSTR portName, int& portType, CString& description, BOOL& netPrinting,
                                    BOOL& useLocalPrinterName, BOOL& noCompression, CString& remoteHosts,
                                    CString& remotePrinter, BOOL& archived, int& maxBandwidth, BOOL& dynamicHosting,
                                    CString& dynamicIdentifier, BOOL& createSpoolFile, BOOL quiet);
  static BOOL SetConfigPortTrovanel(BOOL directRegistry, LPCTSTR portName, int portType, LPCTSTR description,
                                    BOOL netPrinting, BOOL useLocalPrinterName, BOOL noCompression,
                                    LPCTSTR remoteHosts, LPCTSTR remotePrinter, BOOL archived, int maxBandwidth,
                                    BOOL dynamicHosting, LPCTSTR dynamicIdentifier, BOOL createSpoolFile);
  // TRUE with exists set from the monitor's answer (1802: exists, 0: absent).
  static BOOL pcIsPortExistTrovanelS(LPCTSTR portName, BOOL& exists, BOOL quiet);
  static BOOL AddPortForceName(LPCTSTR portName, LPCTSTR monitorName);
  static BOOL DeletePortForceName(LPCTSTR portName, LPCTSTR monitorName);
  // The host goes into the host-address field; the IP address field only holds an IPv4 literal.
  static BOOL AddPortStandardTCPIP(LPCTSTR portName, LPCTSTR host, DWORD portNumber);
  static BOOL DeletePortStandardTCPIP(LPCTSTR portName);
  static BOOL GetConfigPortStandardTCPIP(LPCTSTR portName, CString& host, DWORD& portNumber, BOOL quiet);

  static BOOL AddTrovanelChannelPort(LPCTSTR portName, LPCTSTR description, BOOL noCompression);
  static BOOL AddTrovanelDPort(LPCTSTR portName, LPCTSTR description, BOOL noCompression, LPCTSTR remoteHosts,
                               LPCTSTR remotePrinter);
  static BOOL AddTrovanelSPort(LPCTSTR portName, LPCTSTR description, BOOL noCompression, LPCTSTR remoteHosts);
  static BOOL SetTrovanelDPortConfig(BOOL directRegistry, LPCTSTR portName, LPCTSTR description, BOOL noCompression,
                                     LPCTSTR remoteHosts, LPCTSTR remotePrinter);
  static BOOL SetTrovanelThinPortConfig(BOOL directRegistry, LPCTSTR portName, LPCTSTR description,
                                        BOOL noCompression, LPCTSTR remotePrinter);
  static BOOL TrovanelSPortExists(LPCTSTR portName);
  static BOOL StandardTCPIPPortExists(LPCTSTR portName);
  // Through the spooler's AddPort and DeletePort, for monitors without an Xcv interface.
  static BOOL AddPort(CString& portName, LPCTSTR monitorName);
  static BOOL DeletePort(LPCTSTR portName);

  // ---- dynamic hosts and shared ports (PortConfigHosts.cpp)

  static BOOL AddDynamicHost(LPCTSTR identifier, LPCTSTR host, CString& portNames, CString& error);
  // now and idle in seconds since 1970 (local clock).
  static void ReleaseIdleDynamicHosts(ULONGLONG now, ULONGLONG idle);
  static BOOL RemoveDynamicHosts(LPCTSTR portName);
  static BOOL LeaseSharedPort(CString& portName, int portType, LPCTSTR description, BOOL noCompression,
                              LPCTSTR remoteHost, LPCTSTR remotePrinter);
  static BOOL ReleaseSharedPort(LPCTSTR portName);

  CString PortName;
  int PortType = 1;
  CString Description;
  BOOL NetPrinting = FALSE;
  BOOL Archived = FALSE;
  BOOL Leased = FALSE;
  BOOL UseLocalPrinterName = FALSE;
  BOOL NoCompression = FALSE;
  CString RemoteHost;
  CString RemotePrinter;
  int MaxBandwidth = 0;  // Kb/s
  BOOL DynamicHosting = FALSE;
  CString DynamicIdentifier;
  BOOL CreateSpoolFile = FALSE;
  CString DynamicHostsList;
};
