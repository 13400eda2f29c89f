// Where the outside programs are: the PDF reader, Ghostscript, and a user's stored environment.
// Nothing is cached; each call looks again. The error text is written only on failure.
//
// Linux forms: the PDF reader is the program registered for ".pdf" in the store's HKEY_CLASSES_ROOT
// when there is such a registration, else the desktop's default application for application/pdf
// (the XDG mimeapps rules of ProgramLookup.h). Ghostscript is
// the "gs" found on PATH. The Acrobat lookup reads the store's App Paths and install-path keys, where
// an installation that registers such a reader writes them.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// The reader's program: from a quoted command line the text between its first two quotes, from an
// unquoted one its first word. "" when none is found, with the error text saying why. When the
// class named by ".pdf" has no open command yet, the open is retried five times, 500 ms apart.
CString GetReaderPathFromHKeyClassesRoot(CString& error);
// The program the desktop opens PDF files with; "" when it has none.
CString GetDesktopPdfReader();
// Acrobat (reader FALSE) or Reader: automatic, the default value of its App Paths key as stored;
// else the program "AcroRd32.exe" or "Acrobat.exe" in the version's install folder (joined with '/',
// as local paths are here).
CString GetAcrobatPath(BOOL automatic, BOOL reader, const CString& version, CString& error);
// The full path of "gs" on PATH; "" with the error text when there is none. (The installation key
// of the Windows form has no Linux counterpart: the argument is not used.)
CString GetGhostScriptPath(LPCTSTR installKey, CString& error);
// The value of HKEY_USERS\<userKey>\Environment, unexpanded; "" when it cannot be read.
CString GetUserEnvironmentValue(LPCTSTR userKey, LPCTSTR name);
