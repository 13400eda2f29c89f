// CResPE: a module file loaded to list all of its resources and to find the first one of a type.
#pragma once

#include "commonlibcpp/base/Resource.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CResPE {
 public:
  struct TResInfo {
    int typeIsName = 0;  // 1 when the type is a text, 0 for a number
    CString name;        // the name text, or the numeric id as "%u"
    CString type;        // the type text, or the type number as "%u"
  };

  CResPE() = default;
  ~CResPE();
  CResPE(const CResPE&) = delete;
  CResPE& operator=(const CResPE&) = delete;

  BOOL LoadModule(const char* fileName);
  // Lists every resource of the module in enumeration order; FALSE without a module.
  BOOL EnumResources();
  // Loads the first listed resource whose type matches without regard to case (its name read as the id).
  BOOL FindResourceOfType(CResource& resource, const char* typeName);
  const CArray<TResInfo>& GetResources() const { return m_resources; }

 private:
  static BOOL TypeFound(HMODULE module, LPSTR type, LONG_PTR param);
  static BOOL NameFound(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);

  HMODULE m_module = nullptr;
  CArray<TResInfo> m_resources;
};
