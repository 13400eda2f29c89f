// MonitorManager: drivers, printers and new ports.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/FileText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/ProtectedPath.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "console/setup/MonitorManager.h"
#include "console/setup/MonitorManagerLog.h"
#include "platform/FileReplace.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

// Names the port monitor that AddPrinterOnPortType asks for a new port. TPrinterOptions::monitor
// repeats the same text as its default, so a change here has to be made there too.
const char kTrovanelMonitor[] = "Trovanel Monitor";

struct TPortTypeName {
  LPCTSTR name;
  int type;
};
// The numbers go unchanged to CPortConfig as the port's type. No entry may use 0, because
// FindPortTypeName returns 0 for a name that is not in the table. GetPortTypeNames lists the names
// in this order.
const TPortTypeName kPortTypes[] = {{"Thin", 1}, {"PDF", 2}, {"Archive", 8}, {"ThinDirect", 9}, {"ThinMappingDirect", 10}};

// Cuts after the last separator of either kind, so Windows and Unix paths both work. In
// "C:\drv\a.dll" the last backslash is at index 6, and Mid(7) gives "a.dll". A path without a
// separator comes back whole, one that ends in a separator gives "", and null gives "" as well.
CString FileNameOf(LPCTSTR path) {
  CString text(path ? path : "");
  int slash = std::max(text.ReverseFind('/'), text.ReverseFind('\\'));
  return slash < 0 ? text : text.Mid(slash + 1);
}

// Copies one driver file into the folder under its bare name, after expanding environment
// variables in the source path. The protection check, the read and the write all use the expanded
// path. A FALSE result has already been logged here, so InstallPrinterDriver just returns.
BOOL CopyIntoFolder(LPCTSTR source, const CString& folder) {
  CString expanded = ExpandEnvVars(source, FALSE);
  CString target = CombinePath(folder, FileNameOf(expanded));
  MM_LOG(PRIORITY_INFO, Info, "Copying file '%s' to %s...", expanded.GetString(), folder.GetString());
  // The spooler keeps what root installs: only a file no other account may change.
  CString reason;
  if (!CProtectedPath::IsProtectedFile(expanded, reason)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to copy file '%s' to '%s' (%s).", expanded.GetString(), folder.GetString(),
           reason.GetString());
    return FALSE;
  }
  std::string bytes;
  // The file is held in memory between the read and the write, with a limit of 512 MiB passed to
  // the read. Because of the ||, the write starts only after the read has succeeded, so a source
  // that cannot be read leaves the target as it was.
  if (!ReadFileBounded(expanded, 512u * 1024 * 1024, bytes) ||
      !WriteFileReplacing(target, bytes, 0644)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to copy file '%s' to '%s' (%s).", expanded.GetString(), folder.GetString(),
           MonitorManager::GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "File '%s' copied to %s.", expanded.GetString(), folder.GetString());
  return TRUE;
}

// The dependent files' paths of the argument (see InstallPrinterDriver).
BOOL DependentPaths(LPCTSTR argument, LPCTSTR const* mainFiles, CStringArray& paths) {
  CString text(argument);
  if (text.Left(1) != "@") {
    int position = 0;
    // Tokenize moves position along the text and makes it negative when no token is left. The loop
    // therefore tests position and not the item.
    for (CString item = text.Tokenize(",", position); position >= 0; item = text.Tokenize(",", position)) {
      paths.Add(item);
    }
    return TRUE;
  }
  CString listFile = ExpandEnvVars(text.Mid(1), FALSE);
  CFileText file;
  if (!file.Open(listFile, CFile::modeRead | CFile::shareDenyNone)) {
    MM_LOG(PRIORITY_ERROR, Error, "Unable to open file '%s' (%s)", listFile.GetString(), GetLastErrorText());
    return FALSE;
  }
  // Names in the list file are relative to the folder of the list file, not to the current
  // directory. This lets a driver folder be moved as a whole, together with its list.
  CString base = GetPathPart(listFile, 0);
  MM_LOG(PRIORITY_DEBUG, Debug, "BasePath=%s", base.GetString());
  CString name;
  UINT length = 0;
  while (file.Gets(name, 2 * 261, length)) {
    name.Trim();
    // Starting with the emptiness test makes a blank line count as repeated, so it skips the
    // comparisons below and is dropped by the same continue.
    BOOL repeated = name.IsEmpty();
    for (int i = 0; i < 4 && !repeated; ++i) {
      // A main file has already been copied by InstallPrinterDriver, so it must not appear again
      // as a dependent. Both its full argument and its bare name are compared, ignoring case: with
      // the main file "/drv/Abc.so", the lines "/drv/abc.so" and "ABC.SO" are both skipped.
      repeated = name.CompareNoCase(mainFiles[i]) == 0 || name.CompareNoCase(FileNameOf(mainFiles[i])) == 0;
    }
    if (repeated) continue;
    MM_LOG(PRIORITY_DEBUG, Debug, "Adding file '%s'...", name.GetString());
    paths.Add(CombinePath(base, name));
  }
  return TRUE;
}

// An empty string is the failure signal, which InstallPrinterDriver tests before it copies
// anything.
CString DriverDirectory() {
  char folder[MAX_PATH * 4];
  DWORD needed = 0;
  if (!::GetPrinterDriverDirectory(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof(folder), &needed)) {
    return "";
  }
  return folder;
}

// The spooler's level-3 driver listing in a buffer of the caller.
BOOL EnumDrivers(std::vector<BYTE>& buffer, DWORD& count, DWORD level) {
  DWORD needed = 0;
  count = 0;
  // This first call passes no buffer and only asks for the size. ERROR_INSUFFICIENT_BUFFER is its
  // normal outcome when drivers exist; any other error ends the enumeration.
  if (!EnumPrinterDrivers(nullptr, nullptr, level, nullptr, 0, &needed, &count) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return FALSE;
  }
  // The extra byte keeps the vector from being empty, so data() points to real storage even when
  // needed is 0. The call below is still told the exact size.
  buffer.assign(needed + 1, 0);
  return EnumPrinterDrivers(nullptr, nullptr, level, buffer.data(), needed, &needed, &count);
}

// The install and uninstall scripts of an exported driver (for the product's monitor-manager tool,
// INSTALL_DIR and DRIVER_DIR set by their caller). A name that would change the script's meaning
// (a quote, '$', '`' or '\\') gets no scripts.
void WriteCommandFiles(const DRIVER_INFO_3& d, LPCTSTR targetDir) {
  // The order driver, data, config, help is the parameter order of InstallPrinterDriver, and the
  // script's arguments follow it. Every name placed in the scripts must be in this array, since
  // the loop below checks only what is listed here.
  CString names[5] = {d.pName, FileNameOf(d.pDriverPath), FileNameOf(d.pDataFile), FileNameOf(d.pConfigFile),
                      FileNameOf(d.pHelpFile)};
  for (const CString& name : names) {
    if (name.FindOneOf("\"$`\\") >= 0) {
      MM_LOG(PRIORITY_ERROR, Error, "Unable to creation file '%s' (%s)", "TrovanelMMDriverInstall.sh",
             "a name holds a quote, '$', '`' or '\\'");
      return;
    }
  }
  // Each name stands between double quotes, so spaces in a driver name are harmless, while the
  // characters rejected above would keep their special meaning there. The last argument has the
  // "@" form that DependentPaths reads as a list file, and it names the list that
  // ExportPrinterDriver writes.
  CString install = FormatString(
      "#!/bin/sh\necho Installing driver \"%s\"...\n\"$INSTALL_DIR/TrovanelMonMngr\" -ad \"%s\" \"$DRIVER_DIR/%s\" "
      "\"$DRIVER_DIR/%s\" \"$DRIVER_DIR/%s\" \"$DRIVER_DIR/%s\" @\"$DRIVER_DIR/DriverDepFiles.txt\"\n",
      names[0].GetString(), names[0].GetString(), names[1].GetString(), names[2].GetString(), names[3].GetString(),
      names[4].GetString());
  CString uninstall = FormatString(
      "#!/bin/sh\necho Uninstalling driver \"%s\"...\n\"$INSTALL_DIR/TrovanelMonMngr\" -rd \"%s\"\n",
      names[0].GetString(), names[0].GetString());
  const std::pair<LPCTSTR, CString> files[] = {{"TrovanelMMDriverInstall.sh", install},
                                               {"TrovanelMMDriverUninstall.sh", uninstall}};
  for (const auto& file : files) {
    MM_LOG(PRIORITY_INFO, Info, "Generating command files %s...", file.first);
    // Mode 0755 lets the scripts be run directly, while the exported data files get 0644. If one
    // script fails, the loop still tries the other.
    if (!WriteFileReplacing(CombinePath(targetDir, file.first), std::string(file.second.GetString()), 0755)) {
      MM_LOG(PRIORITY_ERROR, Error, "Unable to creation file '%s' (%s)", file.first, GetLastErrorText());
    }
  }
}

}  // namespace

// The logger is looked up on the first call and kept in a function-local static, so later calls
// just return the pointer. The constructor calls this to have the lookup done early.
CLogger* MonitorManagerLog() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.MonitorManager");
  return s_log;
}

MonitorManager::MonitorManager() { MonitorManagerLog(); }

CString MonitorManager::GetDriverEnvironment() { return SPOOLER_ENVIRONMENT; }

// Turns the cVersion of a driver record into text for the log of ExportPrinterDriver. Drivers
// added by InstallPrinterDriver carry version 3. Unknown numbers give a placeholder, not an error.
CString MonitorManager::GetDriverVersionName(DWORD version) {
  switch (version) {
    case 0: return "Windows 95/98/Me";
    case 1: return "Windows NT 3.51";
    case 2: return "Windows NT 4.0";
    case 3: return "Windows 2000/XP";
    default: return "[Unknown]";
  }
}

CString MonitorManager::GetSystemErrorText() {
  // The code is read before anything else can change it. For the same reason callers have to ask
  // for this text right after the failed call, before any cleanup; see RemovePrinter.
  DWORD code = GetLastError();
  const char* message = FindSystemMessage(code);
  if (!message) return FormatString("Error code %u (%s)", static_cast<UINT>(code), GetErrorText(code));
  // A code with a known message is shown as eight hex digits, for example 1796 as "(00000704h)". A
  // code without one takes the branch above and is shown in decimal.
  return FormatString("%s (%08lXh)", message, static_cast<unsigned long>(code));
}

// Compares names without regard to case and hands back the spelling the spooler holds. FALSE means
// either that no driver matched or that the enumeration failed, and only the second case logs an
// error. installedName is left untouched on FALSE.
BOOL MonitorManager::FindPrinterDriver(LPCTSTR driverName, CString& installedName) {
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!EnumDrivers(buffer, count, 1)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to enumerate printer drivers (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_DEBUG, Debug, "Total number of printer drivers : %d", static_cast<int>(count));
  const DRIVER_INFO_1* drivers = reinterpret_cast<const DRIVER_INFO_1*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (CString(drivers[i].pName).CompareNoCase(driverName) == 0) {
      installedName = drivers[i].pName;
      MM_LOG(PRIORITY_DEBUG, Debug, "Driver name '%s' found.", installedName.GetString());
      return TRUE;
    }
  }
  return FALSE;
}

// Works in three steps: copy the four main files into the spooler's driver directory, copy the
// dependent files there, then register the driver. The copying has to come first because the
// record passed to AddPrinterDriverEx holds bare file names, which are looked up in that
// directory. The first failed step ends the installation.
BOOL MonitorManager::InstallPrinterDriver(LPCTSTR driverName, LPCTSTR driverFile, LPCTSTR dataFile,
                                          LPCTSTR configFile, LPCTSTR helpFile, LPCTSTR dependentFiles) {
  CString environment = GetDriverEnvironment();
  MM_LOG(PRIORITY_INFO, Info, "Adding printer driver '%s' for env '%s'...", driverName, environment.GetString());
  CString folder = DriverDirectory();
  if (folder.IsEmpty()) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to to get printer driver directory (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_DEBUG, Debug, "printer driver directory:%s", folder.GetString());
  // DependentPaths walks exactly four entries of this array, so its loop must change along with
  // the number of files here.
  LPCTSTR files[] = {driverFile, dataFile, configFile, helpFile};
  for (LPCTSTR file : files) {
    if (!CopyIntoFolder(file, folder)) return FALSE;
  }
  // Collects the dependent names in the multi-string form the spooler expects: each name ends with
  // a NUL, and one more NUL closes the list. std::string is used because it can hold NULs in the
  // middle.
  std::string list;
  if (dependentFiles && *dependentFiles) {
    MM_LOG(PRIORITY_INFO, Info, "Applying dependent files [%s]...", dependentFiles);
    CStringArray paths;
    if (!DependentPaths(dependentFiles, files, paths)) return FALSE;
    for (int i = 0; i < paths.GetSize(); ++i) {
      MM_LOG(PRIORITY_INFO, Info, "Adding dependent file '%s'...", paths[i].GetString());
      if (!CopyIntoFolder(paths[i], folder)) return FALSE;
      // The path is expanded just as CopyIntoFolder does it, so the registered name is that of the
      // file just copied.
      CString name = FileNameOf(ExpandEnvVars(paths[i], FALSE));
      // The + 1 takes the name's own terminator along. "a.so" and "bc.so" add 5 and 6 bytes, so
      // the size logged below is 11, and the closing NUL makes it 12.
      list.append(name.GetString(), static_cast<size_t>(name.GetLength()) + 1);
    }
    MM_LOG(PRIORITY_INFO, Info, "Size:%d", static_cast<int>(list.size()));
  }
  list += '\0';
  // The record below only borrows pointers, so these strings, the environment and the list must
  // stay alive and unchanged until AddPrinterDriverEx returns.
  CString names[4] = {FileNameOf(driverFile), FileNameOf(dataFile), FileNameOf(configFile), FileNameOf(helpFile)};
  DRIVER_INFO_3 info{};
  info.cVersion = 3;
  info.pName = const_cast<LPTSTR>(driverName);
  info.pEnvironment = const_cast<LPTSTR>(environment.GetString());
  info.pDriverPath = const_cast<LPTSTR>(names[0].GetString());
  info.pDataFile = const_cast<LPTSTR>(names[1].GetString());
  info.pConfigFile = const_cast<LPTSTR>(names[2].GetString());
  info.pHelpFile = const_cast<LPTSTR>(names[3].GetString());
  info.pDependentFiles = list.data();
  info.pDefaultDataType = const_cast<LPTSTR>("RAW");
  MM_LOG(PRIORITY_INFO, Info, "Adding printer driver '%s'...", driverName);
  if (!AddPrinterDriverEx(nullptr, 3, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to add printer driver '%s' (%s)", driverName, GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "printer driver '%s' successfully added.", driverName);
  return TRUE;
}

// Ignores case, so "pdf" gives 2. The result 0 means an unknown name, which AddPrinterOnPortType
// turns into ERROR_INVALID_PARAMETER.
int MonitorManager::FindPortTypeName(LPCTSTR name) {
  for (const TPortTypeName& entry : kPortTypes) {
    if (CString(name).CompareNoCase(entry.name) == 0) return entry.type;
  }
  return 0;
}

// The separator is added only once names holds something, so the text neither starts nor ends with
// a comma: "Thin, PDF, Archive, ThinDirect, ThinMappingDirect".
CString MonitorManager::GetPortTypeNames() {
  CString names;
  for (const TPortTypeName& entry : kPortTypes) names += (names.IsEmpty() ? "" : ", ") + CString(entry.name);
  return names;
}

// Creates only what is not there yet, in the order in which the parts depend on each other: port,
// driver, printer. An existing port of the type or a driver of the name is reused, and the file
// arguments matter only when the driver has to be installed.
BOOL MonitorManager::AddPrinterOnPortType(LPCTSTR printerName, LPCTSTR portTypeName, LPCTSTR driverName,
                                          LPCTSTR driverFile, LPCTSTR dataFile, LPCTSTR configFile,
                                          LPCTSTR helpFile, LPCTSTR dependentFiles) {
  MM_LOG(PRIORITY_INFO, Info, "Creating Trovanel printer:'%s', port type:'%s', Driver name:'%s'...", printerName,
         portTypeName, driverName);
  int portType = FindPortTypeName(portTypeName);
  if (!portType) {
    MM_LOG(PRIORITY_ERROR, Error, "Unsupported port type: '%s'", portTypeName);
    // Set after the log call, so that logging cannot replace the code the caller is to find.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "Checking if printer '%s' already exists...", printerName);
  CStringArray printers;
  CPrinterConfig::EnumPrinterNames(printers, FALSE, nullptr, PRINTER_ENUM_LOCAL);
  for (int i = 0; i < printers.GetSize(); ++i) {
    // A printer of the same name, in any case, counts as success whatever port or driver it uses.
    // The test stands before the other steps so that a repeated run creates no port and installs
    // no driver.
    if (printers[i].CompareNoCase(printerName) == 0) {
      MM_LOG(PRIORITY_WARN, Warn, "Printer '%s' already exists, nothing will be done.", printerName);
      return TRUE;
    }
  }
  MM_LOG(PRIORITY_INFO, Info, "Checking if a port of type '%s' already exists...", portTypeName);
  CString port;
  // Either branch leaves the port's name in port: here it is the first one found of the type,
  // below it is the new one that AddPort fills in. CreatePrinter then uses it without knowing
  // which case applied.
  if (CPortConfig::GetFirstPortOfType(port, portType)) {
    MM_LOG(PRIORITY_INFO, Info, "A port of this type already exists: '%s'", port.GetString());
  } else {
    MM_LOG(PRIORITY_INFO, Info, "Port of type '%s' doesn't exist, creating...", portTypeName);
    if (!CPortConfig::AddPort(port, kTrovanelMonitor)) {
      MM_LOG(PRIORITY_ERROR, Error, "unable to add port (%s)", GetLastErrorText());
      return FALSE;
    }
    // AddPort was given only the monitor, not the type. This call ties the type to the new port,
    // so it must follow AddPort and come before the printer is created on that port.
    if (!CPortConfig::WriteToRegistry(port, portType, "Trovanel auto created port", FALSE, FALSE, FALSE, "", "", FALSE,
                                      0, FALSE, "", FALSE)) {
      MM_LOG(PRIORITY_ERROR, Error, "Unable to change port configuration for port '%s' (%s)", port.GetString(),
             GetLastErrorText());
      return FALSE;
    }
    MM_LOG(PRIORITY_INFO, Info, "New created port:'%s'.", port.GetString());
  }
  MM_LOG(PRIORITY_INFO, Info, "Checking if driver '%s' already exists...", driverName);
  CString installed;
  if (FindPrinterDriver(driverName, installed)) {
    MM_LOG(PRIORITY_INFO, Info, "Driver name '%s' already installed.", installed.GetString());
  } else {
    MM_LOG(PRIORITY_INFO, Info, "Adding driver name '%s'...", driverName);
    if (!InstallPrinterDriver(driverName, driverFile, dataFile, configFile, helpFile, dependentFiles)) return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "Adding printer '%s'...", printerName);
  if (!CPrinterConfig::CreatePrinter(printerName, "", "", port, driverName, nullptr, FALSE, FALSE, "",
                                     "Trovanel Monitor Manager auto created printer")) {
    MM_LOG(PRIORITY_ERROR, Error, "Unable to add printer '%s' (%s)", printerName, GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "Printer '%s' successfully added.", printerName);
  return TRUE;
}

// Copies the files of each driver entry with this name into targetDir and describes them there, in
// a form that InstallPrinterDriver can take back through "@" and the list file. The first file
// that cannot be copied or written ends the export with FALSE.
BOOL MonitorManager::ExportPrinterDriver(LPCTSTR driverName, LPCTSTR targetDir, LPCTSTR commandFiles) {
  MM_LOG(PRIORITY_INFO, Info, "Copying driver's '%s' files to '%s'...", driverName, targetDir);
  // Only "yes", in any case, asks for the scripts; null or any other text exports without them.
  BOOL withCommands = commandFiles && CString(commandFiles).CompareNoCase("yes") == 0;
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!EnumDrivers(buffer, count, 3)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to enumerate printer drivers (%s)", GetLastErrorText());
    return FALSE;
  }
  CString source = DriverDirectory();
  const DRIVER_INFO_3* drivers = reinterpret_cast<const DRIVER_INFO_3*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const DRIVER_INFO_3& d = drivers[i];
    if (CString(d.pName).CompareNoCase(driverName) != 0) continue;
    MM_LOG(PRIORITY_INFO, Info, "Printer driver name : %s", d.pName);
    MM_LOG(PRIORITY_INFO, Info, "%s", CString('-', 60).GetString());
    MM_LOG(PRIORITY_INFO, Info, "Version     : %s", GetDriverVersionName(d.cVersion).GetString());
    MM_LOG(PRIORITY_INFO, Info, "Envrionment : %s", d.pEnvironment);
    CStringArray dependents;
    SplitMultiString(d.pDependentFiles, dependents);
    CStringArray files;
    for (LPCTSTR file : {d.pDriverPath, d.pDataFile, d.pConfigFile, d.pHelpFile}) files.Add(file);
    for (int f = 0; f < dependents.GetSize(); ++f) files.Add(dependents[f]);
    for (int f = 0; f < files.GetSize(); ++f) {
      // Only the file name of the registered path is used and looked up in the spooler's driver
      // directory: a record with "/x/y/drv.so" is copied from drv.so in that directory. All files
      // land side by side in targetDir, without subfolders.
      CString from = CombinePath(source, FileNameOf(files[f]));
      MM_LOG(PRIORITY_INFO, Info, "Copying '%s' to '%s'...", from.GetString(), targetDir);
      if (!CopyFileContent(CombinePath(targetDir, FileNameOf(files[f])), from)) {
        MM_LOG(PRIORITY_ERROR, Error, "Unable to copy file '%s' to '%s' (%s)", from.GetString(), targetDir,
               GetLastErrorText());
        return FALSE;
      }
    }
    MM_LOG(PRIORITY_INFO, Info, "%s", "Generating Driver.ini file...");
    // Written only after every copy has succeeded, so a failed copy does not produce a new
    // description. DependentFiles holds the name of the list file, not the dependent names
    // themselves.
    CString ini = FormatString("[PrinterDriver]\r\nDriverFile=%s\r\nDataFile=%s\r\nConfigFile=%s\r\nHelpFile=%s\r\n"
                               "DependentFiles=%s\r\n",
                               FileNameOf(d.pDriverPath).GetString(), FileNameOf(d.pDataFile).GetString(),
                               FileNameOf(d.pConfigFile).GetString(), FileNameOf(d.pHelpFile).GetString(),
                               "DriverDepFiles.txt");
    CString list;
    // One bare name per line, main files left out. On reinstalling, DependentPaths trims the line
    // ending and joins each name to the folder of the list, which is where the files were copied.
    for (int f = 0; f < dependents.GetSize(); ++f) list += FileNameOf(dependents[f]) + "\r\n";
    CString iniPath = CombinePath(targetDir, "Driver.ini"), listPath = CombinePath(targetDir, "DriverDepFiles.txt");
    if (!WriteFileReplacing(iniPath, std::string(ini.GetString()), 0644) ||
        !WriteFileReplacing(listPath, std::string(list.GetString()), 0644)) {
      MM_LOG(PRIORITY_ERROR, Error, "Unable to create Driver.ini file '%s' (%s)", iniPath.GetString(),
             GetLastErrorText());
      return FALSE;
    }
    if (withCommands) WriteCommandFiles(d, targetDir);
    MM_LOG(PRIORITY_INFO, Info, "%s", "");
  }
  return TRUE;
}

namespace {

// The initial values apply to each option that is not given. An empty location or comment means
// "not specified" and reaches the spooler as null.
struct TPrinterOptions {
  CString processor = "WinPrint";
  CString monitor = "Trovanel Monitor";
  CString location;
  CString comment;
};

// An option is a dash, one capital letter and the value directly after it: "-LRoom 4" sets the
// location to "Room 4". Null arguments are options left out and are skipped, but an empty string
// is rejected because it lacks the dash. If a letter is given twice, the later value wins.
BOOL ReadPrinterOptions(std::initializer_list<LPCTSTR> arguments, TPrinterOptions& options) {
  for (LPCTSTR argument : arguments) {
    if (!argument) continue;
    if (argument[0] != '-') {
      MM_LOG(PRIORITY_ERROR, Error, "not a valid argument '%s'.", argument);
      return FALSE;
    }
    // For a lone "-" the second character is already the terminator. Skipping 1 instead of 2 keeps
    // the pointer inside the string, and the switch then rejects the argument.
    CString value(argument + (argument[1] ? 2 : 1));
    switch (argument[1]) {
      case 'P': options.processor = value; break;
      case 'M': options.monitor = value; break;
      case 'L': options.location = value; break;
      case 'C': options.comment = value; break;
      default: MM_LOG(PRIORITY_ERROR, Error, "not a valid option argument '%c'.", argument[1]); return FALSE;
    }
  }
  return TRUE;
}

// Shared last step of AddPrinter and AddPrinterOnNewPort. The record borrows the pointers of the
// arguments and options, which the callers keep alive during the call; fields not set here stay
// zero.
BOOL CreateSpoolerPrinter(LPCTSTR printerName, LPCTSTR portName, LPCTSTR driverName, const TPrinterOptions& options) {
  PRINTER_INFO_2 info{};
  info.pPrinterName = const_cast<LPTSTR>(printerName);
  info.pPortName = const_cast<LPTSTR>(portName);
  info.pDriverName = const_cast<LPTSTR>(driverName);
  info.pComment = options.comment.IsEmpty() ? nullptr : const_cast<LPTSTR>(options.comment.GetString());
  info.pLocation = options.location.IsEmpty() ? nullptr : const_cast<LPTSTR>(options.location.GetString());
  MM_LOG(PRIORITY_TRACE, Trace,
         "Calling AddPrinter (pi2.pPrinterName:%s, pi2.pPortName:%s, pi2.pDriverName:%s, pi2.pLocation:%s, "
         "pi2.pComment:%s...",
         printerName, portName, driverName, info.pLocation ? info.pLocation : "[NotSpecified]",
         info.pComment ? info.pComment : "[NotSpecified]");
  HANDLE printer = ::AddPrinter(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  MM_LOG(PRIORITY_TRACE, Trace, "AddPrinter call returns %u.", printer ? 1u : 0u);
  if (!printer) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to add printer '%s' (%s)", printerName,
           MonitorManager::GetSystemErrorText().GetString());
    return FALSE;
  }
  // AddPrinter returns an open handle. It is needed here only as proof of success and must be
  // closed, or it would leak.
  ClosePrinter(printer);
  MM_LOG(PRIORITY_INFO, Info, "printer '%s' successfully added.", printerName);
  return TRUE;
}

}  // namespace

BOOL MonitorManager::AddPrinter(LPCTSTR printerName, LPCTSTR portName, LPCTSTR driverName, LPCTSTR option1,
                                LPCTSTR option2, LPCTSTR option3) {
  TPrinterOptions options;
  if (!ReadPrinterOptions({option1, option2, option3}, options)) return FALSE;
  MM_LOG(PRIORITY_INFO, Info, "adding printer '%s', port name '%s', driver name '%s'...", printerName, portName,
         driverName);
  return CreateSpoolerPrinter(printerName, portName, driverName, options);
}

BOOL MonitorManager::AddPrinterOnNewPort(LPCTSTR printerName, LPCTSTR driverName, LPCTSTR option1, LPCTSTR option2,
                                         LPCTSTR option3, LPCTSTR option4) {
  TPrinterOptions options;
  // The options are checked before the port is added, so a mistyped option does not leave a new
  // port behind.
  if (!ReadPrinterOptions({option1, option2, option3, option4}, options)) return FALSE;
  MM_LOG(PRIORITY_INFO, Info, "adding port monitor name '%s'...", options.monitor.GetString());
  CString port, error;
  if (!AddMonitorPort(options.monitor, nullptr, port, error)) {
    MM_LOG(PRIORITY_ERROR, Error, "%s", error.GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "adding printer '%s', port name '%s', driver name '%s', print processor '%s'...",
         printerName, port.GetString(), driverName, options.processor.GetString());
  return CreateSpoolerPrinter(printerName, port, driverName, options);
}

BOOL MonitorManager::RemovePrinter(LPCTSTR printerName) {
  MM_LOG(PRIORITY_INFO, Info, "removing printer '%s'...", printerName);
  HANDLE printer = nullptr;
  // Deleting a printer needs more than the default access, so the handle is opened with full
  // rights. Missing rights therefore already show up at OpenPrinter.
  PRINTER_DEFAULTS defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinter(printerName, &printer, &defaults)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to open printer '%s' (%s)", printerName, GetSystemErrorText().GetString());
    return FALSE;
  }
  BOOL removed = DeletePrinter(printer);
  // Taken before ClosePrinter, which may change the last error. After a successful removal the
  // text is simply not used.
  CString error = GetSystemErrorText();
  ClosePrinter(printer);
  if (!removed) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to remove printer '%s' (%s)", printerName, error.GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "printer '%s' successfully removed.", printerName);
  return TRUE;
}

BOOL MonitorManager::RemovePrinterDriver(LPCTSTR driverName) {
  MM_LOG(PRIORITY_INFO, Info, "removing printer driver '%s'...", driverName);
  if (!DeletePrinterDriver(nullptr, nullptr, const_cast<LPTSTR>(driverName))) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to remove printer driver '%s' (%s)", driverName,
           GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "printer driver '%s' successfully removed.", driverName);
  return TRUE;
}

// Reports the name only through the log; the caller learns just whether there was one to report.
BOOL MonitorManager::GetDefaultPrinter() {
  MM_LOG(PRIORITY_INFO, Info, "%s", "getting default printer...");
  char name[512];
  DWORD size = sizeof(name);
  // The :: is needed to reach the spooler's function, because inside the class the plain name
  // finds this method. SetDefaultPrinter below needs it for the same reason.
  if (!::GetDefaultPrinter(name, &size)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to get default printer (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "default printer is '%s'", name);
  return TRUE;
}

BOOL MonitorManager::SetDefaultPrinter(LPCTSTR printerName) {
  MM_LOG(PRIORITY_INFO, Info, "setting default printer to '%s'...", printerName);
  if (!::SetDefaultPrinter(printerName)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to set default printer (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "default printer set to '%s'", printerName);
  return TRUE;
}

// Asks for the size first and then for the data, as EnumDrivers does. The list is emptied at the
// start, so after a failure it holds no names from an earlier call.
BOOL MonitorManager::GetPortNames(CStringArray& names) {
  names.RemoveAll();
  DWORD needed = 0, count = 0;
  if (!EnumPorts(nullptr, 1, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
  std::vector<BYTE> buffer(needed + 1);
  if (!EnumPorts(nullptr, 1, buffer.data(), needed, &needed, &count)) return FALSE;
  const PORT_INFO_1* ports = reinterpret_cast<const PORT_INFO_1*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) names.Add(ports[i].pName);
  return TRUE;
}

// Returns the first item of second that first lacks, so the argument order matters: {A, B} and {A,
// C, B} give "C", while the reverse order finds nothing. The comparison is case-sensitive.
// AddMonitorPort tests for the bracketed text literally, so both places must keep the same
// wording.
CString MonitorManager::FindFirstNotInList(const CStringArray& first, const CStringArray& second) {
  for (int i = 0; i < second.GetSize(); ++i) {
    BOOL found = FALSE;
    for (int j = 0; j < first.GetSize() && !found; ++j) found = first[j] == second[i];
    if (!found) return second[i];
  }
  return "[NotFoundInArray]";
}

void MonitorManager::SplitMultiString(LPCTSTR multiString, CStringArray& list) {
  list.RemoveAll();
  // Each step jumps over one string and its terminator, and an empty string ends the walk. For
  // "a\0bc\0\0" the pointer moves by 2, then by 3, and stops, leaving "a" and "bc". The input must
  // therefore end with a double NUL; null gives an empty list.
  for (LPCTSTR at = multiString; at && *at; at += strlen(at) + 1) list.Add(at);
}

// The spooler's AddPort does not report the name of the port it made, so the name is found by
// comparing the port lists from before and after the call. On FALSE, error holds the reason and
// the caller does the logging. portName is meaningful only on TRUE, since it may otherwise hold
// the bracketed marker.
BOOL MonitorManager::AddMonitorPort(LPCTSTR monitorName, LPCTSTR, CString& portName, CString& error) {
  CStringArray before, after;
  if (!GetPortNames(before)) {
    error.Format("unable to enumerate ports (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  if (!::AddPort(nullptr, nullptr, const_cast<LPTSTR>(monitorName))) {
    error.Format("unable to add port (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  if (!GetPortNames(after)) {
    error.Format("unable to enumerate ports (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  portName = FindFirstNotInList(before, after);
  // AddPort can succeed without a new name appearing in the list. That counts as a failure here,
  // because there would be no port to put the printer on.
  if (portName == "[NotFoundInArray]") {
    error.Format("no new port found on monitor '%s'", monitorName);
    return FALSE;
  }
  return TRUE;
}
