// ExportLocalServerConfigXml: the local settings and the printers of the product's monitor into the
// XML configuration file.
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/Printer.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "console/config/ServerConfigXml.h"
#include "console/config/XmlConfigSettings.h"
#include "console/config/XmlDocEx.h"
#include "platform/FileReplace.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/settings/ConfigSections.h"

CString FormatUInt(DWORD value) { return FormatString("%u", value); }

namespace {

BOOL Listed(const CStringArray& list, const CString& text) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    if (list[i].CompareNoCase(text) == 0) return TRUE;
  }
  return FALSE;
}

// TRUE becomes "1" and FALSE "0". The import reads these back as numbers and takes a value other
// than 0 as true.
CString Flag(BOOL value) { return FormatUInt(static_cast<DWORD>(value)); }

// Logging and appending share one call, so the log shows each value as it was given to the node.
void AddAttribute(CLogger* logger, CXmlNode& node, LPCTSTR name, const CString& value) {
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "   %-23s : %s", name, value.GetString());
  node.AppendAttr(name, value);
}

// Writes two groups of attributes on one element: markers for installed modules, then the
// settings. The import walks the same two CXmlConfigSettings lists, so an attribute added there is
// handled in both directions.
void ExportParameters(CLogger* logger, CXmlNode& parameters, const CStringArray& excluded) {
  for (int i = 0; i < CXmlConfigSettings::GetMarkerCount(); ++i) {
    const TXmlModuleMarker& marker = CXmlConfigSettings::GetMarker(i);
    // An absent module gets no attribute at all rather than a "No". The import acts only on "Yes",
    // so importing a file does not unregister a module. The exclusion list does not apply to
    // markers.
    if (!marker.installed()) continue;
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "   %s module registered : %s", marker.module, "Yes");
    parameters.AppendAttr(marker.attribute, "Yes");
  }
  for (int i = 0; i < CXmlConfigSettings::GetCount(); ++i) {
    const TXmlConfigSetting& setting = CXmlConfigSettings::Get(i);
    CString key = CXmlConfigSettings::GetKey(setting);
    if (Listed(excluded, key)) {
      LOG_IF_ENABLED(logger, PRIORITY_INFO, "   Parameter '%s/%s' has been excluded from exportation.", setting.module,
                     setting.name);
      continue;
    }
    CString text;
    // A setting that cannot be read is left out without an error. The import skips missing
    // attributes, so the target then keeps its own value.
    if (!setting.read(text)) continue;
    // A secret leaves as the mask, and not at all when none is stored.
    if (CXmlConfigSettings::IsSecret(setting)) {
      if (text.IsEmpty()) continue;
      text = CONFIG_SECRET_MASK;
    }
    // Logged after the masking step, so a secret appears here as the mask too.
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "   %-40s : %s", key.GetString(), text.GetString());
    parameters.AppendAttr(setting.attribute, text);
  }
}

void ExportRights(CLogger* logger, CXmlNode& rights, LPCTSTR printerName) {
  CPrinter printer(printerName);
  CStringArray entries;
  // READ_CONTROL is the Windows right to read an object's security descriptor, which is enough
  // because nothing is changed here.
  if (!printer.OpenPrinter(static_cast<ACCESS_MASK>(READ_CONTROL)) || !printer.GetRights(entries)) return;
  for (INT_PTR i = 0; i < entries.GetSize(); ++i) {
    // "account!SID!rights!mask": taken from the end, so an account name holding '!' moves nothing.
    CStringArrayEx parts(entries[i], '!');
    // Counting from the end keeps the fields in place. "a!b!S-1-1-0!Print!00000008" splits into
    // five parts, so last is 4, the SID is part 2 and the mask is part 4. An entry with fewer than
    // four parts is skipped.
    INT_PTR last = parts.GetSize() - 1;
    if (last < 3) continue;
    // The account is what remains after cutting the last three parts and their three separators.
    // In the example above, 26 - 8 - 5 - 7 - 3 leaves 3 characters, "a!b".
    CString account = entries[i].Left(entries[i].GetLength() - parts[last].GetLength() - parts[last - 1].GetLength() -
                                      parts[last - 2].GetLength() - 3);
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "    Printer right : %s - %s - %s - %s", account.GetString(),
                   parts[last - 2].GetString(), parts[last - 1].GetString(), parts[last].GetString());
    CXmlNode* right = rights.AppendChild("right");
    // Only the SID and the mask travel; the account name and the rights text are just logged. The
    // import grants by SID, so it does not depend on account names. It reads the mask as
    // hexadecimal.
    right->AppendAttr("SID", parts[last - 2]);
    right->AppendAttr("AccessMask", parts[last]);
  }
}

void ExportPrinter(CLogger* logger, CXmlNode& printers, LPCTSTR name) {
  CPrinterConfig config;
  config.ReadPrinterConfig(name);
  LOG_IF_ENABLED(logger, PRIORITY_INFO, " Exporting printer '%s'...", name);
  CXmlNode& printer = *printers.AppendChild("printer");
  // These attribute names are a contract with ImportPrinter and ConfigurePort, which look them up
  // by the same text. A name changed on one side only would read there as empty or 0.
  AddAttribute(logger, printer, "PrinterName", config.GetPrinterName());
  AddAttribute(logger, printer, "PrinterComment", config.GetComment());
  AddAttribute(logger, printer, "PrinterLocation", config.GetLocation());
  AddAttribute(logger, printer, "PrinterDriverName", config.GetDriverName());
  AddAttribute(logger, printer, "PrinterLocalName", config.GetLocalPrinterName());
  AddAttribute(logger, printer, "PrinterDirectPrinting", Flag(config.IsDirectPrinting()));
  AddAttribute(logger, printer, "PrinterDirectNetUSB", Flag(config.IsDirectNetUSB()));
  CPortConfig port;
  // The element is already in the document at this point. When the port cannot be read, the
  // printer stays in the file with the attributes above, without port values or rights, and the
  // export goes on.
  if (!port.ReadFromRegistry(config.GetPortName(), TROVANEL_MONITOR_NAME)) {
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "Unable to read configuration port for '%s' (%s)",
                   config.GetPortName().GetString(), GetLastErrorText());
    return;
  }
  AddAttribute(logger, printer, "PortType", FormatString("%d", port.GetPortType()));
  AddAttribute(logger, printer, "PortDescription", port.GetDescription());
  AddAttribute(logger, printer, "PortNetPrinting", Flag(port.IsNetPrinting()));
  AddAttribute(logger, printer, "PortArchived", Flag(port.IsArchived()));
  AddAttribute(logger, printer, "PortUseLocalPrinterName", Flag(port.IsUseLocalPrinterName()));
  AddAttribute(logger, printer, "PortNoCompression", Flag(port.IsNoCompression()));
  AddAttribute(logger, printer, "PortRemoteHostsList", port.GetRemoteHost());
  AddAttribute(logger, printer, "PortRemotePrinter", port.GetRemotePrinter());
  // Written unsigned and cast back to int by the import, so -1 would appear in the file as
  // 4294967295.
  AddAttribute(logger, printer, "PortMaxBandWidth", FormatUInt(static_cast<DWORD>(port.GetMaxBandwidth())));
  AddAttribute(logger, printer, "PortDynamicHosting", Flag(port.IsDynamicHosting()));
  AddAttribute(logger, printer, "PortDynamicIdentifier", port.GetDynamicIdentifier());
  // Written for information: the import logs this list but does not apply it.
  AddAttribute(logger, printer, "PortDynamicHostsList", port.GetDynamicHostsList());
  AddAttribute(logger, printer, "PortCreateSpoolFile", Flag(port.IsCreateSpoolFile()));
  ExportRights(logger, *printer.AppendChild("rights"), name);
}

BOOL ExportPrinters(CLogger* logger, CXmlNode& printers, const CStringArray& excluded) {
  CStringArray names;
  // Failing to list the printers is the only error that makes this function return FALSE. Trouble
  // with a single printer is handled in ExportPrinter and does not stop the others.
  if (!CPrinterConfig::EnumMonitorPrinterNames(names, TROVANEL_MONITOR_NAME, PRINTER_ENUM_LOCAL)) {
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "Unable to enum printers (%s)", GetLastErrorText());
    return FALSE;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Exporting printers...");
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    if (Listed(excluded, names[i])) {
      LOG_IF_ENABLED(logger, PRIORITY_INFO, " Printer '%s' has been excluded from exportation.", names[i].GetString());
      continue;
    }
    ExportPrinter(logger, printers, names[i]);
  }
  return TRUE;
}

// The document as UTF-8, which its declaration names.
BOOL WriteDocument(CLogger* logger, const CXmlDocEx& document, LPCTSTR file) {
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Creating export file '%s'...", file);
  CXmlDisplayOptions options;
  options.newLine = true;
  options.references = true;
  options.quote = '"';
  options.depth = 0;
  CString text = document.GetXML(options);
  // Limited to the first 1000 characters, so a large configuration does not flood the debug log.
  LOG_IF_ENABLED(logger, PRIORITY_DEBUG, "XML Stream:%s", text.Left(1000).GetString());
  // The text goes out without the code page conversion that the JSON export makes through
  // TextToAnsi. Converting it here would contradict the encoding named in the declaration.
  if (!WriteFileReplacing(file, text.str(), 0600)) {
    LOG_IF_ENABLED(logger, PRIORITY_ERROR, "Unable to write export file '%s' (%s).", file, GetLastErrorText());
    return FALSE;
  }
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Export file '%s' successfully created.", file);
  return TRUE;
}

}  // namespace

BOOL ExportLocalServerConfigXml(CLogger* logger, LPCTSTR file, const CStringArray& excludedParameters,
                                const CStringArray& excludedPrinters) {
  CXmlDocEx document;
  // The declaration and the empty root are set up first; the two paths created below start with
  // the same root name and hang their nodes under it.
  document.LoadFromText("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TrovanelServerConfig/>");
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Exporting TrovanelServer configuration in '%s'...", file);
  LOG_IF_ENABLED(logger, PRIORITY_INFO, "Exporting parameters...");
  ExportParameters(logger, *document.CreateNodeFromPath("TrovanelServerConfig/parameters"), excludedParameters);
  CXmlNode& printers = *document.CreateNodeFromPath("TrovanelServerConfig/printers");
  // The && keeps the file from being written when the printers could not be listed, so an earlier
  // export at that path is not replaced by an incomplete one.
  return ExportPrinters(logger, printers, excludedPrinters) && WriteDocument(logger, document, file);
}
