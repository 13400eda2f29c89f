// The print spooler: printers, drivers, ports, monitors and print processors kept under
// HKLM\SYSTEM\CurrentControlSet\Control\Print (SpoolerStore.h), printer security checked on
// OpenPrinter against the calling user, raw jobs spooled to $TROVANEL_ROOT/var/spool/trovanel/ and
// handed to the port's monitor at EndDocPrinter.
//
// Monitors:
// - "Local Port": the port name is an absolute file path, or "NUL" (the data is dropped). The file's
//   folder is reached without a link and written with the rights of the one account that may change it,
//   or the port is refused (PortFolder.h). Only a plain file or a character device takes a job; a
//   device that takes no byte for kPortStallMilliseconds (PortMonitor.h) fails it.
// - "Standard TCP/IP Port": raw TCP to the port's HostName and PortNumber; ports are added and read
//   through XcvData ("AddPort" with PORT_DATA_1, "DeletePort" with DELETE_PORT_DATA_1,
//   "GetConfigInfo" answering PORT_DATA_1).
// - "CUPS Port": the queues of the CUPS server that libcups reaches (CUPS_SERVER, client.conf), each
//   as the port "CUPS:<queue>" and, unless a stored printer has its name, as a printer of that name.
// - "Trovanel Monitor": a stand-in for the product's port monitor. It keeps each port's
//   configuration record as bytes ("AddPort", "DeletePort", "PortExists", "GetConfigInfo",
//   "SetConfigInfo"; the port name is the UTF-16LE text at the start of each record) and writes the
//   data of each job to $TROVANEL_ROOT/var/spool/trovanel/monitor/<port>/<job id>.prn.
#pragma once

#include "platform/Security.h"
#include "platform/SystemTime.h"
#include "platform/Win32Types.h"

struct _devicemode;
typedef _devicemode* LPDEVMODE;

struct PRINTER_DEFAULTS {
  LPTSTR pDatatype;
  LPDEVMODE pDevMode;
  ACCESS_MASK DesiredAccess;
};
typedef PRINTER_DEFAULTS* LPPRINTER_DEFAULTS;

struct PRINTER_INFO_2 {
  LPTSTR pServerName;
  LPTSTR pPrinterName;
  LPTSTR pShareName;
  LPTSTR pPortName;
  LPTSTR pDriverName;
  LPTSTR pComment;
  LPTSTR pLocation;
  LPDEVMODE pDevMode;
  LPTSTR pSepFile;
  LPTSTR pPrintProcessor;
  LPTSTR pDatatype;
  LPTSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

struct PRINTER_INFO_3 {
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
};

struct DOC_INFO_1 {
  LPTSTR pDocName;
  LPTSTR pOutputFile;
  LPTSTR pDatatype;
};

struct JOB_INFO_1 {
  DWORD JobId;
  LPTSTR pPrinterName;
  LPTSTR pMachineName;
  LPTSTR pUserName;
  LPTSTR pDocument;
  LPTSTR pDatatype;
  LPTSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
};

struct JOB_INFO_3 {
  DWORD JobId;
  DWORD NextJobId;
  DWORD Reserved;
};

struct PORT_INFO_1 {
  LPTSTR pName;
};

struct PORT_INFO_2 {
  LPTSTR pPortName;
  LPTSTR pMonitorName;
  LPTSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
};

struct PRINTPROCESSOR_INFO_1 {
  LPTSTR pName;
};

struct DATATYPES_INFO_1 {
  LPTSTR pName;
};

struct MONITOR_INFO_1 {
  LPTSTR pName;
};

struct MONITOR_INFO_2 {
  LPTSTR pName;
  LPTSTR pEnvironment;
  LPTSTR pDLLName;
};

struct DRIVER_INFO_2 {
  DWORD cVersion;
  LPTSTR pName;
  LPTSTR pEnvironment;
  LPTSTR pDriverPath;
  LPTSTR pDataFile;
  LPTSTR pConfigFile;
};

struct DRIVER_INFO_1 {
  LPTSTR pName;
};

// pDependentFiles: file names each ended by a NUL, the list by a second NUL.
struct DRIVER_INFO_3 {
  DWORD cVersion;
  LPTSTR pName;
  LPTSTR pEnvironment;
  LPTSTR pDriverPath;
  LPTSTR pDataFile;
  LPTSTR pConfigFile;
  LPTSTR pHelpFile;
  LPTSTR pDependentFiles;
  LPTSTR pMonitorName;
  LPTSTR pDefaultDataType;
};

#define APD_STRICT_UPGRADE 0x00000001
#define APD_STRICT_DOWNGRADE 0x00000002
#define APD_COPY_ALL_FILES 0x00000004
#define APD_COPY_NEW_FILES 0x00000008

#define ERROR_INVALID_LEVEL 124L
#define ERROR_INVALID_PRINTER_STATE 1906L

#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040

#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define JOB_ACCESS_ADMINISTER 0x00000010
#define JOB_ACCESS_READ 0x00000020
#define PRINTER_ACCESS_MANAGE_LIMITED 0x00000040
#define SERVER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE)
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
#define PRINTER_READ (STANDARD_RIGHTS_READ | PRINTER_ACCESS_USE)
#define PRINTER_WRITE (STANDARD_RIGHTS_WRITE | PRINTER_ACCESS_USE)
#define PRINTER_EXECUTE (STANDARD_RIGHTS_EXECUTE | PRINTER_ACCESS_USE)

#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040

#define PRINTER_STATUS_PAUSED 0x00000001
#define PRINTER_STATUS_ERROR 0x00000002
#define PRINTER_STATUS_PENDING_DELETION 0x00000004
#define PRINTER_STATUS_PAPER_OUT 0x00000010
#define PRINTER_STATUS_OFFLINE 0x00000080
#define PRINTER_STATUS_PRINTING 0x00000400
#define PRINTER_STATUS_NOT_AVAILABLE 0x00001000
#define PRINTER_STATUS_PROCESSING 0x00004000

#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010

#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_CONTROL_SENT_TO_PRINTER 6
#define JOB_CONTROL_LAST_PAGE_EJECTED 7

#define ERROR_PRINT_CANCELLED 63L

#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

// The environment of this machine's drivers and print processors.
#define SPOOLER_ENVIRONMENT "Linux x86-64"

// Printer names: a printer, "" or NULL for the local server, ",XcvMonitor <monitor>" and
// ",XcvPort <port>" for a monitor's configuration interface (an optional server name before the ',').
BOOL OpenPrinter(LPCTSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTS defaults);

#define PRINTER_OPTION_NO_CACHE 1
struct PRINTER_OPTIONS {
  UINT cbSize;
  DWORD dwFlags;
};
// OpenPrinter with options: the spooler is a library of the process and keeps no client-side cache,
// so every open already sees the spooler's own state (PRINTER_OPTION_NO_CACHE is what it always does).
BOOL OpenPrinter2(LPCTSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTS defaults, PRINTER_OPTIONS* options);
BOOL ClosePrinter(HANDLE printer);

// Levels 2 and 3; buffers are filled Win32 style (structures first, texts and descriptors after
// them; with a short buffer, *needed and ERROR_INSUFFICIENT_BUFFER).
BOOL GetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
// Level 3 (needs WRITE_DAC; the owner also WRITE_OWNER): the parts present in the descriptor
// replace those of the printer's.
BOOL SetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command);
// Level 2; a printer needs a port and a driver the spooler knows. Returns an open handle (or NULL).
HANDLE AddPrinter(LPTSTR serverName, DWORD level, LPBYTE buffer);
// Needs DELETE on the handle; the handle stays to be closed.
BOOL DeletePrinter(HANDLE printer);
BOOL EnumPrinters(DWORD flags, LPTSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                  LPDWORD returned);

// The user's default printer: the printer of the per-user value "Device" ("<printer>,winspool,...")
// under HKCU Software\Microsoft\Windows NT\CurrentVersion\Windows, else CUPS's default destination
// (lpoptions, LPDEST/PRINTER, the server's default). *size counts characters with the NUL; FALSE with
// ERROR_FILE_NOT_FOUND when there is none, ERROR_INSUFFICIENT_BUFFER (and *size) when it does not fit.
BOOL GetDefaultPrinter(LPTSTR buffer, LPDWORD size);

BOOL AddPrinterDriver(LPTSTR serverName, DWORD level, LPBYTE buffer);

// Printer data, under the printer's PrinterDriverData key.
DWORD SetPrinterData(HANDLE printer, LPTSTR valueName, DWORD type, LPBYTE data, DWORD size);
DWORD GetPrinterData(HANDLE printer, LPTSTR valueName, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);

// Level 1 with the data type "RAW" (or none); the job id, 0 on failure.
DWORD StartDocPrinter(HANDLE printer, DWORD level, LPBYTE docInfo);
BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written);
// No monitor here answers with data: TRUE with 0 bytes read.
BOOL ReadPrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD read);
// Hands the spooled job to the port's monitor; FALSE with its error when the delivery fails.
BOOL EndDocPrinter(HANDLE printer);

// The jobs of a printer: those this machine's processes hold between StartDocPrinter and their
// delivery (SpoolerJobs.h), then those of its CUPS queue, oldest first of each. Levels 1 and 3; the
// job count of GetPrinter level 2 counts the same jobs.
BOOL EnumJobs(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
              LPDWORD returned);
// Only commands, no level: JOB_CONTROL_CANCEL and JOB_CONTROL_DELETE remove the job (the job's owner,
// or a handle with PRINTER_ACCESS_ADMINISTER); the process that spools it then gets
// ERROR_PRINT_CANCELLED and nothing is delivered. JOB_CONTROL_SENT_TO_PRINTER and
// JOB_CONTROL_LAST_PAGE_EJECTED are accepted for a listed job; pause, resume and restart are not
// supported. ERROR_INVALID_PARAMETER for a job the printer does not hold.
BOOL SetJob(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command);

// Levels 1 and 2.
BOOL EnumPorts(LPTSTR serverName, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
BOOL EnumMonitors(LPTSTR serverName, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
// There is no window to ask for a name: "Trovanel Monitor" makes the next free port "TRVNL<n>:";
// the other monitors add their ports through XcvData.
BOOL AddPort(LPTSTR serverName, HWND window, LPTSTR monitorName);
BOOL DeletePort(LPTSTR serverName, HWND window, LPTSTR portName);

// A command to the monitor of an Xcv handle; *status is the monitor's Win32 answer.
BOOL XcvData(HANDLE xcv, LPCTSTR dataName, LPBYTE input, DWORD inputSize, LPBYTE output, DWORD outputSize,
             LPDWORD outputNeeded, LPDWORD status);

// Drivers (levels 1, 2 and 3). A driver's files are file names of the driver directory
// ($TROVANEL_ROOT/var/lib/trovanel/spool/drivers/<environment>), which the installer copies there
// first: nothing of a driver is ever run. The environment is SPOOLER_ENVIRONMENT (or NULL, ""); the
// listing is in the store's order.
BOOL AddPrinterDriverEx(LPTSTR serverName, DWORD level, LPBYTE buffer, DWORD fileCopyFlags);
BOOL EnumPrinterDrivers(LPTSTR serverName, LPTSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                        LPDWORD needed, LPDWORD returned);
// ERROR_UNKNOWN_PRINTER_DRIVER for a driver not installed, ERROR_PRINTER_DRIVER_IN_USE while a
// printer uses it. The driver's files stay.
BOOL DeletePrinterDriver(LPTSTR serverName, LPTSTR environment, LPTSTR driverName);
// Level 1: the folder's path; *needed and the buffer's size count bytes.
BOOL GetPrinterDriverDirectory(LPTSTR serverName, LPTSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                               LPDWORD needed);

// The one print processor, "winprint", which takes "RAW" only (the only data type spooled). Level 1;
// ERROR_UNKNOWN_PRINTPROCESSOR for another name.
BOOL EnumPrintProcessors(LPTSTR serverName, LPTSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                         LPDWORD needed, LPDWORD returned);
BOOL EnumPrintProcessorDatatypes(LPTSTR serverName, LPTSTR printProcessorName, DWORD level, LPBYTE buffer,
                                 DWORD size, LPDWORD needed, LPDWORD returned);
BOOL GetPrintProcessorDirectory(LPTSTR serverName, LPTSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                LPDWORD needed);

// Monitors are the spooler's own (Spooler.h's list); installing one records it under
// Monitors\<name> with its file ("Driver"): ERROR_MOD_NOT_FOUND for a monitor the spooler does not
// have, ERROR_PRINT_MONITOR_ALREADY_INSTALLED when it is recorded. Deleting removes that record with
// its ports: ERROR_UNKNOWN_PRINT_MONITOR when none, ERROR_PRINT_MONITOR_IN_USE while a printer uses
// one of its ports.
BOOL AddMonitor(LPTSTR serverName, DWORD level, LPBYTE monitors);
BOOL DeleteMonitor(LPTSTR serverName, LPTSTR environment, LPTSTR monitorName);

// The user's default printer: "Device" = "<printer>,winspool" under HKCU
// Software\Microsoft\Windows NT\CurrentVersion\Windows; ERROR_INVALID_PRINTER_NAME for a printer the
// spooler does not know.
BOOL SetDefaultPrinter(LPCTSTR printerName);
