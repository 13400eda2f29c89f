// The gateway relays' folder, run logs and logging: the folder "TrovanelGateway" beside the agent's
// work folder (GetGatewayWorkDir, in the user's own temporary folder), its run logs
// "TrovanelClient.<stamp>.<kind>.log", and the relays' logging with the client's built-in
// configuration, the user's TrovanelGateway.log4cpp.xml and the logger "net.brevok.Trovanel.TrovanelGateway".
#pragma once

#include "client/agent/ClientContext.h"

#define GATEWAY_LOGGER_CATEGORY "net.brevok.Trovanel.TrovanelGateway"

// "TrovanelClient.<stamp>.<kind>.log" in the gateway folder; with all the stamp is "*".
CString GetGatewayLogFileName(LPCTSTR kind, BOOL all);
// The relay's compile date and time.
CString GetGatewayBuildDate();
// Logging of a relay: the folder made when missing (the agent's work folder checks), the configuration loaded, DefaultAppender writing
// to the run log of the kind, every "net.brevok.Trovanel" logger at Debug with the debug switch.
// The relay's logger.
CLogger* ConfigureGatewayLogging(LPCTSTR moduleName, LPCTSTR kind, BOOL debug);
// The start's clean-up: the run logs of the kind older than two days deleted (one Info line each); TRUE.
BOOL CleanGatewayWorkDir(LPCTSTR kind, CLogger* logger);
