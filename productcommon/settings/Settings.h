// The settings accessor family: every member of every setting of SettingsTable.h, declared from
// the table. The members are free functions without state; each call opens its key, reads, writes
// or deletes one value and closes the key again (under HKEY_LOCAL_MACHINE for the machine value,
// HKEY_CURRENT_USER for the per-user value, both at the setting's sub-key and value name).
//
// For a setting K of type T:
//   T    RegGetHKLM<K>()            the machine value, or the default
//   BOOL RegGetHKLM<K>(T& value)    value = the default, then the machine value when it can be read
//   T    RegGetHKCU<K>(), BOOL RegGetHKCU<K>(T&)   the same for the per-user value
//   T    RegGet<K>()                the per-user value, else RegGetHKLM<K>()
//   BOOL RegDeleteHKLM<K>(), RegDeleteHKCU<K>()    TRUE when the value was there and is deleted
//   BOOL RegSetHKLM<K>(const T&), RegSetHKCU<K>(const T&)   the key is created when missing
//   CString RegValuePath<K>()       "<sub-key>\<value name>"
//   LPCTSTR JSonKey<K>()            "K"
//   T    JSonGet<K>(const CJSon&)   member K (keys without case): "", 0 or FALSE when missing; only
//                                   JSON true is TRUE; DWORD and WORD take the number's low bits
//   void JSonAddHKLM<K>(CJSon&)     appends member K with RegGetHKLM<K>()
//   BOOL RegSetHKLMFromJSon<K>(const CJSon&)   RegSetHKLM<K>(JSonGet<K>(object))
//   void JSonSet<K>(CJSon&, const T&)          replaces member K in its place, adds nothing
// No getter decrypts or expands what it reads, and nothing is logged.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/String.h"
#include "platform/Win32Types.h"
#include "productcommon/settings/SettingsTable.h"

#define SETTING_TYPE_String CString
#define SETTING_TYPE_Bool BOOL
#define SETTING_TYPE_Dword DWORD
#define SETTING_TYPE_Int int
#define SETTING_TYPE_Word WORD

#define SETTING_DECLARE_REGISTRY(K, T)                                                          \
  T RegGetHKLM##K();                                                                            \
  BOOL RegGetHKLM##K(T& value);                                                                 \
  T RegGetHKCU##K();                                                                            \
  BOOL RegGetHKCU##K(T& value);                                                                 \
  T RegGet##K();                                                                                \
  BOOL RegDeleteHKLM##K();                                                                      \
  BOOL RegDeleteHKCU##K();                                                                      \
  CString RegValuePath##K();                                                                    \
  BOOL RegSetHKLM##K(const T& value);                                                           \
  BOOL RegSetHKCU##K(const T& value);
#define SETTING_DECLARE_JSON(K, T)                                                              \
  LPCTSTR JSonKey##K();                                                                         \
  T JSonGet##K(const CJSon& json);                                                              \
  BOOL RegSetHKLMFromJSon##K(const CJSon& json);                                                \
  void JSonSet##K(CJSon& json, const T& value);
#define SETTING_DECLARE_Plain(K, T) SETTING_DECLARE_REGISTRY(K, T) SETTING_DECLARE_JSON(K, T) \
  void JSonAddHKLM##K(CJSon& json);
// The flag chooses the default (GetDefaultAutoCreatedPrinterNameFormat); without it the default is
// the table's placeholder text.
#define SETTING_DECLARE_NameFormat(K, T) SETTING_DECLARE_REGISTRY(K, T) SETTING_DECLARE_JSON(K, T) \
  T RegGetHKLM##K(int flag);                                                                    \
  BOOL RegGetHKLM##K(T& value, int flag);                                                       \
  T RegGetHKCU##K(int flag);                                                                    \
  BOOL RegGetHKCU##K(T& value, int flag);                                                       \
  void JSonAddHKLM##K(CJSon& json, int flag);
#define SETTING_DECLARE_JSonAlias(K, T) SETTING_DECLARE_JSON(K, T) void JSonAddHKLM##K(CJSon& json);
#define SETTING_DECLARE(K, location, name, kind, fallback, shape, flags) \
  SETTING_DECLARE_##shape(K, SETTING_TYPE_##kind)

TROVANEL_SETTINGS(SETTING_DECLARE)

#undef SETTING_DECLARE
