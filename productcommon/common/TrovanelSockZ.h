// The product's framed protocol endpoint: the endpoint of commonlibcpp/net with the requests that fill
// the product's records (printer lists, port and printer configurations, archive records), and the
// compression-level setting read before every connection to an address.
#pragma once

#include "commonlibcpp/net/SockZ.h"
#include "productcommon/common/ArchiveFileInfos.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"

class CTrovanelSockZ : public CSockZ {
 public:
  CTrovanelSockZ() = default;
  CTrovanelSockZ(SOCKET socket, LPCTSTR name) : CSockZ(socket, name) {}

  // Connection: the level of SockZCompressionLevel is taken first.
  BOOL Connect(const CSockAddress& address, const CSockPort& port);
  // "host[:port]", port 4558 by default.
  BOOL Connect(LPCTSTR hostPort);
  using CSockZ::Connect;

  // Requests with a data reply, read into records.
  BOOL GetPrintersList(CPrinterArray& printers);
  BOOL GetUserPrintersList(LPCTSTR user, LPCTSTR domain, CPrinterArray& printers, UINT printersOnly,
                           LPCTSTR clientAddress, LPCTSTR workstation, UINT enumFlags);
  BOOL GetArchiveFileName(LPCTSTR userName, LPCTSTR localFile, CArchiveFileInfos& record);
  BOOL GetUserArchivedFilesFromSid(LPCTSTR sid, CArchiveFileInfosArray& files);
  BOOL CreateUserPrinter(LPCTSTR userName, LPCTSTR clientName, UINT sessionId, LPCTSTR sessionHost, LPCTSTR printerName,
                         LPCTSTR driverName, BOOL directPrinting, BOOL directNetUSB, LPCTSTR portName, UINT portType,
                         BOOL saveParameters, LPCTSTR localFolder, CString& reply);

  // JSON administration requests on ports and printers: TRUE when the reply's "result" is true.
  BOOL EnumPorts(CPortArray& ports, LPCTSTR monitorName);
  BOOL GetPortConfig(LPCTSTR portName, CPortConfig& config, LPCTSTR monitorName);
  BOOL SetPortConfig(LPCTSTR portName, int portType, LPCTSTR description, BOOL netPrinting, BOOL useLocalPrinterName,
                     BOOL noCompression, LPCTSTR remoteHost, LPCTSTR remotePrinter, BOOL archived, int maxBandwidth,
                     BOOL dynamicHosting, LPCTSTR dynamicIdentifier, BOOL createSpoolFile);
  BOOL SetPortConfig(LPCTSTR portName, const CPortConfig& config);
  BOOL AddPrinter(CString& printerName, LPCTSTR localPrinterName, LPCTSTR remoteHost, LPCTSTR portName,
                  LPCTSTR driverName, LPCTSTR substitutionDriverName, BOOL directPrinting, BOOL directNetUSB,
                  LPCTSTR location, LPCTSTR comment);
  BOOL AddPrinter(CString& printerName, const CPrinterConfig& config);
  BOOL GetPrinterConfig(LPCTSTR printerName, CPrinterConfig& config);
  BOOL SetPrinterConfig(LPCTSTR printerName, LPCTSTR newPrinterName, LPCTSTR localPrinterName, LPCTSTR remoteHost,
                        LPCTSTR portName, LPCTSTR driverName, BOOL directPrinting, BOOL directNetUSB, LPCTSTR comment,
                        LPCTSTR location);
};
