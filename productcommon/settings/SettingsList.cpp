/*
 * Turns the settings table into an array that can be walked or searched at run time, each row
 * holding a setting's names, kind, shape, flags and pointers to its generated functions. The array
 * and the ESettingId numbers are expanded from the same table, so an id is directly the index of
 * its row. Code that has only a JSON key finds the row first and then acts through its function
 * pointers. Two of those pointers can be null, depending on the shape, and must be tested before a
 * call.
 */
#include "productcommon/settings/SettingsList.h"

#include "platform/String.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/SettingsPaths.h"

namespace {

#define SETTING_ADD_Plain(K) JSonAddHKLM##K
// The adder of this shape takes an extra int, so it does not fit the pointer type of addHKLM. Code
// that walks the rows must skip the null and call the flag form by name.
#define SETTING_ADD_NameFormat(K) nullptr
#define SETTING_ADD_JSonAlias(K) JSonAddHKLM##K
#define SETTING_DELETE_Plain(K) RegDeleteHKLM##K
#define SETTING_DELETE_NameFormat(K) RegDeleteHKLM##K
// This shape has no delete member of its own. The value goes away through the row that owns it, so
// a walk that deletes every setting tries such a value once, not twice.
#define SETTING_DELETE_JSonAlias(K) nullptr
// The entries fill TSettingInfo by position, so their order must follow its fields. The default is
// not carried over: a row can reach it only through addHKLM, which adds the default when the
// machine value is missing.
#define SETTING_ROW(K, location, name, kind, fallback, shape, flags)                                         \
  {#K, SETTING_PATH_##location, name, Setting##kind, SettingShape##shape, flags, SETTING_ADD_##shape(K), \
   RegSetHKLMFromJSon##K, SETTING_DELETE_##shape(K)},

// The array has SettingCount rows in the order of the table. Inserting a row in the table shifts
// the ids after it, so an id is good within one build and should not be stored or sent; the JSON
// key is the lasting name.
const TSettingInfo kSettings[] = {TROVANEL_SETTINGS(SETTING_ROW)};

}  // namespace

// The id is used as the index with no range check. SettingCount is one past the last row and must
// not be passed.
const TSettingInfo& CSettingsList::Get(ESettingId id) { return kSettings[id]; }

// Goes through the rows from the first and stops at the first match. The result points into the
// constant array, so the caller may keep it and must not free it.
const TSettingInfo* CSettingsList::Find(LPCTSTR jsonKey) {
  for (const TSettingInfo& row : kSettings) {
    // Without case, so a key in another spelling still finds the row; row.jsonKey then holds the
    // table's own spelling. Two keys that differ only in case would leave the later one
    // unreachable.
    if (CString(row.jsonKey).CompareNoCase(jsonKey) == 0) return &row;
  }
  return nullptr;
}
