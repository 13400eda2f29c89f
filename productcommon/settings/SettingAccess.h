// The generic forms under the settings members, and the macros that define the members of a table
// of rows in the form of SettingsTable.h: Settings.cpp expands the product's table with them, and a
// program with settings of its own (the console's) expands its own table the same way.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/Registry.h"
#include "productcommon/settings/RegistryValue.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/SettingsList.h"
#include "productcommon/settings/SettingsPaths.h"

namespace SettingAccess {

// Both pointers refer to string literals of the table row, so a place owns nothing, can be
// constexpr and stays valid for the whole run. It carries no hive: the same place serves the
// machine value and the per-user value, and each call supplies the root.
struct TPlace {
  LPCTSTR subKey;
  LPCTSTR valueName;
};

// What differs between kinds: the registry read and write, and the JSON form.
template <ESettingKind Kind>
struct TKind;

// Text goes through unchanged in both directions: nothing here trims, expands or decodes it, so a
// stored "%TEMP%" travels as those six characters.
template <>
struct TKind<SettingString> {
  using Type = CString;
  // The overload of SetValue is picked by the type of value, here and in the other kinds, so the
  // parameter type of Write decides what form the registry receives.
  static BOOL Write(CRegistry& key, LPCTSTR name, const CString& value) { return key.SetValue(name, value); }
  static CString FromJSon(const CJSon& json, LPCTSTR key) { return json.GetString(key); }
  static void Add(CJSon& json, LPCTSTR key, const CString& value) { json.AddString(key, value); }
  static void Set(CJSon& json, LPCTSTR key, const CString& value) { json.SetString(key, value); }
};

// BOOL is the same C++ type as int, so the type alone could not tell a flag from a number. The
// kind is what makes this setting true or false in JSON, while SettingInt with the same T becomes
// a number.
template <>
struct TKind<SettingBool> {
  using Type = BOOL;
  // The cast states the stored form, a 4-byte int, which is the length the numeric reader accepts.
  // Any other length would make the value unreadable and bring the default back.
  static BOOL Write(CRegistry& key, LPCTSTR name, BOOL value) { return key.SetValue(name, static_cast<int>(value)); }
  // Folds the answer to exactly TRUE or FALSE, so the from-JSON writer stores only 1 or 0.
  static BOOL FromJSon(const CJSon& json, LPCTSTR key) { return json.GetBool(key) ? TRUE : FALSE; }
  static void Add(CJSon& json, LPCTSTR key, BOOL value) { json.AddBool(key, value); }
  static void Set(CJSon& json, LPCTSTR key, BOOL value) { json.SetBool(key, value); }
};

// The number kinds: JSON carries the 32 bits as a signed number.
template <typename T>
struct TNumberKind {
  using Type = T;
  // T is passed as it is, not widened to int, so DWORD, int and WORD each select their own
  // SetValue overload.
  static BOOL Write(CRegistry& key, LPCTSTR name, T value) { return key.SetValue(name, value); }
  // The cast keeps the low bits of the signed number: -1 becomes 4294967295 as a DWORD and 65535
  // as a WORD, and 70000 becomes 4464 as a WORD (70000 - 65536). No range is checked, so a caller
  // that needs one must test the number first.
  static T FromJSon(const CJSon& json, LPCTSTR key) { return static_cast<T>(json.GetInt(key)); }
  // A DWORD above 2147483647 appears negative in JSON: 4294967295, the default of
  // TrovanelSvcDumpResourcesUsageInterval, is written as -1, and FromJSon turns -1 back into
  // 4294967295. A WORD always fits, so 65535 stays 65535.
  static void Add(CJSon& json, LPCTSTR key, T value) { json.AddInt(key, static_cast<int>(value)); }
  // Uses the same cast as Add, so a value has one JSON form whether it is appended or replaced.
  static void Set(CJSon& json, LPCTSTR key, T value) { json.SetInt(key, static_cast<int>(value)); }
};

// The three number kinds differ only in T and inherit everything else. A new number kind needs a
// line here, a SetValue overload and a ReadRegistryValue overload for its type, and a
// SETTING_TYPE_ name.
template <>
struct TKind<SettingDword> : TNumberKind<DWORD> {};
template <>
struct TKind<SettingInt> : TNumberKind<int> {};
template <>
struct TKind<SettingWord> : TNumberKind<WORD> {};

// The registry read of a kind: a BOOL is read as the int it is stored as.
template <typename T>
BOOL ReadValue(HKEY root, const TPlace& place, T& value) {
  // The reader is chosen by overload on the exact type of value. A non-const reference does not
  // convert, so a type without a reader of its own fails to compile instead of being read at the
  // wrong width.
  return ReadRegistryValue(root, place.subKey, place.valueName, value);
}

// The generic body of the generated members, one instance per kind. The default arrives as a
// callable rather than a value, so an expression that asks for a folder, the environment or the
// screen runs at the time of the call and not at program start.
template <ESettingKind Kind>
class TAccess {
 public:
  using T = typename TKind<Kind>::Type;

  // Looks in one hive only and never falls over to the other. The caller cannot tell a stored
  // value from the default; GetInto is the form that reports the difference.
  template <typename Default>
  static T Get(HKEY root, const TPlace& place, Default fallback) {
    // The braces give numbers a defined 0 before the read. That 0 is never returned on failure,
    // because the conditional below then takes the default.
    T value{};
    // The default is worked out only when the read fails, so a stored value costs no folder,
    // environment or screen lookup.
    return ReadValue(root, place, value) ? value : fallback();
  }
  // The result says where value came from: TRUE for the registry, FALSE for the default. FALSE is
  // therefore no reason to throw value away, since it is usable either way.
  template <typename Default>
  static BOOL GetInto(HKEY root, const TPlace& place, Default fallback, T& value) {
    // The default must go in before the read. A failed read leaves its result unchanged, so this
    // order is what puts the default in value; whatever the caller had there is lost in both
    // cases. Unlike Get, this works the default out even when a stored value then replaces it.
    value = fallback();
    return ReadValue(root, place, value);
  }
  // Order of precedence: the per-user value, then the machine value, then the default. With 5
  // stored for the user and 3 for the machine the result is 5; with the user value deleted it is
  // 3; with both gone it is the default.
  template <typename Default>
  static T GetEffective(const TPlace& place, Default fallback) {
    T value{};
    // Only an unreadable per-user value leads on to the machine value. A stored per-user 0, FALSE
    // or empty text counts as present and hides the machine value.
    return ReadValue(HKEY_CURRENT_USER, place, value) ? value : Get(HKEY_LOCAL_MACHINE, place, fallback);
  }
  // FALSE covers both a key that could not be opened or created and a value that could not be
  // written. Nothing is compared with the default first, so storing the default's own value pins
  // it, and later changes of a computed default no longer show.
  static BOOL Set(HKEY root, const TPlace& place, const T& value) {
    CRegistry key(root, place.subKey, nullptr, KEY_ALL_ACCESS);
    // TRUE asks Open to create a missing key. The && keeps Write from running on a key that is not
    // open.
    return key.Open(TRUE) && TKind<Kind>::Write(key, place.valueName, value);
  }
  static T FromJSon(const CJSon& json, LPCTSTR key) { return TKind<Kind>::FromJSon(json, key); }
  static void AddJSon(CJSon& json, LPCTSTR key, const T& value) { TKind<Kind>::Add(json, key, value); }
  static void SetJSon(CJSon& json, LPCTSTR key, const T& value) { TKind<Kind>::Set(json, key, value); }
};

// Removes one value and leaves the key in place. Afterwards the getters fall back again: deleting
// the per-user value uncovers the machine value in GetEffective, and deleting the machine value
// uncovers the default.
inline BOOL DeleteValue(HKEY root, const TPlace& place) {
  CRegistry key(root, place.subKey, nullptr, KEY_ALL_ACCESS);
  // Open is called without the TRUE that Set passes, as a delete has no need to create a key. A
  // key that cannot be opened gives FALSE and DeleteValue is not tried.
  return key.Open() && key.DeleteValue(place.valueName);
}

// The text starts at the sub-key and names no hive, so a caller that shows it must add HKLM or
// HKCU itself. For TrovanelUSRReader it is the Thin sub-key, a backslash and Reader, the value
// name and not the JSON key.
inline CString ValuePath(const TPlace& place) { return FormatString("%s\\%s", place.subKey, place.valueName); }

}  // namespace SettingAccess

// The per-setting pieces every member uses: its access, place and default.
#define SETTING_PIECES(K, location, name, kind, fallback)                      \
  namespace {                                                                  \
  using K##Access = SettingAccess::TAccess<Setting##kind>;                     \
  constexpr SettingAccess::TPlace K##Place = {SETTING_PATH_##location, name};  \
  SETTING_TYPE_##kind K##Default() { return fallback; }                        \
  }

// Needs the K##Access, K##Place and K##Default that SETTING_PIECES makes, so it can only be
// expanded after them in the same source file. The members are ordinary functions with external
// linkage, matching the declarations in Settings.h; a second source file expanding the same row
// would define them twice. A member added here needs its declaration in SETTING_DECLARE_REGISTRY
// as well.
#define SETTING_DEFINE_REGISTRY(K, T)                                                                           \
  T RegGetHKLM##K() { return K##Access::Get(HKEY_LOCAL_MACHINE, K##Place, K##Default); }                        \
  BOOL RegGetHKLM##K(T& value) { return K##Access::GetInto(HKEY_LOCAL_MACHINE, K##Place, K##Default, value); }  \
  T RegGetHKCU##K() { return K##Access::Get(HKEY_CURRENT_USER, K##Place, K##Default); }                         \
  BOOL RegGetHKCU##K(T& value) { return K##Access::GetInto(HKEY_CURRENT_USER, K##Place, K##Default, value); }   \
  T RegGet##K() { return K##Access::GetEffective(K##Place, K##Default); }                                       \
  BOOL RegDeleteHKLM##K() { return SettingAccess::DeleteValue(HKEY_LOCAL_MACHINE, K##Place); }                  \
  BOOL RegDeleteHKCU##K() { return SettingAccess::DeleteValue(HKEY_CURRENT_USER, K##Place); }                   \
  CString RegValuePath##K() { return SettingAccess::ValuePath(K##Place); }                                      \
  BOOL RegSetHKLM##K(const T& value) { return K##Access::Set(HKEY_LOCAL_MACHINE, K##Place, value); }            \
  BOOL RegSetHKCU##K(const T& value) { return K##Access::Set(HKEY_CURRENT_USER, K##Place, value); }

// The from-JSON writer does not check that the member exists. A missing one is stored as "", 0 or
// FALSE, not as the table's default: an object without TrovanelCompressionLevel writes 0 and not
// -1. A caller that wants to keep the old machine value must look for the member first. The writer
// goes straight to K##Access::Set because a JSonAlias row has no RegSetHKLM##K to call.
#define SETTING_DEFINE_JSON(K, T)                                                                  \
  LPCTSTR JSonKey##K() { return #K; }                                                              \
  T JSonGet##K(const CJSon& json) { return K##Access::FromJSon(json, JSonKey##K()); }              \
  BOOL RegSetHKLMFromJSon##K(const CJSon& json) {                                                  \
    return K##Access::Set(HKEY_LOCAL_MACHINE, K##Place, JSonGet##K(json));                         \
  }                                                                                                \
  void JSonSet##K(CJSon& json, const T& value) { K##Access::SetJSon(json, JSonKey##K(), value); }

// Reports the machine value or the default and never looks at the per-user value. It calls
// K##Access::Get rather than RegGetHKLM##K so that it also compiles for JSonAlias rows, which have
// no registry getters. It is separate from SETTING_DEFINE_JSON because the NameFormat shape needs
// an adder that takes a flag.
#define SETTING_DEFINE_ADD(K)                                                                          \
  void JSonAddHKLM##K(CJSon& json) {                                                                   \
    K##Access::AddJSon(json, JSonKey##K(), K##Access::Get(HKEY_LOCAL_MACHINE, K##Place, K##Default));  \
  }

// The macro name ends in the shape column of the table: SETTING_DEFINE pastes that word on, so the
// spelling Plain must match the rows exactly, as must the other shapes.
#define SETTING_DEFINE_Plain(K, T) SETTING_DEFINE_REGISTRY(K, T) SETTING_DEFINE_JSON(K, T) SETTING_DEFINE_ADD(K)

// A second JSON key for a value that another row already owns. TrovanelUSRStationPDFPath and
// TrovanelUSRPDFPath both lead to PDFPath in the Thin key, so writing through either key changes
// what both report. Each row carries its own copy of the default, and the two must be kept equal
// or the keys would disagree while the value is missing.
#define SETTING_DEFINE_JSonAlias(K, T) SETTING_DEFINE_JSON(K, T) SETTING_DEFINE_ADD(K)

// One row: its pieces, then the members of its shape (SETTING_DEFINE_NameFormat is Settings.cpp's).
#define SETTING_DEFINE(K, location, name, kind, fallback, shape, flags)  \
  SETTING_PIECES(K, location, name, kind, fallback)                      \
  SETTING_DEFINE_##shape(K, SETTING_TYPE_##kind)
