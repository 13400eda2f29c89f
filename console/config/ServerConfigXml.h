// The XML configuration file of the computer the console runs on (root element "TrovanelServerConfig"):
// the product's settings read from and written to the local registry, and the printers of the product's
// port monitor with their port configurations and access rights read from and created in the local
// spooler. Both run on the calling thread and keep no state; with a null logger nothing is logged.
//
// Safe forms of the file:
// - it is UTF-8 as its declaration says, written whole to a new file of mode 0600 renamed into place;
// - a stored secret never leaves: it is written as "********", which the import skips (the target
//   keeps its own secret); any other secret text is stored encrypted, never in the clear;
// - the import reports every item that failed, and a file with another root imports nothing.
#pragma once

#include "commonlibcpp/log/Logger.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// The value in decimal ("%u"), as the file writes its numbers.
CString FormatUInt(DWORD value);

// Exclusion keys (module word, '/', name) and printer names are compared without regard to case.
// TRUE when the file was written.
BOOL ExportLocalServerConfigXml(CLogger* logger, LPCTSTR file, const CStringArray& excludedParameters,
                                const CStringArray& excludedPrinters);
// TRUE when the file was read and every setting, port, printer and right was applied. On FALSE, reason
// (when given) receives why: the file's error, or the items that failed, one line each.
BOOL ImportServerConfigXml(CLogger* logger, LPCTSTR file, CString* reason = nullptr);
