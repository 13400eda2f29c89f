/*
 * Turns the settings list of XmlConfigSettingsTable.h into a constant table whose rows can read
 * and write their own machine value as text. Each row holds two lambdas without captures, stored
 * as plain function pointers: one fetches the typed value and formats it, the other parses a text
 * and stores the result. A second table does the like for the module markers. Callers walk either
 * table by index, from 0 up to its count.
 */
#include "console/config/XmlConfigSettings.h"

#include "commonlibcpp/base/TextUtils.h"
#include "console/config/ConsoleSettings.h"
#include "console/config/ServerConfigXml.h"
#include "console/config/XmlConfigSettingsTable.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/SettingsList.h"

namespace {

enum EXmlForm { XmlFormText, XmlFormUnsigned, XmlFormSigned };

// The form is chosen at compile time with if constexpr, so the branches not taken are discarded; a
// text value would otherwise have to compile as a cast to DWORD.
template <EXmlForm Form, typename T>
CString FormatSetting(const T& value) {
  if constexpr (Form == XmlFormText) {
    return value;
  } else if constexpr (Form == XmlFormUnsigned) {
    return FormatUInt(static_cast<DWORD>(value));
  } else {
    // The same 32 bits read differently by form: a stored 0xFFFFFFFF gives "-1" here and
    // "4294967295" as Unsigned.
    return FormatString("%d", static_cast<int>(static_cast<DWORD>(value)));
  }
}

// A number that is missing or does not parse counts as 0.
template <EXmlForm Form, typename T>
T ParseSetting(const CString& text) {
  if constexpr (Form == XmlFormText) {
    return text;
  } else if constexpr (Form == XmlFormUnsigned) {
    return static_cast<T>(TextToDword(text));
  } else {
    return static_cast<T>(TextToInt(text));
  }
}

// K is pasted onto RegGetHKLM and RegSetHKLM, and the return type of the getter without arguments
// fixes the type to format and parse. The name in the file and K may differ: the row (TrovanelUSR,
// StationPDFPath, TrovanelUSRPDFPath, Text) has the attribute "TrovanelUSR_StationPDFPath" but the
// key "TrovanelUSRPDFPath".
#define XML_CONFIG_SETTING_ROW(module, name, K, form)                                        \
  {#module, #name, #module "_" #name, #K,                                                    \
   [](CString& text) -> BOOL {                                                               \
     decltype(RegGetHKLM##K()) value{};                                                      \
     if (!RegGetHKLM##K(value)) return FALSE;                                                \
     text = FormatSetting<XmlForm##form>(value);                                             \
     return TRUE;                                                                            \
   },                                                                                        \
   [](const CString& text) -> BOOL {                                                         \
     return RegSetHKLM##K(ParseSetting<XmlForm##form, decltype(RegGetHKLM##K())>(text));     \
   }},

const TXmlConfigSetting kSettings[] = {TROVANEL_XML_CONFIG_SETTINGS(XML_CONFIG_SETTING_ROW)};

const TXmlModuleMarker kMarkers[] = {
    {"TrovanelArchive", "TrovanelArchiveRegistered", "TrovanelArchiveInstalled",
     CTrovanelCommon::IsTrovanelArchiveInstalled, RegSetHKLMTrovanelArchiveInstalled},
    {"TrovanelD", "TrovanelDRegistered", "TrovanelDInstalled", CTrovanelCommon::IsTrovanelDInstalled,
     RegSetHKLMTrovanelDInstalled},
    {"TrovanelS", "TrovanelSRegistered", "TrovanelSInstalled", CTrovanelCommon::IsTrovanelSInstalled,
     RegSetHKLMTrovanelSInstalled},
    {"TrovanelThin", "TrovanelThinRegistered", "TrovanelThinInstalled", CTrovanelCommon::IsTrovanelThinInstalled,
     RegSetHKLMTrovanelThinInstalled},
};

}  // namespace

int CXmlConfigSettings::GetCount() { return static_cast<int>(std::size(kSettings)); }

// index must lie in 0 to GetCount() - 1. The reference is to a static row and stays valid.
const TXmlConfigSetting& CXmlConfigSettings::Get(int index) { return kSettings[index]; }

// The flag comes from the settings list, looked up by the row's key; a key not found there counts
// as not secret.
BOOL CXmlConfigSettings::IsSecret(const TXmlConfigSetting& setting) {
  const TSettingInfo* info = CSettingsList::Find(setting.jsonKey);
  return info && (info->flags & SETTING_SECRET) ? TRUE : FALSE;
}

// The module word keeps keys apart where names repeat: "TrovanelAdm/PosLeft" and
// "TrovanelUSR/PosLeft".
CString CXmlConfigSettings::GetKey(const TXmlConfigSetting& setting) {
  return FormatString("%s/%s", setting.module, setting.name);
}

int CXmlConfigSettings::GetMarkerCount() { return static_cast<int>(std::size(kMarkers)); }

const TXmlModuleMarker& CXmlConfigSettings::GetMarker(int index) { return kMarkers[index]; }
