// The engine start that every front end runs once after its logging is configured: the work folder
// published to the host's paths, the client configuration's print defaults read, files of former runs
// older than two days purged from the work folder, and the print worker started. The front end stops
// the worker (StopClient) when its driver closes, before its module can be unloaded.
#pragma once

#include "client/agent/PrintRequests.h"

struct TClientBuild {
  LPCTSTR workDirVariable;  // TROVANELWORKDIR, or DELVANEWORKDIR in the compatible ICA driver
  LPCTSTR spoolPrefix;      // "Trovanel" ("Delvane") for the purged "<prefix>*.spl" and "<prefix>*.pdf"
};

class CClientStartup {
 public:
  CClientStartup(CClientContext& context, CPrintRequests& requests) : m_context(context), m_requests(requests) {}

  // kind: the run logs' kind ("ICA" for the ICA drivers); TRUE.
  BOOL InitClient(LPCTSTR kind, const TClientBuild& build);
  void StopClient() { m_requests.Stop(); }
  // The product's own drivers after their start: the PDF reader when the user asked for it at start-up,
  // then the first tray program found (FindTrayProgram) for the module's folder (this library's, or the
  // one given). TRUE when a tray program started. A tray already running for the user ends at once
  // by its own instance lock.
  BOOL RunClientStartupActions();
  BOOL RunClientStartupActions(const CString& moduleFolder);
  // The first of "TrovanelTrayForPlugin", "TrovanelTray", "TrovanelClient" (without regard to case)
  // in the module's folder or the installation's program folder, <prefix>/bin for a module under
  // <prefix>/lib; empty when none is there.
  static CString FindTrayProgram(const CString& moduleFolder);
  // The tray program's window on the X display (title "TrovanelTray...", class "#32770"), or none.
  static HWND FindTrayWindow();

 private:
  void Purge(const CString& pattern, LPCTSTR line) const;
  void StartReader() const;

  CClientContext& m_context;
  CPrintRequests& m_requests;
};
