// ImportServerConfigXml: an XML configuration file applied to the local registry and spooler.
#include <cstdlib>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/Printer.h"
#include "commonlibcpp/base/StoredValue.h"
#include "commonlibcpp/base/TextUtils.h"
#include "console/config/ServerConfigXml.h"
#include "console/config/XmlConfigSettings.h"
#include "console/config/XmlDocEx.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/settings/ConfigSections.h"

namespace {

// A macro rather than a constant, because the message in ConfigurationRoot joins it to its
// neighbours as string literals.
#define XML_CONFIG_ROOT "TrovanelServerConfig"

// The failures of one import, each logged at Error and kept for the caller.
class CImportErrors {
 public:
  explicit CImportErrors(CLogger* logger) : m_logger(logger) {}
  void Add(const CString& text) {
    LOG_IF_ENABLED(m_logger, PRIORITY_ERROR, "%s", text.GetString());
    // The line break goes before each text except the first, so errors A and B give "A\nB" with no
    // trailing break.
    m_texts += (m_texts.IsEmpty() ? "" : "\n") + text;
  }
  // The collected text doubles as the failure flag, so every message passed to Add has to be
  // non-empty to count as an error.
  BOOL Any() const { return !m_texts.IsEmpty(); }
  const CString& Text() const { return m_texts; }

 private:
  // Borrowed from the caller and not released here.
  CLogger* m_logger;
  CString m_texts;
};

// An attribute's text, logged when present; "" when missing.
CString Text(CLogger* logger, const CXmlNode& node, LPCTSTR name) {
  const char* value = node.GetAttrValue(name);
  if (value) LOG_IF_ENABLED(logger, PRIORITY_INFO, "   %-23s : %s", name, value);
  return value ? CString(value) : CString();
}

// A "%u" number, logged as "%u" when present; 0 when missing or not a number.
DWORD Number(CLogger* logger, const CXmlNode& node, LPCTSTR name) {
  const char* value = node.GetAttrValue(name);
  DWORD number = TextToDword(value);
  if (value) LOG_IF_ENABLED(logger, PRIORITY_INFO, "   %-23s : %u", name, number);
  return number;
}

void ImportMarkers(CLogger* logger, const CXmlNode& parameters, CImportErrors& errors) {
  for (int i = 0; i < CXmlConfigSettings::GetMarkerCount(); ++i) {
    const TXmlModuleMarker& marker = CXmlConfigSettings::GetMarker(i);
    const char* value = parameters.GetAttrValue(marker.attribute);
    // The case of "Yes" does not matter. Another value is ignored and does not unregister the
    // module.
    if (!value || CString(value).CompareNoCase("Yes") != 0) continue;
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "   %s module registered : %s", marker.module, "Yes");
    // A failed registration is recorded and the loop goes on, so the other modules and the
    // settings are still handled.
    if (!marker.install(TRUE)) {
      errors.Add(FormatString("Unable to register module '%s' (%s)", marker.module, GetLastErrorText()));
    }
  }
}

// A secret's mask keeps the stored secret; another text is stored encrypted, never in the clear.
BOOL WriteSetting(const TXmlConfigSetting& setting, const CString& text) {
  if (!CXmlConfigSettings::IsSecret(setting)) return setting.write(text);
  // Returns success without writing, so a masked secret is not reported as an error.
  if (text == CONFIG_SECRET_MASK) return TRUE;
  CString stored = text;
  // An empty text is written as it is and clears the stored secret. A text that is already
  // encrypted is kept, since encrypting it again would change its value. Other text is encrypted
  // first, and if that fails nothing is written.
  if (!text.IsEmpty() && !IsCryptedValue(text) && !CryptValue(text, stored)) return FALSE;
  return setting.write(stored);
}

void ImportSettings(CLogger* logger, const CXmlNode& parameters, CImportErrors& errors) {
  for (int i = 0; i < CXmlConfigSettings::GetCount(); ++i) {
    const TXmlConfigSetting& setting = CXmlConfigSettings::Get(i);
    const char* value = parameters.GetAttrValue(setting.attribute);
    // A missing attribute leaves the stored value alone, which is how a setting excluded from the
    // export stays unchanged on the target. An attribute that is present but empty is written as
    // an empty text.
    if (!value) continue;
    CString key = CXmlConfigSettings::GetKey(setting);
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "   %-40s : %s", key.GetString(), value);
    if (!WriteSetting(setting, value)) {
      errors.Add(FormatString("Unable to set parameter '%s' (%s)", key.GetString(), GetLastErrorText()));
    }
  }
}

// The port's configuration from the printer element, into the port's registry key.
void ConfigurePort(CLogger* logger, const CXmlNode& printer, LPCTSTR port, CImportErrors& errors) {
  // Unlike a missing setting, a missing port attribute is not skipped: it is written as 0 or as an
  // empty text. All values are collected first and then stored by one call.
  int type = static_cast<int>(Number(logger, printer, "PortType"));
  CString description = Text(logger, printer, "PortDescription");
  BOOL netPrinting = Number(logger, printer, "PortNetPrinting");
  BOOL archived = Number(logger, printer, "PortArchived");
  BOOL useLocalName = Number(logger, printer, "PortUseLocalPrinterName");
  BOOL noCompression = Number(logger, printer, "PortNoCompression");
  CString remoteHosts = Text(logger, printer, "PortRemoteHostsList");
  CString remotePrinter = Text(logger, printer, "PortRemotePrinter");
  int maxBandwidth = static_cast<int>(Number(logger, printer, "PortMaxBandWidth"));
  BOOL dynamicHosting = Number(logger, printer, "PortDynamicHosting");
  CString dynamicIdentifier = Text(logger, printer, "PortDynamicIdentifier");
  Text(logger, printer, "PortDynamicHostsList");  // logged only: hosts are announced, never imported
  BOOL createSpoolFile = Number(logger, printer, "PortCreateSpoolFile");
  // The arguments are not in the order in which they were read: archived comes after
  // remotePrinter. Several neighbours are BOOL or int, so the compiler would not notice two of
  // them being swapped.
  if (!CPortConfig::WriteToRegistry(port, type, description, netPrinting, useLocalName, noCompression, remoteHosts,
                                    remotePrinter, archived, maxBandwidth, dynamicHosting, dynamicIdentifier,
                                    createSpoolFile)) {
    errors.Add(FormatString("Unable to write configuration of port '%s' (%s)", port, GetLastErrorText()));
  }
}

// Replaces the printer's access list by the element's "right" entries.
void ImportRights(CLogger* logger, const CXmlNode& rights, LPCTSTR name, CImportErrors& errors) {
  std::vector<CXmlNode*> entries = rights.GetChildren("right");
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "  %u rights for printer '%s'.", static_cast<unsigned>(entries.size()), name);
  CPrinter printer(name);
  // PRINTER_ALL_ACCESS includes the right to change the printer's access list, which the revoke
  // and the grants below need.
  if (!printer.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS))) {
    errors.Add(FormatString("Unable to open printer '%s' (%s)", name, GetLastErrorText()));
    return;
  }
  // The old entries have to go before the new ones are granted, otherwise both sets would be
  // mixed. For the same reason a failed revoke ends the work on this printer's rights.
  if (!printer.RevokeAllRights()) {
    errors.Add(FormatString("Unable to revoke all rights (%s)", GetLastErrorText()));
    return;
  }
  for (const CXmlNode* right : entries) {
    const char* sid = right->GetAttrValue("SID");
    const char* maskText = right->GetAttrValue("AccessMask");
    // An entry without a SID or a mask is skipped and not recorded as an error.
    if (!sid || !maskText) continue;
    // Base 16 matters: "00020008" becomes 0x20008, which is 131080, while base 10 would give
    // 20008. Reading stops at the first character that is not a hexadecimal digit, and a text with
    // none gives 0.
    auto mask = static_cast<ACCESS_MASK>(std::strtoul(maskText, nullptr, 16));
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "    Printer right : %s - %08X", sid, mask);
    // A grant that fails is recorded and the remaining entries are still tried.
    if (!printer.GrantRightsToSid(sid, mask)) {
      errors.Add(FormatString("Unable to grant rights on '%s' for '%s/%s' (%s)", name, sid, maskText,
                              GetLastErrorText()));
    }
  }
}

void ImportPrinter(CLogger* logger, const CXmlNode& printer, CImportErrors& errors) {
  // Read directly for the heading line, so the attribute listing starts only after the port has
  // been created; the name is read again there and logged with the rest.
  CString name = printer.GetAttrValue("PrinterName") ? printer.GetAttrValue("PrinterName") : "";
  LOG_IF_ENABLED(logger, PRIORITY_INFO, " Importing printer '%s'...", name.GetString());
  CString port;
  // The port comes first because the printer is created on it. The file holds no port name, so the
  // one returned in port is used throughout. Without a port this printer is given up and the
  // caller goes on to the next.
  if (!CPortConfig::AddPort(port, TROVANEL_MONITOR_NAME)) {
    errors.Add(FormatString("Unable to create port (%s)", GetLastErrorText()));
    return;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "  Port '%s' created.", port.GetString());
  // A failure to configure the port is recorded but does not stop here; the printer is still
  // created on it.
  ConfigurePort(logger, printer, port, errors);
  name = Text(logger, printer, "PrinterName");
  CString comment = Text(logger, printer, "PrinterComment");
  CString location = Text(logger, printer, "PrinterLocation");
  CString driver = Text(logger, printer, "PrinterDriverName");
  CString localName = Text(logger, printer, "PrinterLocalName");
  BOOL directPrinting = Number(logger, printer, "PrinterDirectPrinting");
  BOOL directNetUSB = Number(logger, printer, "PrinterDirectNetUSB");
  if (!CPrinterConfig::CreatePrinter(name, localName, "", port, driver, nullptr, directPrinting, directNetUSB, location,
                                     comment)) {
    errors.Add(FormatString("Unable to create printer '%s' (%s)", name.GetString(), GetLastErrorText()));
    return;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, " Printer '%s' created.", name.GetString());
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "  Reading rights for '%s'...", name.GetString());
  // Rights come last, since ImportRights has to open the finished printer. Without a "rights"
  // element the new printer keeps the access list it was created with. An element with no "right"
  // children still goes to ImportRights, which then revokes everything and grants nothing.
  const CXmlNode* rights = printer.FindChild("rights");
  if (!rights) {
    LOG_IF_ENABLED(logger, PRIORITY_WARN, "No rights set for '%s'.", name.GetString());
    return;
  }
  ImportRights(logger, *rights, name, errors);
}

// The file's root element, when it is the configuration's.
const CXmlNode* ConfigurationRoot(const CXmlDocEx& document, LPCTSTR file, CImportErrors& errors) {
  const CXmlNode* root = document.FindNode(XML_CONFIG_ROOT);
  if (!root) {
    // A document may have no root element at all; the message then shows an empty name.
    const CXmlNode* other = document.GetRootElement();
    errors.Add(FormatString("'%s' is no configuration file: its root element is '%s', not '" XML_CONFIG_ROOT "'", file,
                            other ? other->GetName().GetString() : ""));
  }
  return root;
}

}  // namespace

BOOL ImportServerConfigXml(CLogger* logger, LPCTSTR file, CString* reason) {
  CImportErrors errors(logger);
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Reading import file '%s'...", file);
  CXmlDocEx document;
  CXmlParseInfo info;
  info.trim = true;
  info.decodeEntities = true;
  info.escape = '\0';
  info.force = false;
  const CXmlNode* root = nullptr;
  if (!document.LoadFromFile(file, &info)) {
    // The parser explains the failure in info, so this message uses that text and not the system's
    // last error.
    errors.Add(FormatString("Error while reading configuration file : %s", info.errorText.GetString()));
  } else {
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "Import file '%s' successfully read.", file);
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "Importing TrovanelServer configuration from '%s'...", file);
    root = ConfigurationRoot(document, file, errors);
  }
  // A null root means that the file could not be read or has another root. The error is already
  // collected, so nothing is applied and control goes straight to the result.
  if (root) {
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "Importing parameters...");
    if (const CXmlNode* parameters = root->FindChild("parameters")) {
      ImportMarkers(logger, *parameters, errors);
      ImportSettings(logger, *parameters, errors);
    }
    // Both sections are optional: a file without "parameters" or "printers" imports the other
    // part, and the gap is not an error.
    if (const CXmlNode* printers = root->FindChild("printers")) {
      std::vector<CXmlNode*> list = printers->GetChildren("printer");
      LOG_IF_ENABLED(logger, PRIORITY_INFO, "Importing %u printers...", static_cast<unsigned>(list.size()));
      // Each printer is handled on its own, so errors in one do not keep the later ones from being
      // imported.
      for (const CXmlNode* printer : list) ImportPrinter(logger, *printer, errors);
    }
  }
  // Also assigned on success, so the caller's string is emptied and holds no text from an earlier
  // call.
  if (reason) *reason = errors.Text();
  if (errors.Any()) {
    // Without a root nothing was imported, so this line is left out and only the read or root
    // error is logged.
    if (root) LOG_IF_ENABLED(logger, PRIORITY_ERROR, "File '%s' imported with errors.", file);
    return FALSE;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "File '%s' successfully imported.", file);
  return TRUE;
}
