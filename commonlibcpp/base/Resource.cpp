/*
 * Finds, loads and locks one resource, in that order, since each step uses the handle left by the
 * one before; both free functions then turn the locked bytes into text through the same helper.
 */
#include "commonlibcpp/base/Resource.h"

#include <string_view>

#include "commonlibcpp/base/ResPE.h"
#include "platform/CodePage.h"

CResource::CResource(int id, const char* type, HMODULE module) : m_id(id), m_type(type), m_module(module) {}

BOOL CResource::Load() {
  m_resource = FindResource(m_module, MAKEINTRESOURCE(m_id), m_type);
  m_loaded = m_resource ? LoadResource(m_module, m_resource) : nullptr;
  return m_loaded != nullptr;
}

BOOL CResource::Load(int id, const char* type, HMODULE module) {
  m_id = id;
  m_type = type;
  m_module = module;
  return Load();
}

BOOL CResource::Lock() {
  m_locked = static_cast<const BYTE*>(LockResource(m_loaded));
  return TRUE;
}

DWORD CResource::GetSize() const { return m_loaded ? SizeofResource(m_module, m_resource) : 0; }

namespace {

CString LockedText(CResource& resource) {
  resource.Lock();
  const char* bytes = reinterpret_cast<const char*>(resource.GetData());
  // The length comes from GetSize because resource data need not end in a zero byte.
  return bytes ? AnsiToText(std::string_view(bytes, resource.GetSize())) : CString();
}

}  // namespace

BOOL LoadResourceText(CString& text, int id, const char* type, HMODULE module) {
  CResource resource(id, type, module);
  if (!resource.Load()) return FALSE;
  text = LockedText(resource);
  return TRUE;
}

BOOL LoadModuleResourceText(const char* moduleFile, CString& text, const char* typeName) {
  // The locked bytes lie in the loaded library, so they are converted to text before this object
  // goes out of scope and unloads it.
  CResPE module;
  CResource resource;
  if (!module.LoadModule(moduleFile) || !module.FindResourceOfType(resource, typeName)) return FALSE;
  text = LockedText(resource);
  return TRUE;
}
