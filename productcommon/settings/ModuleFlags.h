// Registry values beside the settings table: the installed-module flags of the product key (1
// while a module is installed, absent otherwise), the logon command value of the Windows logon
// settings, and the user's default printer.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define TROVANEL_MODULE_FLAGS(X) X(Archive) X(D) X(Mobile) X(Null) X(S) X(Thin)

// RegSetHKLMTrovanel<M>Installed: TRUE writes the REG_DWORD Trovanel<M>Installed = 1 under
// HKLM Software\Brevok\Trovanel (creating the key), FALSE removes it (TRUE also when it was absent).
// A failure is logged on the common layer's logger (CommonLogger.h).
#define MODULE_FLAG_DECLARE(M) BOOL RegSetHKLMTrovanel##M##Installed(BOOL installed);
TROVANEL_MODULE_FLAGS(MODULE_FLAG_DECLARE)
#undef MODULE_FLAG_DECLARE

// The logon command of the user sessions, in the program folder: the Linux form of "TrovanelServer.cmd",
// which the setup registers and the print service reports as registered.
#define TROVANEL_LOGON_COMMAND "TrovanelServer.sh"

// The REG_SZ TrovanelServer of HKLM SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon: set to the
// path as given, or deleted (FALSE when it was absent).
BOOL RegSetHKLMWinlogonTrovanelServer(BOOL remove, const CString& commandFile);
// "Device" = "<printer>,winspool" under HKCU Software\Microsoft\Windows NT\CurrentVersion\Windows;
// FALSE, creating nothing, when that key does not exist.
BOOL RegSetHKCUDefaultPrinter(LPCTSTR printerName);
