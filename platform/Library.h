// Shared libraries over dlopen. A module handle (HMODULE) is the library's base address, so that any
// address inside a library names it as well and GetModuleFileName works on it; NULL is the program.
#pragma once

#include "platform/Win32Types.h"

typedef void (*FARPROC)();

// Loads (or takes one more reference to) a library; NULL with ERROR_MOD_NOT_FOUND when it can't.
HMODULE LoadLibrary(LPCSTR fileName);
// Drops the reference LoadLibrary took.
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// A dlopen handle of the module (the program for NULL) holding one reference that the caller releases
// with dlclose; nullptr when no loaded module holds that address.
void* OpenModuleHandle(HMODULE module);
// Whether the address lies in the module that the dlopen handle names.
bool ModuleHoldsAddress(void* handle, const void* address);
