// What one session's peer may ask, decided per command from who the peer is (SessionPeer):
// - administrators ask everything; the service's stop, commands and settings writes are theirs alone;
// - print peers print and act for their users; direct-print identification is theirs and the
//   administrators';
// - a local peer acts only for its own account; a remote peer that is no print peer acts for nobody;
// - file commands stay inside the work and archive folders (links resolved) or name the current log;
//   there, a peer that is neither an administrator nor a print peer reaches only the files its own
//   account created (the file's owner: a file made for such a peer is given to its account), makes new
//   files only directly in the work folder under a name the service does not keep, and never rewrites
//   an archived document;
// - such a peer removes only the printers the service made for its account (the account's own SID holds
//   full rights on them) and the ports named for it;
// - a network printer is opened only at the address of a printer port the spooler knows, unless the
//   peer is an administrator.
// A refusal is an "Access denied: ..." text; the caller answers it and opens nothing.
#pragma once

#include <sys/stat.h>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "service/session/SessionPeer.h"

enum SessionRule {
  RuleAnyone,
  RuleAdministrator,
  // Administrators and print peers.
  RulePrintPeer,
  // Print peers, administrators, and local peers for their own account.
  RuleActsForUser,
};

enum FileUse { FileRead, FileWrite, FileDelete };

class CSessionAccess {
 public:
  void SetPeer(const SessionPeer& peer) { m_peer = peer; }
  const SessionPeer& Peer() const { return m_peer; }
  BOOL IsPrivileged() const { return m_peer.administrator || m_peer.printPeer; }

  // TRUE when the rule lets the peer ask; user is the account the request acts for ("" for the peer's
  // own); what names the request in the refusal.
  BOOL Allows(SessionRule rule, const CString& user, const char* what, CString& error) const;
  // A user name ("name", "DOMAIN\name") or SID that is the peer's own account.
  BOOL IsOwnAccount(const CString& user) const;

  // The resolved path normalised (links resolved; a file not yet there by its folder) and checked for
  // the use; alias is TRUE when the request named the current log.
  BOOL ConfinePath(const CString& resolved, BOOL alias, FileUse use, const CString& workFolder, CString& path,
                   CString& error) const;
  // Whether the peer may take over the file: always for administrators and print peers, else its account's.
  BOOL OwnsFile(const struct stat& info) const;
  // Gives a file just made for the peer to its account when it is neither an administrator nor a print
  // peer; FALSE (errno set) when that fails.
  BOOL AdoptFile(int descriptor) const;
  BOOL MayOpenNetPrinter(const CString& host, const CString& port, CString& error) const;
  // A printer made for the peer's account: its DACL allows the account's own SID full printer rights.
  BOOL IsOwnPrinter(const CString& printer) const;

 private:
  BOOL MayReach(const CString& path, FileUse use, const CString& workFolder, const CString& archiveFolder,
                CString& error) const;

  SessionPeer m_peer;
};

// A text of a refusal ("Access denied: ..."), which the session answers with its Warn line.
inline BOOL IsRefusal(const CString& text) { return text.Left(15) == "Access denied: "; }

// A folder's real path ("" when it cannot be resolved), and whether path lies inside it.
CString RealFolder(const CString& folder);
BOOL IsInsideFolder(const CString& path, const CString& folder);
