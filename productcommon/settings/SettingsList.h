// The settings table as data: one row per JSON key of SettingsTable.h, in its order, for the code
// that walks settings by key (the configuration sections, the report) and for the tests.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/Win32Types.h"
#include "productcommon/settings/SettingsTable.h"

enum ESettingKind { SettingString, SettingBool, SettingDword, SettingInt, SettingWord };
enum ESettingShape { SettingShapePlain, SettingShapeNameFormat, SettingShapeJSonAlias };

#define SETTING_ID(K, ...) SettingId##K,
enum ESettingId { TROVANEL_SETTINGS(SETTING_ID) SettingCount };
#undef SETTING_ID

struct TSettingInfo {
  LPCTSTR jsonKey;
  LPCTSTR subKey;
  LPCTSTR valueName;
  ESettingKind kind;
  ESettingShape shape;
  int flags;                               // SETTING_SECRET, SETTING_LOCAL
  void (*addHKLM)(CJSon& json);            // JSonAddHKLM<K>; null where it takes a flag
  BOOL (*setHKLMFromJSon)(const CJSon& json);
  BOOL (*deleteHKLM)();                    // null for a second JSON key of a value
};

class CSettingsList {
 public:
  static const TSettingInfo& Get(ESettingId id);
  // The row of the JSON key (compared without case, as JSON members are); null when there is none.
  static const TSettingInfo* Find(LPCTSTR jsonKey);
};
