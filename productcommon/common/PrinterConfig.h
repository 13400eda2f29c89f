// One printer's configuration, and one printer as the framed protocol's printer lists give it.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/Array.h"
#include "platform/Security.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

struct TPrinter {
  CString PrinterName;
  CString Comment;
  CString Location;
  CString DriverName;
  CString PortName;
  CString ShareName;
  CString Reserved1;
  CString Reserved2;
  BOOL IsDirectPrinting = FALSE;
  BOOL IsDirectNetUSB = FALSE;
  BOOL IsDefault = FALSE;
  DWORD Status = 0;
  DWORD Jobs = 0;

  // One item of the printers list text: eleven fields, each followed by '!'. The list's separators
  // '!' and '*' inside a text become '_', so no name can add a field or a printer.
  static CString ToText(const TPrinter& printer);
};

typedef CArray<TPrinter> CPrinterArray;

// Port type of a printer whose port is no port of the product.
#define PORT_TYPE_NONE 999

class CPrinterConfig {
 public:
  void Set(LPCTSTR printerName, LPCTSTR comment, LPCTSTR location, LPCTSTR driverName, LPCTSTR shareName,
           LPCTSTR portName, DWORD jobs, DWORD status, int portType, LPCTSTR localPrinterName, BOOL directPrinting,
           BOOL directNetUSB, LPCTSTR remoteHost);

  // Adds the printer's members to json (the share name is not carried); reads them back.
  void ToJson(CJSon& json) const;
  void FromJson(const CJSon& json);

  // The items of TPrinter::ToText joined by '*'.
  static CString BuildPrintersList(const CPrinterArray& printers);
  // Items separated by '*', fields by '!'; an item without a printer name, or with more than eleven
  // fields, is skipped.
  static void ParsePrintersList(CPrinterArray& printers, LPCTSTR text);

  // Level-2 listings of the local spooler, in its order (PRINTER_ENUM_CONNECTIONS added when asked).
  // On failure: FALSE, "Unable to enumerate printers [step n] (%s)" logged and put into error.
  static BOOL EnumPrinters(CPrinterArray& printers, BOOL connections, CString* error, DWORD flags);
  static BOOL EnumPrinterNames(CStringArray& names, BOOL connections, CString* error, DWORD flags);

  // Empties names, then adds the local printers of the EnumPrinters flags in enumeration order; with
  // a monitor name (NULL or empty for all), only those printing to one of that monitor's ports.
  // FALSE when the printers or the monitor's ports cannot be listed.
  static BOOL EnumMonitorPrinterNames(CStringArray& names, LPCTSTR monitorName, DWORD flags);
  // The product's printers: those on the product monitor's ports and, whatever its port, the local
  // printer the raw port feeds (TrovanelSvcLPDRedirectPrinter while TrovanelSvcLPDActivated), such as
  // the first run's file printer.
  static BOOL EnumProductPrinterNames(CStringArray& names, DWORD flags);
  // The printers whose port text equals port (without case).
  static BOOL EnumPortPrinterNames(CStringArray& names, LPCTSTR port, DWORD flags);
  // The names joined by the separator; "[Error: (%s)]" when they cannot be listed.
  static CString GetPrinterNamesText(BOOL connections, TCHAR separator, DWORD flags);
  static BOOL IsMonitorPrinter(LPCTSTR printerName, LPCTSTR monitorName);
  // The printers list text of the local printers; "" when they cannot be listed.
  static CString GetLocalPrintersList(BOOL connections);
  // The spooler's default printer of the user; "" when there is none.
  static CString GetDefaultPrinterName();
  static BOOL IsDefaultPrinter(LPCTSTR printerName);
  // One text per set status bit in the table's order, joined by ','.
  static CString GetStatusText(DWORD status);

  // ---- one printer and its product data (PrinterConfigData.cpp). The product's values are printer
  // data "TV_<name>", REG_BINARY holding ANSI text and one NUL.

  BOOL ReadPrinterConfig(LPCTSTR printerName);
  static BOOL ReadLocalPrinterName(LPCTSTR printerName, CString& localName);
  static BOOL ReadPrinterRemoteHost(LPCTSTR printerName, CString& remoteHost);
  // FALSE with the spooler's error at the first step or write that fails; a local name or remote host
  // that does not fit its value is refused before anything changes, never cut.
  static BOOL SetPrinterConfig(LPCTSTR printerName, LPCTSTR newPrinterName, LPCTSTR localName, LPCTSTR remoteHost,
                               LPCTSTR portName, LPCTSTR driverName, BOOL directPrinting, BOOL directNetUSB,
                               LPCTSTR comment, LPCTSTR location);
  static BOOL GetPrinterSpecialRights(LPCTSTR printerName, CStringArray& users, CStringArray& subnets,
                                      CStringArray& adous, CStringArray& workStations, CString& error);
  // FALSE with the spooler's error at the first list that cannot be written; a list that does not fit
  // its value (8191 bytes, items of at most 1023) is refused, never cut.
  static BOOL SetPrinterSpecialRights(LPCTSTR printerName, const CStringArray& users, const CStringArray& subnets,
                                      const CStringArray& adous, const CStringArray& workStations, CString& error);

  static BOOL ReadLocalName(HANDLE printer, CString& text);
  static BOOL ReadRemoteHost(HANDLE printer, CString& text);
  static DWORD IsDirectPrinting(HANDLE printer);
  static DWORD IsDirectNetUSB(HANDLE printer);
  static BOOL ReadSpecialRightsUsers(HANDLE printer, CStringArray& list);
  static BOOL ReadSpecialRightsSubnets(HANDLE printer, CStringArray& list);
  static BOOL ReadSpecialRightsADOUs(HANDLE printer, CStringArray& list);
  static BOOL ReadSpecialRightsWorkStations(HANDLE printer, CStringArray& list);
  // A text over 511 (local name) or 127 bytes (remote host) is refused, not cut: ERROR_INVALID_PARAMETER.
  static BOOL SetLocalName(HANDLE printer, LPCTSTR text);
  static BOOL SetRemoteHost(HANDLE printer, LPCTSTR text);
  static BOOL SetDirectPrinting(HANDLE printer, DWORD value);
  static BOOL SetDirectNetUSB(HANDLE printer, DWORD value);
  static BOOL SetSpecialRightsUsers(HANDLE printer, const CStringArray& list);
  static BOOL SetSpecialRightsSubnets(HANDLE printer, const CStringArray& list);
  static BOOL SetSpecialRightsADOUs(HANDLE printer, const CStringArray& list);
  static BOOL SetSpecialRightsWorkStations(HANDLE printer, const CStringArray& list);

  // ---- creation and removal (PrinterConfigCreate.cpp)

  // A printer whose security step or data write fails is deleted again: FALSE, never a printer left
  // with the default rights; a local name or remote host that does not fit is refused before the printer
  // is added. With a user account, Everyone's entries go and the user gets 0xF000C.
  static BOOL AddPrinter(LPCTSTR printerName, LPCTSTR localName, LPCTSTR remoteHost, LPCTSTR portName,
                         LPCTSTR driverName, LPCTSTR substitutionDriverName, BOOL directPrinting, BOOL directNetUSB,
                         LPCTSTR location, LPCTSTR comment, PSECURITY_DESCRIPTOR security, LPCTSTR userAccount);
  static BOOL CreatePrinter(LPCTSTR printerName, LPCTSTR localName, LPCTSTR remoteHost, LPCTSTR portName,
                            LPCTSTR driverName, LPCTSTR substitutionDriverName, BOOL directPrinting, BOOL directNetUSB,
                            LPCTSTR location, LPCTSTR comment);
  // Waits for the queue, cancelling its jobs, for at most `passes` seconds; force skips that wait, never
  // a failed deletion (FALSE with the spooler's error).
  static BOOL DeletePrinter(LPCTSTR printerName, DWORD passes, BOOL force);
  static BOOL GetPrinterStatusAndJobs(HANDLE printer, DWORD& status, DWORD& jobs);
  static BOOL CancelAllJobs(HANDLE printer);

  const CString& GetPrinterName() const { return m_printerName; }
  const CString& GetComment() const { return m_comment; }
  const CString& GetLocation() const { return m_location; }
  const CString& GetDriverName() const { return m_driverName; }
  const CString& GetShareName() const { return m_shareName; }
  const CString& GetPortName() const { return m_portName; }
  const CString& GetLocalPrinterName() const { return m_localPrinterName; }
  const CString& GetRemoteHost() const { return m_remoteHost; }
  BOOL IsDirectPrinting() const { return m_directPrinting; }
  BOOL IsDirectNetUSB() const { return m_directNetUSB; }
  void SetPortName(LPCTSTR portName) { m_portName = portName ? portName : ""; }
  int GetPortType() const { return m_portType; }
  // The port type's name as FromJson read it (the service names another monitor's port, "Local Port");
  // empty for a printer read otherwise.
  const CString& GetPortTypeText() const { return m_portTypeText; }
  DWORD GetStatus() const { return m_status; }
  DWORD GetJobs() const { return m_jobs; }

 private:
  // Whether the local name (511 bytes in the ANSI code page) and the remote host (127) fit their values;
  // FALSE with an Error line and ERROR_INVALID_PARAMETER, so that callers change nothing.
  static BOOL PrinterDataFits(LPCTSTR localName, LPCTSTR remoteHost);

  CString m_printerName;
  CString m_comment;
  CString m_location;
  CString m_driverName;
  CString m_shareName;
  CString m_portName;
  CString m_localPrinterName;
  CString m_remoteHost;
  BOOL m_directPrinting = FALSE;
  BOOL m_directNetUSB = FALSE;
  int m_portType = PORT_TYPE_NONE;
  CString m_portTypeText;
  DWORD m_status = 0;
  DWORD m_jobs = 0;
};
