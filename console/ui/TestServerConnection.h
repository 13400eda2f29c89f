// The connection test of the port dialog and the direct-print servers page: a print service (modes 4
// and 6 take its port 4558 by default) or a raw TCP port (9100 by default; mode 5 also sends "01234").
// Its log "TrovanelAdm-TestConnection.log" is written in the console's own folder (GetConsoleFolder).
// Blocks for at most the 60 s reply time-out of a service.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// Modes of the test.
constexpr int TEST_CONNECTION_SERVICE = 4;
constexpr int TEST_CONNECTION_SEND = 5;
constexpr int TEST_CONNECTION_SERVICE_PORT = 6;

// TRUE when the connection (and in the service mode its version request) succeeded; the result text
// says what happened either way.
BOOL TestServerConnection(LPCTSTR host, int mode, CString& result);
