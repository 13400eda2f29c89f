// The gateway installer: carries the ICA gateway driver (resource RES_EXE 102) and registers it with the
// machine's ICA client as module "Trovanel", with the channel name of both of its sides ("TROVNL", or
// "DLVNA" for compatibility) in the machine-wide client settings; or removes the module again.
#pragma once

// The arguments after the program name; 0 on success, 1 on any failure or after the help.
int GatewayInstallerMain(int count, const char* const* arguments);
