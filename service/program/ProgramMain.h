// The print service's command line: without arguments it runs as the installed service; with options
// it installs, uninstalls, starts or stops the service, runs the worker in this console, prints its
// version or starts a program detached. The options before a console run set its overrides.
#pragma once

#include <cstdio>

#include "platform/String.h"
#include "platform/Win32Types.h"

LPCTSTR GetServiceName();
LPCTSTR GetServiceDisplayName();
LPCTSTR GetServiceDescription();

// The overrides of the next console run: the service-protocol and HTTP ports ("" for none), debug.
struct ServiceOverrides {
  CString svcPort;
  CString httpPort;
  BOOL debug = FALSE;
};
ServiceOverrides& GetServiceOverrides();

// The whole command line is checked before any option is carried out. 0; 1 when an install,
// uninstall, start, stop or program start failed or the run (console or service) could not serve; 2 for
// a bad option or value (said on stderr with the usage; nothing is carried out). -h and --help print the
// usage and carry out nothing.
int ProgramMain(int argc, char** argv);
void PrintVersion();
void PrintUsage(FILE* stream);
// Starts argv[0] with the other arguments, detached (there are no hidden windows here); FALSE when there
// is none or it could not start.
BOOL StartProgramHidden(int argc, char** argv);
