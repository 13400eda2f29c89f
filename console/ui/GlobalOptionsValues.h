// What the user program's server options page shows and stores: the values of its section
// "PPGlobalOptions" (with the service's own "Printers" and "IsRegistered"), without a display.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CGlobalOptionsValues {
 public:
  CString gsPath, ps2pdfConverter;
  BOOL defaultPrinter = FALSE;
  // As the printer box shows it: the service's "[DefaultSystemPrinter]" as the last chosen printer text.
  CString printerName;
  CStringArray printers;
  BOOL startHidden = FALSE, startMinimized = FALSE, sendToLink = FALSE;
  CString linkLabel, pdfSaveDir;
  BOOL useSaveDirForPDFPrinters = FALSE;
  CString logDirectory;
  BOOL debugMode = FALSE, forceLogoff = FALSE, isRegistered = FALSE;

  // The texts in the language: an empty or "[DefaultSystemPrinter]" name as the last chosen printer
  // entry, an empty link label as the default label.
  void Load(const CJSon& section, WORD language);
  // Only the members the section holds are replaced; the service turns the console's texts back into
  // its own values.
  void Save(CJSon& section) const;
  // The entries before the server's printers: the last chosen printer, and a stored name the server no
  // longer lists, which stays selectable rather than becoming the first entry.
  CStringArray PrinterExtras(WORD language) const;
};
