// The printers an account may print on, by each printer's access list: the product's printer
// enumeration (of one monitor's ports, or all) checked with the foundation's printer rights.
#pragma once

#include "platform/Array.h"
#include "platform/Win32Types.h"

// Progress and error messages of GetPrintersForAccount.
typedef void (*PrinterMessageCallback)(const char* text, LPVOID userData);

// Appends to printers the printers (of a monitor's ports, or all) on which the account may print.
BOOL GetPrintersForAccount(const char* account, const char* monitorName, CStringArray& printers,
                           PrinterMessageCallback progress, PrinterMessageCallback error, LPVOID userData, DWORD flags);
