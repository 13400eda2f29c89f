// The gateway installer: carries the ICA gateway driver (resource RES_EXE 102) and registers it with the
// machine's ICA client as module "Trovanel", with the channel name of both of its sides ("TROVNL", or
// "DLVNA" for compatibility) in the machine-wide client settings; or removes the module again.
#pragma once

// The arguments after the program name, checked whole before anything is written: 0 after the help or on
// success, 2 for a refused command line, 1 on any other failure, whose reason goes to standard error as
// well as to the log.
int GatewayInstallerMain(int count, const char* const* arguments);
