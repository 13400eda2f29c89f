// Machine-wide settings of the product key Software\Brevok\Trovanel.
#pragma once

#include "platform/String.h"

// The zlib level of the frames a framed-protocol client sends (value SockZCompressionLevel);
// -1 (zlib's default) when the key or the value cannot be read.
int RegGetHKLMTrovanelCompressionLevel();

// The program registered to open ".pdf" files: the class named by the default value of
// HKEY_CLASSES_ROOT\.pdf, then that class's Shell\Open\Command, as its program path (the first
// argument of the command line, without quotes). "" with the reason in error when there is none.
CString GetReaderPathFromHKeyClassesRoot(CString& error);
