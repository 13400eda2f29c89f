// What the service configuration page shows and stores: the values of its section
// "PPTrovanelSvcConfig", read from and written back into the sheet's configuration without a display.
// A listen address travels as "address:port"; the address part is kept as typed, listed or not.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CSvcConfigValues {
 public:
  CString listenAddress, listenPort;
  BOOL lpdActivated = FALSE;
  CString lpdAddress, lpdPort;
  CStringArray printers;
  CString redirectPrinter;
  BOOL identActivated = FALSE;
  CString trovanelSHosts, identifier, readerCommandLine, logDir;
  BOOL debugMode = FALSE;

  // Missing members read as empty, 0 or FALSE.
  void Load(const CJSon& section);
  // Only the members the section holds are replaced.
  void Save(CJSon& section) const;
  // The forwarding printer when the server no longer lists it: an extra entry of the printer box, so
  // that it is kept rather than replaced by the first printer. Empty for an empty or listed name.
  CStringArray RedirectPrinterExtras() const;

  // "address:port" split at its first ':' (the port empty without one), and joined again; two empty
  // parts give "" so that an empty value stays empty.
  static void SplitListenAddress(const CString& text, CString& address, CString& port);
  static CString JoinListenAddress(const CString& address, const CString& port);
  // The reader's command line from a chosen program: quoted when it holds a blank, with the options of
  // the readers that need them ("%1" the PDF file, "%2" the printer).
  static CString ReaderCommandLine(const CString& program);
};
