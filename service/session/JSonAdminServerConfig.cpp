/*
 * Builds and applies the server's configuration as one JSON object per section, and lists the
 * ports and printers. Both server-configuration handlers first take a snapshot of the installed
 * modules and walk the sections in the same order, skipping those that TModules::Carries turns
 * down. CConfigSections does the work of a section; a few members, such as the registration at
 * logon and the driver mappings, are gathered or written by helpers here. A write does not stop at
 * a failure: the failed names are collected and reported together, and what was written before
 * them stays. The listing of ports and printers does not depend on the modules.
 */
#include "service/session/JSonAdminServerConfig.h"

#include "commonlibcpp/base/JSonNode.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/odbc/Utils.h"
#include "platform/Spooler.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/ConfigSections.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "service/archive/ArchiveThread.h"
#include "service/session/JSonAdminRequest.h"

namespace {

CLogger* Log() {
  static CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc");
  return log;
}

const char kWinlogonKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const char kSharedPortPrefix[] = "TrovanelPortShare";

// The installed modules, which decide the sections a service carries.
struct TModules {
  TModules()
      : archive(CTrovanelCommon::IsTrovanelArchiveInstalled() != 0),
        thin(CTrovanelCommon::IsTrovanelThinInstalled() != 0),
        s(CTrovanelCommon::IsTrovanelSInstalled() != 0),
        d(CTrovanelCommon::IsTrovanelDInstalled() != 0),
        mobile(CTrovanelCommon::IsTrovanelMobileInstalled() != 0) {}

  // A section without a case of its own is carried whatever is installed, so a section that
  // belongs to a module needs a case here. With s alone installed, SectionMonitor,
  // SectionTrovanelSvcConfig and SectionAlertConfig are carried, while SectionGlobalOptions is
  // not.
  BOOL Carries(EConfigSection section) const {
    switch (section) {
      case SectionArchiveServer: return archive;
      case SectionMonitor: return thin || s;
      case SectionTrovanelSvcConfig: return thin || s || d || archive;
      case SectionTrovanelMobileConfig: return mobile;
      case SectionArchiveClient:
      case SectionGlobalOptions:
      case SectionGlobalOptions2:
      case SectionUsrTrovanelSServers: return thin;
      case SectionAlertConfig: return thin || s;
      default: return TRUE;
    }
  }

  bool archive, thin, s, d, mobile;
};

// sizeof counts the terminating zero, hence the - 1: the first 17 characters are compared, with
// regard to case. "TrovanelPortShare3" matches, "TrovanelPort3" does not.
BOOL IsSharedPort(const CString& name) { return name.Left(sizeof(kSharedPortPrefix) - 1) == kSharedPortPrefix; }

CString ServerCommandFile() { return CombinePath(GetModuleDirectory(), TROVANEL_LOGON_COMMAND); }

// Must look in the same place SetRegistered writes to: on a server system the "AppSetup" list of
// the Winlogon key, elsewhere whatever IsWinlogonServerSet tests.
BOOL IsRegistered() {
  if (!CTrovanelCommon::IsServerOS()) return CTrovanelCommon::IsWinlogonServerSet();
  return RegistryValueContains(HKEY_LOCAL_MACHINE, kWinlogonKey, "AppSetup", ServerCommandFile());
}

BOOL SetRegistered(BOOL registered) {
  CString file = ServerCommandFile();
  if (!CTrovanelCommon::IsServerOS()) {
    // The first argument asks for removal, hence the negation. A removal that fails still counts
    // as done when nothing is registered afterwards.
    return RegSetHKLMWinlogonTrovanelServer(!registered, file) || (!registered && !CTrovanelCommon::IsWinlogonServerSet());
  }
  // Without the key there is nothing to remove; going on would have Open(TRUE) create it just for
  // that.
  if (!registered && !RegistryKeyExists(HKEY_LOCAL_MACHINE, kWinlogonKey)) return TRUE;
  CRegistry key(HKEY_LOCAL_MACHINE, kWinlogonKey, nullptr, KEY_ALL_ACCESS);
  // "AppSetup" is a comma-separated list, so one item is added or taken out rather than the whole
  // value being replaced.
  return key.Open(TRUE) && key.AddRemoveListItem(!registered, "AppSetup", file, ",");
}

CString DriverMappingsText() {
  CTrovanelCommon::CDriverMappings mappings;
  CString error;
  // A failed load is only logged; the reply then carries whatever text the mappings hold, and the
  // request as a whole still succeeds.
  if (!mappings.Load(error)) Log()->Error("%s", error.GetString());
  return mappings.GetText();
}

BOOL SaveDriverMappings(const CString& text) {
  CTrovanelCommon::CDriverMappings mappings;
  mappings.SetText(text);
  CString error;
  if (mappings.Save(error)) return TRUE;
  // The reason goes to the log alone; the caller gets FALSE and reports just the member's name.
  Log()->Error("%s", error.GetString());
  return FALSE;
}

// "name!description" items joined by "^".
CString DataSourcesText() {
  ODBC::CDataSources sources;
  CString text;
  // A failed enumeration gives the same empty text as a system without sources. Otherwise "Orders"
  // described as "Main" and "Stock" without a description give "Orders!Main^Stock!".
  if (!ODBC::CUtils().EnumDataSources(sources)) return text;
  for (int i = 0; i < sources.GetSize(); ++i) {
    if (i) text += "^";
    text += sources[i].Name + "!" + sources[i].Description;
  }
  return text;
}

TConfigCommandMembers CommandMembers(BOOL withODBCSources, const TModules& modules) {
  TConfigCommandMembers own;
  own.withODBCSources = withODBCSources;
  // The sources and the archive's connection error are gathered only when asked for and when the
  // archive module is installed; otherwise both members stay as constructed.
  if (withODBCSources && modules.archive) {
    own.odbcDataSources = DataSourcesText();
    own.archiveDBError = CArchiveThread::Instance().GetConnectionError();
  }
  CPrinterConfig::EnumPrinterNames(own.printers, TRUE, nullptr, PRINTER_ENUM_LOCAL);
  CPrinterConfig::EnumPrinterNames(own.localPrinters, FALSE, nullptr, PRINTER_ENUM_LOCAL);
  own.isRegistered = IsRegistered();
  own.driverMappings = DriverMappingsText();
  own.xenDesktop = CTrovanelCommon::IsXenDesktop();
  return own;
}

// The command's own members of a section that carries them, when the request holds them.
void ApplyCommandMembers(EConfigSection section, const CJSon& object, CStringArray& failures) {
  // The order of the tests matters: SetRegistered is the last operand, so it runs only for the
  // right section and a member that is present. The driver mappings below follow the same pattern.
  if (section == SectionGlobalOptions && JSonGetObjectItem(object.GetNode(), "IsRegistered") &&
      !SetRegistered(object.GetBool("IsRegistered"))) {
    failures.Add("IsRegistered");
  }
  if (section == SectionUsrTrovanelSServers && JSonGetObjectItem(object.GetNode(), "DriverMappings") &&
      !SaveDriverMappings(object.GetString("DriverMappings"))) {
    failures.Add("DriverMappings");
  }
}

CString Joined(const CStringArray& items) {
  CString text;
  for (int i = 0; i < items.GetSize(); ++i) {
    if (i) text += ", ";
    text += items[i];
  }
  return text;
}

void AddPorts(CJSon& ports, BOOL excludeSharedPorts) {
  CStringArray names;
  CPortConfig::EnumMonitorPortNames(names, TROVANEL_MONITOR_NAME);
  for (const CString& name : names) {
    if (excludeSharedPorts && IsSharedPort(name)) continue;
    CPortConfig port;
    // A failed read may have filled some fields already, so the whole object is replaced.
    if (!port.ReadFromRegistry(name, TROVANEL_MONITOR_NAME)) port = CPortConfig();  // listed with the defaults
    CJSon item;
    item.CreateObject();
    item.AddString("name", name);
    port.ToJson(item);
    ports.AppendJSon(item);
  }
}

void AddPrinters(CJSon& printers, BOOL wantAllPrinters, int printersCount) {
  CStringArray names;
  if (wantAllPrinters) {
    CPrinterConfig::EnumPrinterNames(names, FALSE, nullptr, PRINTER_ENUM_LOCAL);
  } else {
    CPrinterConfig::EnumProductPrinterNames(names, PRINTER_ENUM_LOCAL);
  }
  // A negative count means no practical limit, 0 lists nothing.
  int wanted = printersCount < 0 ? 999999 : printersCount, added = 0;
  for (int i = 0; i < names.GetSize() && added < wanted; ++i) {
    CPrinterConfig printer;
    printer.ReadPrinterConfig(names[i]);
    // Skipped printers do not count towards the limit: with a count of 2 and the printers A, B, C
    // and D, of which A is on a shared port, B and C are listed.
    if (IsSharedPort(printer.GetPortName())) continue;
    CJSon item;
    item.CreateObject();
    item.AddString("name", names[i]);
    printer.ToJson(item);
    printers.AppendJSon(item);
    ++added;
  }
}

}  // namespace

void ProcessGetServerConfig(const CJSon& request, CJSon& reply) {
  TModules modules;
  TConfigCommandMembers own = CommandMembers(request.GetBool("withODBCSources"), modules);
  CJSon config, version;
  config.CreateObject();
  version.CreateObject();
  CTrovanelCommon::ServerVersionToJson(version);
  config.AddJSon("serverVersion", version);
  CTrovanelCommon::InstalledModulesToJson(config);
  for (int s = 0; s < SectionCount; ++s) {
    EConfigSection section = static_cast<EConfigSection>(s);
    if (!modules.Carries(section)) continue;
    CJSon object;
    object.CreateObject();
    CConfigSections::Build(section, object, own);
    config.AddJSon(CConfigSections::GetName(section), object);
  }
  reply.AddJSon("ConfigServer", config);
  AddJSonAdminResult(reply, TRUE, "OK");
}

void ProcessSetServerConfig(const CJSon& request, CJSon& reply) {
  TModules modules;
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Setting server's configuration [TVA:%d, TVT:%d, TVS:%d, TVD:%d, TVM:%d]...",
                 modules.archive, modules.thin, modules.s, modules.d, modules.mobile);
  CJSon config;
  config.ReferTo(request, "ConfigServer");
  TConsoleTexts texts = CTrovanelCommon::GetConsoleTexts();
  CStringArray failures;
  for (int s = 0; s < SectionCount; ++s) {
    EConfigSection section = static_cast<EConfigSection>(s);
    // A section of a module that is not installed is passed over without being reported as a
    // failure.
    if (!modules.Carries(section) || !config.IsObject(CConfigSections::GetName(section))) continue;
    CJSon object;
    object.ReferTo(config, CConfigSections::GetName(section));
    // Apply comes first, so a section's own failures stand before those of the command's members
    // in the message.
    CConfigSections::Apply(section, object, texts, &failures);
    ApplyCommandMembers(section, object, failures);
  }
  if (failures.GetSize() == 0) return AddJSonAdminResult(reply, TRUE, "OK");
  CString msg = FormatString("Unable to set server's configuration for %s", Joined(failures).GetString());
  Log()->Error("%s", msg.GetString());
  AddJSonAdminResult(reply, FALSE, msg);
}

void ProcessGetPortsPrintersConfig(const CJSon& request, CJSon& reply) {
  CJSon config, ports, printers;
  config.CreateObject();
  ports.CreateArray();
  printers.CreateArray();
  AddPorts(ports, request.GetBool("excludeSharedPorts"));
  AddPrinters(printers, request.GetBool("wantAllPrinters"), request.GetInt("printersCount"));
  config.AddJSon("ports", ports);
  config.AddJSon("printers", printers);
  reply.AddJSon("ConfigPortsPrinters", config);
  AddJSonAdminResult(reply, TRUE, "OK");
}
