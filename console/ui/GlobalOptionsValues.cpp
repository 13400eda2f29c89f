/*
 * Copies the server options between a JSON section and plain members a page can show, and builds
 * the entries that precede the printer list. Load puts catalogue texts where the section has no
 * usable printer name or link label, and Save writes the members back as they stand, so those
 * texts reach the section. PrinterExtras works on what Load left in printerName and printers, so
 * it runs after Load and with the same language.
 */
#include "console/ui/GlobalOptionsValues.h"

#include "console/config/ConsoleMessages.h"
#include "productcommon/settings/Settings.h"

namespace {

constexpr int kMsgLastChosenPrinter = 59;
constexpr int kMsgSendToLabel = 68;
constexpr const char* kDefaultSystemPrinter = "[DefaultSystemPrinter]";

// The comparison ignores case, so a stored name that differs from a listed one only in case counts
// as listed.
BOOL Contains(const CStringArray& names, const CString& name) {
  for (int i = 0; i < names.GetSize(); ++i) {
    if (names[i].CompareNoCase(name) == 0) return TRUE;
  }
  return FALSE;
}

}  // namespace

void CGlobalOptionsValues::Load(const CJSon& section, WORD language) {
  gsPath = JSonGetTrovanelUSRGSPath(section);
  ps2pdfConverter = JSonGetTrovanelUSRPS2PDFConverter(section);
  defaultPrinter = JSonGetTrovanelUSRDefaultPrinter(section);
  printerName = JSonGetTrovanelUSRDefaultPrinterName(section);
  if (printerName.IsEmpty() || printerName == kDefaultSystemPrinter) {
    printerName = CConsoleMessages::GetConsoleMessageText(language, 0, kMsgLastChosenPrinter);
  }
  // PrinterExtras looks the stored name up in this list; Save does not write it back.
  section.GetStringArray("Printers", printers);
  startHidden = JSonGetTrovanelUSRStartHiddenMode(section);
  startMinimized = JSonGetTrovanelUSRStartMinimizedMode(section);
  sendToLink = JSonGetTrovanelUSRSendToLinkTrovanelClientPrinterCreation(section);
  linkLabel = JSonGetTrovanelUSRSendToLinkTrovanelClientPrinterLabel(section);
  if (linkLabel.IsEmpty()) linkLabel = CConsoleMessages::GetConsoleMessageText(language, 0, kMsgSendToLabel);
  pdfSaveDir = JSonGetTrovanelUSRPDFDefaultSaveDir(section);
  useSaveDirForPDFPrinters = JSonGetTrovanelUSRUseDefaultSaveDirForPDFPrinters(section);
  logDirectory = JSonGetTrovanelUSRLogDirectory(section);
  debugMode = JSonGetTrovanelUSRDebugMode(section);
  forceLogoff = JSonGetTrovanelUSRForceLogoff(section);
  isRegistered = section.GetBool("IsRegistered");
}

void CGlobalOptionsValues::Save(CJSon& section) const {
  JSonSetTrovanelUSRGSPath(section, gsPath);
  JSonSetTrovanelUSRPS2PDFConverter(section, ps2pdfConverter);
  JSonSetTrovanelUSRDefaultPrinter(section, defaultPrinter);
  JSonSetTrovanelUSRDefaultPrinterName(section, printerName);
  JSonSetTrovanelUSRStartHiddenMode(section, startHidden);
  JSonSetTrovanelUSRStartMinimizedMode(section, startMinimized);
  JSonSetTrovanelUSRSendToLinkTrovanelClientPrinterCreation(section, sendToLink);
  JSonSetTrovanelUSRSendToLinkTrovanelClientPrinterLabel(section, linkLabel);
  JSonSetTrovanelUSRPDFDefaultSaveDir(section, pdfSaveDir);
  JSonSetTrovanelUSRUseDefaultSaveDirForPDFPrinters(section, useSaveDirForPDFPrinters);
  JSonSetTrovanelUSRLogDirectory(section, logDirectory);
  JSonSetTrovanelUSRDebugMode(section, debugMode);
  JSonSetTrovanelUSRForceLogoff(section, forceLogoff);
  section.SetBool("IsRegistered", isRegistered);
}

CStringArray CGlobalOptionsValues::PrinterExtras(WORD language) const {
  CStringArray extras;
  CString lastChosen = CConsoleMessages::GetConsoleMessageText(language, 0, kMsgLastChosenPrinter);
  extras.Add(lastChosen);
  // With printers A and B, a stored name C gives two entries, the last chosen text and C, while b
  // gives only the first. A text loaded in another language fails the first test and can show up
  // as a printer of its own.
  if (printerName.CompareNoCase(lastChosen) != 0 && !Contains(printers, printerName)) extras.Add(printerName);
  return extras;
}
