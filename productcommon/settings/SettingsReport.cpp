/*
 * Builds a readable text that shows, for a fixed list of printing options, what each hive holds
 * and which value wins. For each option the hives are read directly, so that a missing value can
 * be told from a default, while the effective value comes from the generated getter with its usual
 * fallbacks. The pieces are appended to one text in the order of the list. Every access is a read,
 * so making the report changes no setting. The three values come from separate reads, so a change
 * made meanwhile can show in one line and not in another.
 */
#include "productcommon/settings/SettingsReport.h"

#include "productcommon/settings/RegistryValue.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/SettingsList.h"
#include "productcommon/settings/SettingsPaths.h"

namespace {

// The report's settings in its order; numbers are read and shown as signed 32-bit values.
#define REPORT_SETTINGS(X)                                                                                   \
  X(TrovanelUSRDebugMode, Number) X(TrovanelUSRClientCompatibility, Number) X(TrovanelUSRBandWidth, Number)  \
  X(TrovanelUSRPrintOptions, Number) X(TrovanelUSRClientOptions, Number) X(TrovanelUSRPrintConfig, Number)   \
  X(TrovanelUSRGSPath, Text) X(TrovanelUSRStartHiddenMode, Number) X(TrovanelUSRStartMinimizedMode, Number) \
  X(TrovanelUSRPS2PDFConverter, Text) X(TrovanelUSRStationDrive, Text) X(TrovanelUSRMappedDrive, Text)       \
  X(TrovanelUSRPDFPath, Text) X(TrovanelUSRCreateDestFolder, Number) X(TrovanelUSRDefaultPrinter, Number)    \
  X(TrovanelUSRDefaultPrinterName, Text) X(TrovanelUSRPrintMode, Number) X(TrovanelUSRPreview, Number)       \
  X(TrovanelUSRReader, Number)

// Turns the second column of the list into the bool that HiveText uses to choose its reader. The
// column must agree with the kind in the table: Number for Bool and Int settings, Text for String
// ones. The effective value follows the real type of the getter, so a wrong word here would spoil
// only the two hive lines.
#define REPORT_NUMBER_Number true
#define REPORT_NUMBER_Text false

// Shown without being translated into a default, so the reader can see that the hive holds nothing
// usable.
const char kNotDefined[] = "[not defined]";

// Looks in the Thin key whatever the setting is, so only settings with that location belong in the
// list; one from another key would be looked up in the wrong place.
CString HiveText(HKEY root, LPCTSTR name, bool number) {
  if (number) {
    int value = 0;
    // The result of the read decides, not the number: a stored 0 shows as 0, a missing value as
    // [not defined]. A stored DWORD of 4294967295 shows as -1.
    return RegReadInt(root, SETTING_PATH_Thin, name, value) ? FormatString("%d", value) : CString(kNotDefined);
  }
  CString text;
  // A stored empty text succeeds and appears as '' between the quotes, distinct from a missing
  // value.
  return RegReadString(root, SETTING_PATH_Thin, name, text) ? text : CString(kNotDefined);
}

// These two overloads let REPORT_SETTING pass the result of any listed getter without knowing its
// kind: text is taken as it is, while BOOL and int both go to the number form, so TRUE shows as 1.
CString Effective(const CString& text) { return text; }
CString Effective(int value) { return FormatString("%d", value); }

// Writes one block of four lines and an empty one. For Preview with no machine value and a
// per-user 0, the lines show '[not defined]', '0' and a session value of '0'; with neither stored,
// both hives show '[not defined]' and the session value is the default, 1.
void AddSetting(CString& report, LPCTSTR name, bool number, const CString& effective) {
  report.AppendFormat("%s:\r\n", name);
  // The temporary text from HiveText lives until the end of this statement, so the pointer from
  // GetString stays valid for the whole AppendFormat call.
  report.AppendFormat("HKLM\\%s\\%s: '%s'\r\n", SETTING_PATH_Thin, name,
                      HiveText(HKEY_LOCAL_MACHINE, name, number).GetString());
  report.AppendFormat("HKCU\\%s\\%s: '%s'\r\n", SETTING_PATH_Thin, name,
                      HiveText(HKEY_CURRENT_USER, name, number).GetString());
  // This value was read by the caller before the two hive lines were made, and it may come from
  // the user, the machine or the default; the lines above show which.
  report.AppendFormat("SessionValue(%s): '%s'\r\n", name, effective.GetString());
  report += "\r\n";
}

}  // namespace

// The text is built anew at each call and returned by value, so the caller owns it and nothing is
// cached between calls.
CString GetSettingsReport() {
  CString report;
// The heading is the registry value name and not the JSON key: TrovanelUSRPrintMode appears as
// Print. The flags of the row are not consulted, so a setting marked SETTING_SECRET would be
// printed as stored; none of the listed ones has that mark.
#define REPORT_SETTING(K, read) \
  AddSetting(report, CSettingsList::Get(SettingId##K).valueName, REPORT_NUMBER_##read, Effective(RegGet##K()));
  // The order of the list is the order of the report, and it is independent of the order of the
  // settings table.
  REPORT_SETTINGS(REPORT_SETTING)
#undef REPORT_SETTING
  return report;
}
