/*
 * Decides what a session's peer may do, from the SessionPeer that SetPeer stored. Allows judges a
 * whole command, while ConfinePath, MayOpenNetPrinter and IsOwnPrinter judge one file, address or
 * printer. A file request passes through NormalisePath, then the folder test, then MayReach for
 * peers without privileges, so the later tests compare real paths. The file system and the spooler
 * are asked anew on every check.
 */
#include "service/session/SessionAccess.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Printer.h"
#include "platform/Spooler.h"
#include "productcommon/settings/Settings.h"

namespace {

CString RealPath(const CString& path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? CString(resolved) : CString();
}

// The path with its links resolved; a path not there yet by its folder's real path and its name.
CString NormalisePath(const CString& path) {
  CString real = RealPath(path);
  if (!real.IsEmpty()) return real;
  int slash = path.ReverseFind('/');
  CString name = slash < 0 ? path : path.Mid(slash + 1);
  // The name is appended below as plain text, so "." or ".." would leave an unresolved step in the
  // result. A path ending in "/" has no name and gives "" too.
  if (name.IsEmpty() || name == "." || name == "..") return "";
  CString folder = RealPath(slash < 0 ? CString(".") : slash == 0 ? CString("/") : path.Left(slash));
  if (folder.IsEmpty()) return "";
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// PORT_DATA_1 of a standard TCP/IP port: its host (49 UTF-16 characters at 144) and port number (952).
BOOL ReadTcpPortAddress(const CString& portName, CString& host, DWORD& number) {
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTS defaults{nullptr, nullptr, SERVER_ACCESS_ENUMERATE};
  if (!OpenPrinter(",XcvPort " + portName, &xcv, &defaults)) return FALSE;
  BYTE data[964] = {};
  DWORD needed = 0, status = 0;
  BOOL read = XcvData(xcv, "GetConfigInfo", nullptr, 0, data, sizeof(data), &needed, &status) && status == 0;
  ClosePrinter(xcv);
  if (!read) return FALSE;
  host.Empty();
  // Stops at the first zero character or after 49, so a completely filled field needs no
  // terminator. Only the low byte of each character is kept: 31 00 30 00 gives "10".
  for (int i = 0; i < 49 && (data[144 + 2 * i] || data[145 + 2 * i]); ++i) host += static_cast<char>(data[144 + 2 * i]);
  // Assembled lowest byte first, whatever the host's byte order: 8C 23 00 00 gives 0x238C, which
  // is 9100.
  number = static_cast<DWORD>(data[952]) | static_cast<DWORD>(data[953]) << 8 | static_cast<DWORD>(data[954]) << 16 |
           static_cast<DWORD>(data[955]) << 24;
  return TRUE;
}

BOOL IsKnownPrinterAddress(const CString& host, const CString& port) {
  DWORD needed = 0, count = 0;
  // The first call only asks for the size. If the list grows before the second call, that one
  // fails and the address counts as unknown.
  EnumPorts(nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return FALSE;
  std::vector<BYTE> buffer(needed);
  if (!EnumPorts(nullptr, 2, buffer.data(), needed, &needed, &count)) return FALSE;
  const auto* ports = reinterpret_cast<const PORT_INFO_2*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!ports[i].pMonitorName || CString(ports[i].pMonitorName) != "Standard TCP/IP Port") continue;
    CString known;
    DWORD number = 0;
    // Both parts are compared as text: "09100" does not match port 9100, and a host name does not
    // match its numeric address.
    if (ReadTcpPortAddress(ports[i].pPortName, known, number) && known.CompareNoCase(host) == 0 &&
        FormatString("%u", number) == port) {
      return TRUE;
    }
  }
  return FALSE;
}

// A name a peer may give a new file: directly in the work folder, and none that the service keeps there
// (its job list and command file, its resources, the archive database and its journals, upload copies).
BOOL IsPeerFileName(const CString& path, const CString& workFolder) {
  int slash = path.ReverseFind('/');
  // Only the direct folder counts: with "/w", "/w/a.pdf" passes and "/w/sub/a.pdf" fails. Of the
  // names below, "tvm1.TMP" is refused but "tvm1.pdf" passes, because both ends must match.
  if (workFolder.IsEmpty() || slash < 0 || path.Left(slash) != workFolder) return FALSE;
  CString name = path.Mid(slash + 1);
  return name.Left(8) != "Trovanel" && name.Left(1) != "_" && !(name.Left(3) == "tvm" && name.Right(4) == ".TMP");
}

}  // namespace

CString RealFolder(const CString& folder) { return folder.IsEmpty() ? CString() : RealPath(folder); }

// Compares text, so both arguments must be real paths. A folder that could not be resolved is ""
// and contains nothing. The "/" required after the prefix keeps "/work2/a" out of "/work", and the
// folder is not inside itself.
BOOL IsInsideFolder(const CString& path, const CString& folder) {
  if (folder.IsEmpty() || path.IsEmpty()) return FALSE;
  if (folder == "/") return TRUE;
  return path.GetLength() > folder.GetLength() && path.Left(folder.GetLength()) == folder &&
         path[folder.GetLength()] == '/';
}

BOOL CSessionAccess::Allows(SessionRule rule, const CString& user, const char* what, CString& error) const {
  switch (rule) {
    case RuleAnyone:
      return TRUE;
    case RuleAdministrator:
      if (m_peer.administrator) return TRUE;
      error.Format("Access denied: %s needs an administrator", what);
      return FALSE;
    case RulePrintPeer:
      if (IsPrivileged()) return TRUE;
      error.Format("Access denied: %s needs an administrator or a print peer", what);
      return FALSE;
    case RuleActsForUser:
      // An empty user stands for the peer's own account and passes once that account is known;
      // IsOwnAccount alone would reject it.
      if (IsPrivileged() || (m_peer.accountKnown && (user.IsEmpty() || IsOwnAccount(user)))) return TRUE;
      error.Format("Access denied: %s for '%s' needs an administrator or a print peer", what, user.GetString());
      return FALSE;
  }
  return FALSE;
}

BOOL CSessionAccess::IsOwnAccount(const CString& user) const {
  if (!m_peer.accountKnown) return FALSE;
  if (user.CompareNoCase(m_peer.Sid()) == 0) return TRUE;
  int slash = user.ReverseFind('\\');
  // Only the part after the last backslash is compared, with case: for the account "alice",
  // "DOM\alice" matches and "Alice" does not.
  CString name = slash < 0 ? user : user.Mid(slash + 1);
  return !name.IsEmpty() && name == m_peer.userName;
}

BOOL CSessionAccess::ConfinePath(const CString& resolved, BOOL alias, FileUse use, const CString& workFolder,
                                 CString& path, CString& error) const {
  path = NormalisePath(resolved);
  CString work = RealFolder(workFolder), archive = RealFolder(RegGetHKLMTrovanelArcArchiveDir());
  // The current log may lie outside both folders, so alias waives this test, but not the owner
  // test in MayReach.
  BOOL inside = alias || IsInsideFolder(path, work) || IsInsideFolder(path, archive);
  if (path.IsEmpty() || !inside) {
    error = "Access denied: path outside the service folders";
    return FALSE;
  }
  return IsPrivileged() ? TRUE : MayReach(path, use, work, archive, error);
}

BOOL CSessionAccess::MayReach(const CString& path, FileUse use, const CString& workFolder,
                              const CString& archiveFolder, CString& error) const {
  struct stat info;
  if (stat(path, &info) != 0) {
    // A file not there yet is the peer's to make (read and delete then fail on their own).
    if (!m_peer.accountKnown) {
      error = "Access denied: the file commands need a known account";
      return FALSE;
    }
    if (!IsPeerFileName(path, workFolder)) {
      error = "Access denied: the service keeps that name";
      return FALSE;
    }
    return TRUE;
  }
  if (!OwnsFile(info)) {
    error = "Access denied: the file belongs to another account";
    return FALSE;
  }
  // Owning an archived file is not enough to rewrite it; reading and deleting it pass this test.
  if (use == FileWrite && IsInsideFolder(path, archiveFolder)) {
    error = "Access denied: an archived document is never rewritten";
    return FALSE;
  }
  return TRUE;
}

BOOL CSessionAccess::OwnsFile(const struct stat& info) const {
  // uid is 0 until an account is known, so without accountKnown a remote peer would match root's
  // files.
  return IsPrivileged() || (m_peer.accountKnown && info.st_uid == m_peer.uid);
}

BOOL CSessionAccess::AdoptFile(int descriptor) const {
  if (IsPrivileged() || !m_peer.accountKnown || m_peer.uid == geteuid()) return TRUE;
  // Works on the open descriptor, so a rename in the meantime does not matter. The group id -1
  // leaves the group unchanged.
  return fchown(descriptor, m_peer.uid, static_cast<gid_t>(-1)) == 0;
}

BOOL CSessionAccess::MayOpenNetPrinter(const CString& host, const CString& port, CString& error) const {
  // Print peers get no exemption here, unlike in the file checks.
  if (m_peer.administrator || IsKnownPrinterAddress(host, port)) return TRUE;
  error.Format("Access denied: '%s:%s' is no printer port of this service", host.GetString(), port.GetString());
  return FALSE;
}

BOOL CSessionAccess::IsOwnPrinter(const CString& printerName) const {
  SidBuffer sid = SidFromText(m_peer.Sid());
  if (!m_peer.accountKnown || sid.empty()) return FALSE;
  CPrinter printer(printerName);
  CSecurityDescriptor* raw = nullptr;
  if (!printer.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)) || !printer.GetSecurityDescriptor(&raw)) {
    return FALSE;
  }
  std::unique_ptr<CSecurityDescriptor> security(raw);
  ACCESS_MASK mask = 0;
  // Every bit of PRINTER_ALL_ACCESS must be present; an entry that allows only printing does not
  // make the printer the peer's.
  return security->GetSidAccessMask(SidPtr(sid), mask, ACCESS_ALLOWED_ACE_TYPE) &&
         (mask & PRINTER_ALL_ACCESS) == PRINTER_ALL_ACCESS;
}
