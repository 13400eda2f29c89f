// Registry values of the tests' fixtures, written and read through the store.
#pragma once

#include <gtest/gtest.h>

#include "commonlibcpp/base/Registry.h"

inline void Write(HKEY root, const char* key, const char* name, const char* value) {
  CRegistry registry(root, key);
  ASSERT_TRUE(registry.Open(TRUE));
  ASSERT_TRUE(registry.SetValue(name, value));
}

// "<none>" when the value cannot be read.
inline CString Read(HKEY root, const char* key, const char* name) {
  CRegistry registry(root, key, nullptr, KEY_READ);
  CString value("<none>");
  if (registry.Open(FALSE)) registry.QueryValue(name, value);
  return value;
}
