// The print service of the console's own host as the service page shows and drives it: its state read
// with query rights only (whatever serves the root counts: a detached service, a unit or a run in the
// foreground), started or stopped through the service control manager. A remote service
// cannot be controlled from here (there is no remote service control): its state is unknown.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CTrovanelSvcControl {
 public:
  enum EState { StateAbsent, StateStopped, StateRunning, StateUnknown };

  static constexpr const char* kServiceName = "TrovanelSvc";

  // Absent when the service is not installed; unknown for a remote host or a state that cannot be read.
  static EState QueryState(BOOL localServer);
  // "Stop service TrovanelSvc", "Start service TrovanelSvc", "Service not installed TrovanelSvc" in the
  // language; an unknown state says so. The button is enabled only for a known installed service.
  static CString ButtonText(WORD language, EState state);
  static BOOL IsButtonEnabled(EState state) { return state == StateStopped || state == StateRunning; }
  // Stops a running service, starts any other; does not wait for the new state. FALSE with the message
  // to show.
  static BOOL StartOrStop(LPCTSTR host, CString& error);
  // TRUE with the message to show when the service has ended with an error (a start that failed).
  static BOOL StartFailure(BOOL localServer, CString& error);
};
