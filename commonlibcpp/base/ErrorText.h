// Texts of Win32, service, common-dialog and ShellExecute error codes for log lines and messages.
// Each function returns a buffer of its own thread, valid until the same thread's next call of the
// same family: copy the text before calling the family again.
#pragma once

#include "platform/Win32Types.h"

// "<system text> (<code>/<code as %08X>h)", or "Error <code>/<code as %08X>h" without a system text.
const char* GetErrorText(DWORD code);
const char* GetLastErrorText();

const char* GetServiceErrorText(DWORD code);
const char* GetLastServiceErrorText();

const char* GetCommDlgErrorText(DWORD code);
// There are no common dialog boxes here, so their extended error is always 0.
const char* GetLastCommDlgErrorText();

const char* GetShellExecuteErrorText(DWORD code);
