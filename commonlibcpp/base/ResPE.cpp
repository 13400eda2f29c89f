/*
 * Keeps a module file loaded while its resources are listed: EnumResources walks the types, each
 * type found starts a walk over its names, and the object's address travels through both as the
 * callback parameter. FindResourceOfType lists afresh and loads the first match into the caller's
 * CResource.
 */
#include "commonlibcpp/base/ResPE.h"

#include <cstdlib>

namespace {

CString LabelText(LPCSTR label) {
  return IS_INTRESOURCE(label) ? FormatString("%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(label)))
                               : CString(label);
}

}  // namespace

CResPE::~CResPE() {
  // A CResource filled from this module has its data inside it, so it must not be read after this.
  if (m_module) FreeLibrary(m_module);
}

BOOL CResPE::LoadModule(const char* fileName) {
  if (m_module) FreeLibrary(m_module);
  m_module = LoadLibrary(fileName);
  return m_module != nullptr;
}

BOOL CResPE::TypeFound(HMODULE module, LPSTR type, LONG_PTR param) {
  EnumResourceNames(module, type, NameFound, param);
  return TRUE;
}

BOOL CResPE::NameFound(HMODULE, LPCSTR type, LPSTR name, LONG_PTR param) {
  TResInfo info;
  info.typeIsName = IS_INTRESOURCE(type) ? 0 : 1;
  info.name = LabelText(name);
  info.type = LabelText(type);
  reinterpret_cast<CResPE*>(param)->m_resources.Add(info);
  return TRUE;
}

BOOL CResPE::EnumResources() {
  m_resources.RemoveAll();
  if (!m_module) return FALSE;
  return EnumResourceTypes(m_module, TypeFound, reinterpret_cast<LONG_PTR>(this));
}

BOOL CResPE::FindResourceOfType(CResource& resource, const char* typeName) {
  if (!EnumResources()) return FALSE;
  for (const TResInfo& info : m_resources) {
    if (info.type.CompareNoCase(typeName ? typeName : "") == 0) {
      return resource.Load(std::atoi(info.name), info.type, m_module);
    }
  }
  return FALSE;
}
