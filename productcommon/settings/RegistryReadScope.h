// While an object of this class lives, the registry readers of this thread (RegistryValue.h) keep
// each key they open for reading and use it again for the next value of the same key, instead of
// opening the key anew for every value. Values are still read from the store at each call; only the
// key lookup is saved. For code that reads many settings at once, such as a configuration reply.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "commonlibcpp/base/Registry.h"

class CRegistryReadScope {
 public:
  CRegistryReadScope();
  ~CRegistryReadScope();
  CRegistryReadScope(const CRegistryReadScope&) = delete;
  CRegistryReadScope& operator=(const CRegistryReadScope&) = delete;

  // The key opened for reading in this thread's innermost scope; null without a scope, or when the
  // key cannot be opened.
  static CRegistry* OpenKey(HKEY root, LPCTSTR subKey, BOOL& inScope);

 private:
  // Null for a key that could not be opened (tried again at the next read).
  std::map<std::pair<HKEY, std::string>, std::unique_ptr<CRegistry>> m_keys;
  CRegistryReadScope* m_outer;
};
