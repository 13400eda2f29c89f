// Module resources: files embedded at build time (CMake: trovanel_add_resources) into a table that the
// module exports as "trovanel_resources". A module is the program (NULL) or a shared library by its
// handle (Library.h). Types and names are numbers (MAKEINTRESOURCE, or "#123") or texts compared
// without case; enumeration lists texts first (sorted without case), then numbers in ascending order.
#pragma once

#include "platform/Win32Types.h"

typedef struct HRSRC__* HRSRC;
typedef void* HGLOBAL;

#define MAKEINTRESOURCE(i) (reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)
#define RT_RCDATA MAKEINTRESOURCE(10)

typedef BOOL (*ENUMRESTYPEPROC)(HMODULE module, LPSTR type, LONG_PTR param);
typedef BOOL (*ENUMRESNAMEPROC)(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);

// NULL with ERROR_RESOURCE_DATA_NOT_FOUND (no table), _TYPE_NOT_FOUND or _NAME_NOT_FOUND.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// FALSE when the module has no resources or a callback returned FALSE.
BOOL EnumResourceTypes(HMODULE module, ENUMRESTYPEPROC callback, LONG_PTR param);
BOOL EnumResourceNames(HMODULE module, LPCSTR type, ENUMRESNAMEPROC callback, LONG_PTR param);

// The table's layout, shared with the source that trovanel_add_resources generates.
// A type or name is a text (typeName/name set) or a number (typeName/name NULL, typeId/id).
struct TrovanelResource {
  const char* typeName;
  unsigned typeId;
  const char* name;
  unsigned id;
  const unsigned char* data;
  unsigned long size;
};
struct TrovanelResourceTable {
  unsigned count;
  const TrovanelResource* resources;
};
#define TROVANEL_RESOURCE_TABLE "trovanel_resources"
