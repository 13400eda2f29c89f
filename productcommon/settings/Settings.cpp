// The members of every setting, generated from SettingsTable.h over one generic form per kind.
#include "productcommon/settings/Settings.h"

#include "productcommon/settings/SettingAccess.h"
#include "productcommon/settings/SettingDefaults.h"

// For the setting whose default depends on the caller. The flag forms share the stored value with
// the plain ones and differ only when it cannot be read: the plain forms, RegGet##K among them,
// then give the table's placeholder text, the flag forms the format chosen by the flag.
// SETTING_DEFINE_ADD is left out on purpose, so the JSON adder exists only with a flag and cannot
// send the placeholder. FormatDefault may be named here before it is defined, because the macro is
// expanded further down.
#define SETTING_DEFINE_NameFormat(K, T)                                                                     \
  SETTING_DEFINE_REGISTRY(K, T)                                                                             \
  SETTING_DEFINE_JSON(K, T)                                                                                 \
  T RegGetHKLM##K(int flag) { return K##Access::Get(HKEY_LOCAL_MACHINE, K##Place, FormatDefault(flag)); }   \
  BOOL RegGetHKLM##K(T& value, int flag) {                                                                  \
    return K##Access::GetInto(HKEY_LOCAL_MACHINE, K##Place, FormatDefault(flag), value);                    \
  }                                                                                                         \
  T RegGetHKCU##K(int flag) { return K##Access::Get(HKEY_CURRENT_USER, K##Place, FormatDefault(flag)); }    \
  BOOL RegGetHKCU##K(T& value, int flag) {                                                                  \
    return K##Access::GetInto(HKEY_CURRENT_USER, K##Place, FormatDefault(flag), value);                     \
  }                                                                                                         \
  void JSonAddHKLM##K(CJSon& json, int flag) { K##Access::AddJSon(json, JSonKey##K(), RegGetHKLM##K(flag)); }

namespace {

// The default of the name format's flag forms, worked out when it is needed.
auto FormatDefault(int flag) {
  // The flag is captured by copy, since the callable outlives this function's parameter. Get runs
  // it only after a failed read, GetInto before each read.
  return [flag] { return GetDefaultAutoCreatedPrinterNameFormat(flag); };
}

}  // namespace

// Each row becomes its pieces and then the members of its shape. This must stay below
// FormatDefault, which the NameFormat row calls and whose auto return type has to be known by
// then. The default expressions of the table are compiled here, so a helper used in a row must be
// declared by a header this file includes.
TROVANEL_SETTINGS(SETTING_DEFINE)
