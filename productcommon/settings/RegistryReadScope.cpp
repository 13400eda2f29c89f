/*
 * Links the living scopes of a thread through m_outer, the innermost in t_scope, so scopes must
 * end in reverse order of their creation.
 */
#include "productcommon/settings/RegistryReadScope.h"

namespace {

thread_local CRegistryReadScope* t_scope = nullptr;

}  // namespace

CRegistryReadScope::CRegistryReadScope() : m_outer(t_scope) { t_scope = this; }

CRegistryReadScope::~CRegistryReadScope() { t_scope = m_outer; }

// The flag inScope tells the two null results apart: no scope, or no such key. The scope owns the
// returned key, so it must not be used after the scope ends.
CRegistry* CRegistryReadScope::OpenKey(HKEY root, LPCTSTR subKey, BOOL& inScope) {
  inScope = t_scope != nullptr;
  if (!t_scope) return nullptr;
  std::unique_ptr<CRegistry>& kept = t_scope->m_keys[{root, subKey}];
  if (!kept) {  // not opened yet, or missing until now: it may exist since
    auto key = std::make_unique<CRegistry>(root, subKey, nullptr, KEY_READ);
    if (key->Open()) kept = std::move(key);
  }
  return kept.get();
}
