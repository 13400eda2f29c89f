// The server-configuration requests of the JSON administration (frame command 501): the sections of
// the installed modules (CConfigSections) with the command's own members, and the ports and printers
// of the product's monitor. Each handler adds its members, then "result" and "msg".
#pragma once

#include "commonlibcpp/base/JSon.h"

// "ConfigServer": the server's version, the module flags, then the sections of the installed modules
// (secrets as "********").
void ProcessGetServerConfig(const CJSon& request, CJSon& reply);
// Writes the sections of the installed modules that "ConfigServer" carries; a section or member it
// lacks leaves its settings as they are. "result" false and a "msg" naming every member whose write
// failed.
void ProcessSetServerConfig(const CJSon& request, CJSon& reply);
// "ConfigPortsPrinters": {"ports", "printers"} of the product's monitor (shared ports never list
// their printers).
void ProcessGetPortsPrintersConfig(const CJSon& request, CJSon& reply);
