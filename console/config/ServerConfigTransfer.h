// Configuration export and import over the service protocol: ExportServerConfig reads a print service's
// configuration (getServerConfig, and getPortsPrintersConfig when its Thin or S module is installed)
// into a ".tvx" file (ServerConfigFile.h); ImportServerConfig applies such a file to a print service
// (setServerConfig, then a new port and the printer for each printer of the file). Neither touches the
// local registry. Each call opens one connection ("host[:port]", 4558 by default, replies awaited 200 s)
// and drops it before returning; resultText always receives the text to show, from the console's
// catalogue in the caller's language. With a logger, progress goes to it at Info and failures at Error.
#pragma once

#include "commonlibcpp/log/Logger.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// TRUE when the file was written. printersCount goes to getPortsPrintersConfig (-1: no limit).
BOOL ExportServerConfig(CLogger* logger, WORD language, LPCTSTR server, LPCTSTR file, BOOL excludePrinters,
                        int printersCount, CString& resultText);
// TRUE when the configuration and every printer were applied. A file of another format (version,
// origin, date) is refused before any connection.
BOOL ImportServerConfig(CLogger* logger, WORD language, LPCTSTR server, LPCTSTR file, BOOL excludePrinters,
                        CString& resultText);
