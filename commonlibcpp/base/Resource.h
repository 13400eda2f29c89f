// CResource: one resource of a module by numeric id and type name, found, loaded and locked;
// and the resource's bytes as text.
#pragma once

#include "platform/Library.h"
#include "platform/ModuleResource.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CResource {
 public:
  CResource() = default;
  // module NULL: the program itself.
  CResource(int id, const char* type, HMODULE module);

  BOOL Load();
  BOOL Load(int id, const char* type, HMODULE module);
  BOOL Lock();
  // 0 until loaded.
  DWORD GetSize() const;
  // The first byte, NULL until locked.
  const BYTE* GetData() const { return m_locked; }

 private:
  HRSRC m_resource = nullptr;
  HGLOBAL m_loaded = nullptr;
  const BYTE* m_locked = nullptr;
  int m_id = -1;
  CString m_type;
  HMODULE m_module = nullptr;
};

// The resource's bytes, converted from the ANSI code page; FALSE (text untouched) when it can't be loaded.
BOOL LoadResourceText(CString& text, int id, const char* type, HMODULE module);
// The same for the first resource of the type in a library file.
BOOL LoadModuleResourceText(const char* moduleFile, CString& text, const char* typeName);
