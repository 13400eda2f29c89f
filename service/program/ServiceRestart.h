// The restart that a peer asks for (command 8 with code 2, or the PDF queue's automatic restart), or a
// re-installation (SERVICE_CONTROL_REEXECUTE), has to outlive the stop of the old process. Under systemd
// the unit is restarted by systemctl; otherwise the process, once its worker has stopped and cleaned up,
// replaces itself with a new run, the listening sockets passed on as systemd passes them (a service
// keeps its pid and pid file; there are no hidden windows here, so the hidden flag changes nothing). A
// service runs the command line registered for it (after a package upgrade its own program file is the
// deleted old one); a console run, its own program with the same arguments.
#pragma once

#include "platform/Win32Types.h"

class CWinService;

// Asks for the restart and stops the worker (console) or the service.
void RequestServiceRestart(CWinService* service);
// TRUE once a restart was asked for: the listeners stay open for the next run.
BOOL IsServiceRestartRequested();
// Called when the run has ended: re-executes the program when a restart was asked for.
void RestartIfRequested(CWinService& service, int argc, char** argv);
