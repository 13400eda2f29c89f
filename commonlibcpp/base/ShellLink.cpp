/*
 * Holds one shortcut in memory as a desktop entry and moves it between that form, its file and
 * Windows-style strings. Create has to come first: it makes the entry that SetInfo and Load fill,
 * GetInfo reads and Save writes, and without it, or after Close, these four return FALSE. The
 * command line passes through two quotings, the Windows one towards callers and that of the Exec
 * line in the entry, with a vector of plain arguments in between.
 */
#include "commonlibcpp/base/ShellLink.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "commonlibcpp/base/PathUtils.h"
#include "platform/FileReplace.h"
#include "platform/FileSystemUser.h"
#include "platform/PortFolder.h"
#include "platform/Process.h"
#include "platform/WinError.h"

namespace {

const size_t kMaxLinkFile = 1024 * 1024;

// One argument in the quoting that CommandLineToArgv reads back.
CString QuoteArgument(const CString& argument) {
  // An empty argument must get quotes too, or it would vanish from the joined line.
  if (!argument.IsEmpty() && argument.FindOneOf(" \t\"") < 0) return argument;
  CString quoted = "\"";
  int backslashes = 0;
  for (char c : std::string(argument.GetString())) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes wait until the next character shows their meaning: n of them become 2n + 1
    // before a quote and stay n elsewhere, so one backslash and a quote are written as three
    // backslashes and a quote.
    quoted += CString('\\', c == '"' ? 2 * backslashes + 1 : backslashes);
    backslashes = 0;
    quoted += c;
  }
  // Backslashes at the end are doubled, since the closing quote would otherwise be read as an
  // escaped one.
  return quoted + CString('\\', 2 * backslashes) + "\"";
}

CString LinkName(const CString& path) {
  CString name = GetPathPart(path, 1);
  return name.Right(8) == ".desktop" ? name.Left(name.GetLength() - 8) : name;
}

}  // namespace

// Starts from a fresh entry, so values set or loaded earlier are dropped; the disk is not touched
// before Save.
BOOL CShellLink::Create(LPCTSTR linkPath) {
  m_linkPath = linkPath;
  m_link = std::make_unique<CDesktopEntry>();
  m_link->Set("Type", "Application");
  m_link->Set("Version", "1.0");
  m_link->Set("Name", LinkName(m_linkPath));
  return TRUE;
}

BOOL CShellLink::Save() {
  if (!m_link) return FALSE;
  PortFolder folder;
  CString name;
  DWORD rc = folder.Open(m_linkPath, name, 0755);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return FALSE;
  }
  // Has to stay in scope until the return, so that the write below still runs under the folder's
  // account.
  FileSystemUser writer(folder.Writer(), folder.WriterGroup());
  if (!writer) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  CString text = m_link->ToText();
  return WriteFileReplacingAt(folder.Descriptor(), name,
                              std::string_view(text.GetString(), static_cast<size_t>(text.GetLength())), 0644);
}

BOOL CShellLink::Load() {
  std::string bytes;
  if (!m_link || !ReadFileBounded(m_linkPath, kMaxLinkFile, bytes)) return FALSE;
  // c_str() ends the text at the first NUL byte, so nothing behind one is parsed.
  if (m_link->Parse(CString(bytes.c_str()))) return TRUE;
  SetLastError(ERROR_BAD_FORMAT);
  return FALSE;
}

// A null output pointer skips that value.
BOOL CShellLink::GetInfo(CString* target, CString* workingDir, CString* arguments, CString* description,
                         CString* iconPath, int* iconIndex, int* showCommand) {
  if (!m_link) return FALSE;
  std::vector<CString> argv = CDesktopEntry::SplitExec(m_link->Get("Exec"));
  if (target) *target = argv.empty() ? CString() : argv[0];
  if (arguments) {
    arguments->Empty();
    for (size_t i = 1; i < argv.size(); ++i) *arguments += (i > 1 ? " " : "") + QuoteArgument(argv[i]);
  }
  if (workingDir) *workingDir = m_link->Get("Path");
  if (description) *description = m_link->Get("Comment");
  if (iconPath) *iconPath = m_link->Get("Icon");
  if (iconIndex) *iconIndex = atoi(m_link->Get("X-Trovanel-IconIndex"));
  if (showCommand) *showCommand = atoi(m_link->Get("X-Trovanel-ShowCommand"));
  return TRUE;
}

// A null string leaves its key as it was. The arguments count only together with a target and
// iconIndex only with an iconPath, while showCommand is stored on every call.
BOOL CShellLink::SetInfo(LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments, LPCTSTR description,
                         LPCTSTR iconPath, int iconIndex, int showCommand) {
  if (!m_link) return FALSE;
  if (target) {
    std::vector<CString> argv{target};
    if (arguments) {
      // The x takes the place of the program name that the parser expects first, and is erased
      // again. Target /bin/a with arguments -f "b c" gives /bin/a, x, -f, b c and then /bin/a, -f,
      // b c.
      for (const CString& argument : CommandLineToArgv(CString("x ") + arguments)) argv.push_back(argument);
      argv.erase(argv.begin() + 1);
    }
    m_link->Set("Exec", CDesktopEntry::QuoteExec(argv));
  }
  if (workingDir) m_link->Set("Path", workingDir);
  if (description) m_link->Set("Comment", description);
  if (iconPath) {
    m_link->Set("Icon", iconPath);
    m_link->Set("X-Trovanel-IconIndex", FormatString("%d", iconIndex));
  }
  m_link->Set("X-Trovanel-ShowCommand", FormatString("%d", showCommand));
  return TRUE;
}

void CShellLink::Close() { m_link.reset(); }
