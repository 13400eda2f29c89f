// The restart that a peer asks for (command 8 with code 2, or the PDF queue's automatic restart) has to
// outlive the stop of the old process. Under systemd the unit is restarted by systemctl; otherwise the
// process, once its worker has stopped and cleaned up, replaces itself with a new run of the program
// with the same arguments and the listening sockets passed on as systemd passes them (a service keeps its pid and pid file; there are no hidden windows here, so
// the hidden flag changes nothing).
#pragma once

#include "platform/Win32Types.h"

class CWinService;

// Asks for the restart and stops the worker (console) or the service.
void RequestServiceRestart(CWinService* service);
// TRUE once a restart was asked for: the listeners stay open for the next run.
BOOL IsServiceRestartRequested();
// Called when the run has ended: re-executes the program when a restart was asked for.
void RestartIfRequested(int argc, char** argv);
