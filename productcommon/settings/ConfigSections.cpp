/*
 * Turns machine settings into the sections of a configuration reply and writes a console's answer
 * back, with one table driving both directions. Build walks a section's rows and appends each
 * member, taken from the settings list or from the values the command supplies. Apply walks the
 * same rows but writes only the settings, each under the rule of its row. Secrets leave the common
 * path both ways: masked when built, encrypted when applied. A setting of the settings list joins
 * a section by one row here, whose place gives the order of output and of writing.
 */
#include "productcommon/settings/ConfigSections.h"

#include "commonlibcpp/base/StoredValue.h"
#include "productcommon/settings/RegistryReadScope.h"
#include "productcommon/settings/RegistryValue.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/SettingsList.h"

namespace {

// MemberSetting stands for a row backed by the settings list; the other kinds take their value
// from TConfigCommandMembers and are passed over by Apply.
enum EMember { MemberSetting, MemberODBCSources, MemberArchiveDBError, MemberPrinters, MemberLocalPrinters, MemberIsRegistered,
               MemberDriverMappings };
// How setServerConfig writes a setting beyond the plain from-JSON write.
enum ERule { RuleWrite, RuleDeleteWhenEmpty, RuleDefaultPrinterName, RuleSendToLabel };

// The id and rule count only when what is MemberSetting. Rows made with OWN carry SettingCount as
// id, which names no setting, so what must be tested before the id is looked up.
struct TMember {
  EMember what;
  ESettingId id;
  ERule rule;
};

// The key is pasted onto SettingId: S(TrovanelLanguage) becomes {MemberSetting,
// SettingIdTrovanelLanguage, RuleWrite}, so a misspelt key fails to compile.
#define S(K) {MemberSetting, SettingId##K, RuleWrite}
#define RULE(K, rule) {MemberSetting, SettingId##K, rule}
#define OWN(what) {what, SettingCount, RuleWrite}

const TMember kArchiveServer[] = {OWN(MemberODBCSources), OWN(MemberArchiveDBError), S(TrovanelArcDBName), S(TrovanelArcDBUserCrypted),
                                  S(TrovanelArcDBPwdCrypted), S(TrovanelArcArchiveDir)};
const TMember kMonitor[] = {S(TrovanelCompressionLevel), S(TrovanelMonLogDir), S(TrovanelMonDebugMode),
                            S(TrovanelPortsBandwidthTable)};
const TMember kTrovanelSvcConfig[] = {
    S(TrovanelSvcTVDListenAddr),       S(TrovanelSvcLPDActivated),          S(TrovanelSvcLPDListenAddr),
    OWN(MemberPrinters),               S(TrovanelSvcLPDRedirectPrinter),    S(TrovanelSvcTrovanelDIdentActivated),
    S(TrovanelSvcTrovanelSHost),       S(TrovanelSvcTrovanelDIdentifier),   S(TrovanelSvcPDFReaderCommandLine),
    S(TrovanelSvcLogDir),              S(TrovanelSvcDebugMode)};
const TMember kTrovanelMobileConfig[] = {
    S(TrovanelSvcMobileServerHTTPDListenAddr),      S(TrovanelSvcMobileServerTrovanelServers),
    S(TrovanelSvcMobileServerUploadMaxFileSizeMB),  S(TrovanelSvcMobileServerSessionTimeout),
    S(TrovanelSvcMobileServerImageConverterPath),   S(TrovanelSvcMobileServerImageConverterOptions),
    S(TrovanelSvcMobileServerLibreOfficePath),      S(TrovanelSvcMobileServerLibreOfficeOptions),
    S(TrovanelSvcMobileServerDebugMode)};
const TMember kArchiveClient[] = {S(TrovanelArcServerHostname)};
const TMember kGlobalOptions[] = {
    RULE(TrovanelUSRGSPath, RuleDeleteWhenEmpty),
    RULE(TrovanelUSRPS2PDFConverter, RuleDeleteWhenEmpty),
    S(TrovanelUSRDefaultPrinter),
    RULE(TrovanelUSRDefaultPrinterName, RuleDefaultPrinterName),
    OWN(MemberLocalPrinters),
    S(TrovanelUSRStartHiddenMode),
    S(TrovanelUSRStartMinimizedMode),
    S(TrovanelUSRSendToLinkTrovanelClientPrinterCreation),
    RULE(TrovanelUSRSendToLinkTrovanelClientPrinterLabel, RuleSendToLabel),
    S(TrovanelUSRPDFDefaultSaveDir),
    S(TrovanelUSRUseDefaultSaveDirForPDFPrinters),
    S(TrovanelUSRLogDirectory),
    S(TrovanelUSRDebugMode),
    S(TrovanelUSRForceLogoff),
    OWN(MemberIsRegistered)};
const TMember kGlobalOptions2[] = {
    S(TrovanelUSRPrintMode),       S(TrovanelUSRPreview),          S(TrovanelUSRStationDrive),
    S(TrovanelUSRStationPDFPath),  S(TrovanelUSRCreateDestFolder), S(TrovanelUSRMappedDrive),
    S(TrovanelUSRReader),          S(TrovanelUSRTempoPreview),     S(TrovanelUSRTempoPrint),
    S(TrovanelUSRTempoARToTop),    S(TrovanelUSRDDEPrint),         S(TrovanelUSRClientCompatibility),
    S(TrovanelUSRBandWidth)};
const TMember kUsrTrovanelSServers[] = {
    S(TrovanelUSRTrovanelServers),
    S(TrovanelUSRTrovanelSSitesTable),
    S(TrovanelUSRAutoCreatePrinters),
    S(TrovanelUSRNoAutoCreationForLocalAdmins),
    S(TrovanelUSRGetAllPrinters),
    S(TrovanelUSRDefaultClientPrinterAsDefaultTrovanelSPrinter),
    S(TrovanelUSRAutoCreateDefaultClientPrinterOnly),
    S(TrovanelUSRDirectPrinting),
    S(TrovanelUSRAlertFinalUsers),
    S(TrovanelUSRAskForChooseDefaultPrinter),
    S(TrovanelUSRAskForChooseTrovanelSSite),
    S(TrovanelUSRDisplayWaitingForPrintersCreationMessage),
    OWN(MemberDriverMappings),
    S(TrovanelUSRExcludedPrinterFilters),
    S(TrovanelUSRSavePrinterParameters),
    S(TrovanelUSRPrinterParametersDir),
    S(TrovanelSvcAutoCreatedPrinterNameFormat)};
const TMember kAlertConfig[] = {S(TrovanelAlertsType), S(TrovanelAlertSMTPServer), S(TrovanelAlertFrom),
                                S(TrovanelAlertRecipientsList)};
const TMember kOtherParameters[] = {S(TrovanelLanguage)};

struct TSection {
  LPCTSTR name;
  const TMember* members;
  int count;
};

// The count comes from sizeof, so members must be the array itself; a pointer would give a wrong
// count.
#define SECTION(name, members) {name, members, static_cast<int>(sizeof members / sizeof members[0])}

// Indexed directly by EConfigSection, so the rows must stay in the order of that enum. A row too
// many does not compile, but a missing one would leave a last section with a null name and no
// members.
const TSection kSections[SectionCount] = {
    SECTION("PPArchiveServer", kArchiveServer),
    SECTION("PPMonitor", kMonitor),
    SECTION("PPTrovanelSvcConfig", kTrovanelSvcConfig),
    SECTION("PPTrovanelMobileConfig", kTrovanelMobileConfig),
    SECTION("PPArchiveClient", kArchiveClient),
    SECTION("PPGlobalOptions", kGlobalOptions),
    SECTION("PPGlobalOptions2", kGlobalOptions2),
    SECTION("PPUsrTrovanelSServers", kUsrTrovanelSServers),
    SECTION("PPAlertConfig", kAlertConfig),
    SECTION("PPOtherParameters", kOtherParameters)};

// The mask of a secret: whether a value is stored, never the value.
void AddSecret(CJSon& object, const TSettingInfo& info) {
  CString stored;
  // A failed read and an empty value look the same to the console: both are sent as an empty text.
  BOOL present = ReadRegistryValue(HKEY_LOCAL_MACHINE, info.subKey, info.valueName, stored) && !stored.IsEmpty();
  object.AddString(info.jsonKey, present ? CONFIG_SECRET_MASK : "");
}

void AddSetting(CJSon& object, ESettingId id, const TConfigCommandMembers& own) {
  const TSettingInfo& info = CSettingsList::Get(id);
  // Secrecy is tested before anything else, so a secret does not reach the general writer whatever
  // its shape.
  if (info.flags & SETTING_SECRET) {
    AddSecret(object, info);
  } else if (info.shape == SettingShapeNameFormat) {
    // The default of this format depends on xenDesktop, which addHKLM has no parameter for, hence
    // the separate call.
    JSonAddHKLMTrovanelSvcAutoCreatedPrinterNameFormat(object, own.xenDesktop);
  } else {
    info.addHKLM(object);
  }
}

void AddMember(CJSon& object, const TMember& member, const TConfigCommandMembers& own) {
  switch (member.what) {
    case MemberSetting: AddSetting(object, member.id, own); break;
    case MemberODBCSources:
      if (own.withODBCSources) object.AddString("ODBCDatasSources", own.odbcDataSources);
      break;
    case MemberArchiveDBError:
      if (own.withODBCSources) object.AddString("ArchiveDBConnectionError", own.archiveDBError);
      break;
    case MemberPrinters: object.AddStringArray("Printers", own.printers); break;
    // Shares the JSON key of MemberPrinters; the two must stay in different sections, or one
    // object would hold the key twice.
    case MemberLocalPrinters: object.AddStringArray("Printers", own.localPrinters); break;
    case MemberIsRegistered: object.AddBool("IsRegistered", own.isRegistered); break;
    case MemberDriverMappings: object.AddString("DriverMappings", own.driverMappings); break;
  }
}

BOOL Contains(const CStringArray& texts, const CString& text) {
  for (int i = 0; i < texts.GetSize(); ++i) {
    if (texts[i] == text) return TRUE;
  }
  return FALSE;
}

// Writes a text into a string setting through its from-JSON writer.
BOOL WriteText(const TSettingInfo& info, const CString& text) {
  // The from-JSON writer reads its value out of an object, so a text that differs from what the
  // console sent is wrapped in an object of its own under the same key.
  CJSon one;
  one.AddString(info.jsonKey, text);
  return info.setHKLMFromJSon(one);
}

// A secret is kept encrypted; a text already in that form (an older console encrypts it itself) as it is.
BOOL ApplySecret(const TSettingInfo& info, const CString& text) {
  // A console that returns a section unchanged sends the mask back; writing it would replace the
  // real secret with eight asterisks.
  if (text == CONFIG_SECRET_MASK) return TRUE;
  CString stored = text;
  // An empty text skips encryption and is stored empty, which clears the secret: the next Build
  // then shows no value. When encryption fails, the old stored value stays.
  if (!text.IsEmpty() && !IsCryptedValue(text) && !CryptValue(text, stored)) return FALSE;  // never stored plain
  return WriteText(info, stored);
}

// A value that was not stored counts as deleted.
BOOL Delete(const TSettingInfo& info) {
  CString left;
  // The read runs only after a failed delete; a value that can still be read then means the delete
  // really failed.
  return info.deleteHKLM() || !ReadRegistryValue(HKEY_LOCAL_MACHINE, info.subKey, info.valueName, left);
}

BOOL ApplySetting(const TMember& member, const CJSon& object, const TConsoleTexts& texts) {
  const TSettingInfo& info = CSettingsList::Get(member.id);
  // An absent member must end here, before its text is looked at: taken for an empty text, it
  // would delete the stored value under two of the rules below.
  if (!JSonGetObjectItem(object.GetNode(), info.jsonKey)) return TRUE;
  CString text = object.GetString(info.jsonKey);
  if (info.flags & SETTING_SECRET) return ApplySecret(info, text);
  switch (member.rule) {
    case RuleWrite: return info.setHKLMFromJSon(object);
    case RuleDeleteWhenEmpty: return text.IsEmpty() ? Delete(info) : info.setHKLMFromJSon(object);
    case RuleDefaultPrinterName:
      if (text.IsEmpty()) return Delete(info);
      // The console's wording is swapped for a fixed token, so the stored value does not depend on
      // a language. If lastChosenPrinter holds "[Last choosen printer]" and the console sends that
      // text, "[DefaultSystemPrinter]" is stored; a real printer name is stored as sent.
      return WriteText(info, Contains(texts.lastChosenPrinter, text) ? CString("[DefaultSystemPrinter]") : text);
    // The default label in any listed language removes the stored one, so each console can go on
    // showing its own wording. An empty text is not treated as the default unless the list holds
    // it; it is written as an empty label.
    case RuleSendToLabel: return Contains(texts.sendToLabel, text) ? Delete(info) : WriteText(info, text);
  }
  return FALSE;
}

}  // namespace

// The section is used as an index without a range check, so it must be below SectionCount; the
// same holds for Build and Apply.
LPCTSTR CConfigSections::GetName(EConfigSection section) { return kSections[section].name; }

// The command fills own before the call, since nothing is gathered here. Members are appended to
// whatever the object already holds.
void CConfigSections::Build(EConfigSection section, CJSon& object, const TConfigCommandMembers& own) {
  const TSection& s = kSections[section];
  CRegistryReadScope keys;  // each key of the section is looked up once
  for (int i = 0; i < s.count; ++i) AddMember(object, s.members[i], own);
}

// A failure does not stop the loop and nothing is rolled back: the settings before and after the
// failing one stay written. The caller learns from failures which keys to report.
BOOL CConfigSections::Apply(EConfigSection section, const CJSon& object, const TConsoleTexts& texts,
                            CStringArray* failures) {
  const TSection& s = kSections[section];
  BOOL applied = TRUE;
  for (int i = 0; i < s.count; ++i) {
    // The kind is tested first, so ApplySetting is not called with the placeholder id of a command
    // member. For the same reason the lookup for failures below gets a real setting id.
    if (s.members[i].what != MemberSetting || ApplySetting(s.members[i], object, texts)) continue;
    applied = FALSE;
    if (failures) failures->Add(CSettingsList::Get(s.members[i].id).jsonKey);
  }
  return applied;
}
