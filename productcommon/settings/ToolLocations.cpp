/*
 * Looks up outside programs and a user's environment values in the registry, the desktop's
 * associations and PATH, returning an empty string on failure. The reader lookup goes from ".pdf"
 * to its class, from the class to its open command, and from that command line to the program. The
 * desktop's default stands in only when the first step fails; a class whose command cannot be read
 * ends the lookup with an error. Calls share no state, but the reader lookup can block its thread
 * while it waits for a key.
 */
#include "productcommon/settings/ToolLocations.h"

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/log/Priority.h"
#include "platform/SystemTime.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/ProgramLookup.h"

namespace {

const UINT kRetries = 5;
const DWORD kRetryPause = 500;

// For the command line "/opt/a b" %1 the closing quote is at index 9, so Mid(1, 8) gives /opt/a b;
// an unquoted evince %U gives evince. With no closing quote the whole rest is taken, and a line
// starting with a blank gives "".
CString ProgramOf(const CString& commandLine) {
  if (commandLine.IsEmpty() || commandLine[0] != '"') return commandLine.SpanExcluding(" \t");
  int close = commandLine.Find('"', 1);
  return close < 0 ? commandLine.Mid(1) : commandLine.Mid(1, close - 1);
}

void LogRetry(const CString& path, UINT retry) {
  CLogger* log = CCommonLogger::Get();
  // Having no logger, or one set below PRIORITY_ERROR, only silences the message; the caller's
  // retries go on.
  if (log && log->GetLevel() >= PRIORITY_ERROR) {
    log->Error("  GetReaderPathFromHKeyClassesRoot/%s. unable to open registry key, retry %u...", path.GetString(),
               retry);
  }
}

// The class's open command, opened within the retries; FALSE with the error text when it never is.
BOOL OpenCommandKey(CRegistry& command, const CString& path, CString& error) {
  // Six attempts with five pauses between them: a key that never opens costs 2.5 seconds. The
  // sixth failure returns before logging or sleeping, which is why the error text counts kRetries
  // + 1.
  for (UINT retry = 1; !command.Open(); ++retry) {
    if (retry > kRetries) {
      error.Format("[GetReaderPathFromHKeyClassesRoot/%s] maxretries %u reached - Unable to open HKCR registry key "
                   "'%s' (%s)",
                   path.GetString(), kRetries + 1, path.GetString(), command.GetLastErrorText().GetString());
      return FALSE;
    }
    LogRetry(path, retry);
    Sleep(kRetryPause);
  }
  return TRUE;
}

// The document class registered for ".pdf"; FALSE with the error text when there is none.
BOOL PdfClass(CString& className, CString& error) {
  CRegistry pdf(HKEY_CLASSES_ROOT, ".pdf", nullptr, KEY_READ);
  if (!pdf.Open()) {
    error.Format("[GetReaderPathFromHKeyClassesRoot] Unable to open HKCR registry key '%s' (%s)", ".pdf",
                 pdf.GetLastErrorText().GetString());
    return FALSE;
  }
  if (!pdf.QueryValue("", className)) {
    error.Format("[GetReaderPathFromHKeyClassesRoot] Unable to query default value for Reader Path (%s)",
                 pdf.GetLastErrorText().GetString());
    return FALSE;
  }
  return TRUE;
}

}  // namespace

CString GetReaderPathFromHKeyClassesRoot(CString& error) {
  CString className, noClass;
  if (!PdfClass(className, noClass)) {
    CString desktop = GetDesktopPdfReader();
    // The registry's reason waits in noClass, so the caller's error stays untouched when the
    // desktop does have a reader.
    if (desktop.IsEmpty()) error = noClass;
    return desktop;
  }
  CString path = FormatString("%s\\\\Shell\\Open\\Command", className.GetString());
  CRegistry command(HKEY_CLASSES_ROOT, path, nullptr, KEY_READ);
  if (!OpenCommandKey(command, path, error)) return CString();
  CString commandLine;
  if (!command.QueryValue("", commandLine)) {
    error.Format("[GetReaderPathFromHKeyClassesRoot/%s] Unable to query default value for Reader Path (%s)",
                 path.GetString(), command.GetLastErrorText().GetString());
    return CString();
  }
  return ProgramOf(commandLine);
}

CString GetAcrobatPath(BOOL automatic, BOOL reader, const CString& version, CString& error) {
  const char* form = automatic ? "Auto" : "!Auto";
  // The version matters only in the second form; App Paths keys are named by program alone.
  CString path = automatic ? FormatString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%s",
                                          reader ? "AcroRd32.exe" : "Acrobat.exe")
                           : FormatString(reader ? "SOFTWARE\\Adobe\\Acrobat Reader\\%s\\InstallPath"
                                                 : "SOFTWARE\\Adobe\\Adobe Acrobat\\%s\\InstallPath",
                                          version.GetString());
  CRegistry key(HKEY_LOCAL_MACHINE, path, nullptr, KEY_READ);
  if (!key.Open()) {
    error.Format("[GetAcrobatPath/%s] Unable to open HKLM registry key '%s' (%s)", form, path.GetString(),
                 key.GetLastErrorText().GetString());
    return CString();
  }
  CString value;
  if (!key.QueryValue("", value)) {
    error.Format("[GetAcrobatPath/%s] Unable to query default value for Reader Path (%s)", form,
                 key.GetLastErrorText().GetString());
    return CString();
  }
  return automatic ? value : CombinePath(value, reader ? "AcroRd32.exe" : "Acrobat.exe");
}

CString GetDesktopPdfReader() { return CProgramLookup::DefaultApplicationProgram("application/pdf"); }

CString GetGhostScriptPath(LPCTSTR, CString& error) {
  CString path = CProgramLookup::FindProgram("gs");
  if (path.IsEmpty()) error = "[GetGhostScriptPath] Unable to find 'gs' on PATH";
  return path;
}

CString GetUserEnvironmentValue(LPCTSTR userKey, LPCTSTR name) {
  CRegistry key(HKEY_USERS, FormatString("%s\\%s", userKey, "Environment"), nullptr, KEY_READ);
  char buffer[1000];
  // The buffer starts uninitialised, so it may be read only after both the open and the query have
  // succeeded.
  return key.Open() && key.QueryValue(name, buffer, sizeof buffer) ? CString(buffer) : CString();
}
