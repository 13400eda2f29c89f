/*
 * Prepares a client run and starts its companion programs. InitClient publishes the work folder
 * through an environment variable, purges old files there and then starts the print worker.
 * RunClientStartupActions is a separate step that may open the PDF reader and then looks for a
 * tray program and opens it. Both write their progress to the context's log, and programs are
 * started through ShellExecute, whose result is read as a number.
 */
#include "client/agent/ClientStartup.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "client/agent/ClientCommon.h"
#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "client/agent/ReaderWindow.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/Shell.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

const UINT kRetentionDays = 2;
const int kShowMinimized = 2;
// ShellExecute's results above this one mean started.
const INT_PTR kShellStarted = 32;
// The Windows names without ".exe", matched without regard to case as there (the program is built as
// "TrovanelTrayForPlugIn").
const char* const kTrayPrograms[] = {"TrovanelTrayForPlugin", "TrovanelTray", "TrovanelClient"};

// An address inside this library, for its folder.
void ModuleAnchor() {}

// The folder's entry of that name compared without case, as a path; empty when there is none.
CString FindWithoutCase(const std::filesystem::path& folder, LPCTSTR name) {
  // With the error code given, a folder that cannot be opened yields an empty range instead of an
  // exception, so the search goes on with the next folder.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (CString(entry.path().filename().c_str()).CompareNoCase(name) == 0) return entry.path().c_str();
  }
  return CString();
}

// Where to look: the module's own folder (links resolved, as the client's add-in folder may hold a
// link to the installed library), then the installation's program folder: <prefix>/bin for a module
// installed under <prefix>/lib.
std::vector<std::filesystem::path> TrayFolders(const CString& moduleFolder) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::canonical(moduleFolder.GetString(), error);
  // A path that cannot be resolved is used as given.
  if (error) folder = moduleFolder.GetString();
  std::vector<std::filesystem::path> folders = {folder};
  // Walks up to the nearest folder named exactly "lib". For /opt/x/lib/plugins the first step
  // finds no match, the second reaches /opt/x/lib, and /opt/x/bin is added. The walk ends at the
  // root, leaving only the module's folder.
  for (std::filesystem::path at = folder; at.has_relative_path(); at = at.parent_path()) {
    if (at.filename() == "lib") {
      folders.push_back(at.parent_path() / "bin");
      break;
    }
  }
  return folders;
}

}  // namespace

// The line must hold exactly one %s, which takes the name of each deleted file.
void CClientStartup::Purge(const CString& pattern, LPCTSTR line) const {
  CStringArray deleted;
  CTrovanelCommon::PurgeFiles(pattern, kRetentionDays, deleted, FALSE, nullptr);
  for (int i = 0; i < deleted.GetSize(); ++i) m_context.Log(PRIORITY_INFO, line, deleted[i].GetString());
}

BOOL CClientStartup::InitClient(LPCTSTR kind, const TClientBuild& build) {
  CString folder = GetClientWorkDir();
  SetEnvVar(build.workDirVariable, folder);
  m_context.Log(PRIORITY_DEBUG, "Env. {%s}:%s", build.workDirVariable, GetEnvVar(build.workDirVariable).GetString());
  m_context.Log(PRIORITY_INFO, "%s", GetSystemInfoText().GetString());
  // Nothing is purged unless the context holds its work folder open.
  if (m_context.GetWorkFolder().IsOpen()) {
    Purge(GetClientLogFileName(kind, TRUE), "Log file '%s' was deleted.");
    Purge(CombinePath(folder, CString(build.spoolPrefix) + "*.spl"), "SPL file '%s' was deleted.");
    // Only the first pattern carries the prefix; the other two match whatever PDF and .~dlv files
    // lie in the work folder, so a file left there does not outlast the retention time.
    for (CString pattern : {CString(build.spoolPrefix) + "*.pdf", CString("*.pdf"), CString("*.~dlv")}) {
      Purge(CombinePath(folder, pattern), "PDF file '%s' was deleted.");
    }
  }
  // The worker starts after the purge, so the clean-up is over before it handles its first
  // request.
  m_requests.Start();
  m_context.Log(PRIORITY_DEBUG, "Default appender file name:%s", m_context.GetLogFileName().GetString());
  return TRUE;
}

void CClientStartup::StartReader() const {
  m_context.Log(PRIORITY_INFO, "Reader has to be executed.");
  CString path, error;
  WORD language = m_context.GetLanguage();
  // Without a usable reader path the start is skipped, and the error text is not logged.
  if (!CClientCommon::GetReaderPath(language, RegGetHKCUTrovanelClientReader(), path, error) || path.IsEmpty()) return;
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 138, path.GetString()));
  HINSTANCE started = ShellExecute(nullptr, "open", path, nullptr, nullptr, kShowMinimized);
  if (reinterpret_cast<INT_PTR>(started) <= kShellStarted) {
    m_context.Log(PRIORITY_ERROR, "%s",
                  CClientMessages::FormatMessageNoLevel(language, 139, path.GetString(), GetLastErrorText()));
  }
}

BOOL CClientStartup::RunClientStartupActions() {
  // The anchor has internal linkage, so its address lies in this library and not in the host
  // program that loaded it.
  return RunClientStartupActions(GetModuleDirectory(reinterpret_cast<HMODULE>(&ModuleAnchor)));
}

BOOL CClientStartup::RunClientStartupActions(const CString& moduleFolder) {
  // The reader's outcome does not affect the result, which depends on the tray program alone.
  if (RegGetHKCUTrovanelClientLaunchReaderAtStartup()) StartReader();
  WORD language = m_context.GetLanguage();
  CString program = FindTrayProgram(moduleFolder);
  if (!program.IsEmpty()) {
    HINSTANCE started = ShellExecute(nullptr, "open", program, nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(started) > kShellStarted) {
      m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 75, program.GetString()));
      return TRUE;
    }
    m_context.Log(PRIORITY_ERROR, "%s",
                  CClientMessages::FormatMessageNoLevel(language, 76, program.GetString(), GetLastErrorText()));
    // A program that was found but would not start ends the attempt; the remaining names are not
    // tried.
    return FALSE;
  }
  m_context.Log(PRIORITY_ERROR, "%s", CClientMessages::FormatMessageNoLevel(language, 77));
  return FALSE;
}

CString CClientStartup::FindTrayProgram(const CString& moduleFolder) {
  std::vector<std::filesystem::path> folders = TrayFolders(moduleFolder);
  // Names take precedence over folders: TrovanelTrayForPlugin in the bin folder wins over
  // TrovanelTray beside the module.
  for (LPCTSTR name : kTrayPrograms) {
    for (const std::filesystem::path& folder : folders) {
      CString program = FindWithoutCase(folder, name);
      if (!program.IsEmpty() && FileExists(program)) return program;
    }
  }
  return CString();
}

HWND CClientStartup::FindTrayWindow() {
  CX11Windows windows;
  HWND found = nullptr;
  for (HWND window : windows.TopLevelWindows()) {
    // The callback returns FALSE to stop the enumeration once it has stored its window; without a
    // match the handle stays null.
    if (!CReaderWindow::FindFirstAppWindowProc(windows, window, &found)) break;
  }
  return found;
}
