/*
 * Moves the service page's values between the configuration section and plain strings and flags.
 * Load and Save mirror each other: one splits both listen addresses into address and port, the
 * other joins them again. The printer list is read but not written back. The remaining helpers
 * work on text alone and touch no configuration.
 */
#include "console/ui/SvcConfigValues.h"

#include "productcommon/settings/Settings.h"

void CSvcConfigValues::Load(const CJSon& section) {
  SplitListenAddress(JSonGetTrovanelSvcTVDListenAddr(section), listenAddress, listenPort);
  lpdActivated = JSonGetTrovanelSvcLPDActivated(section);
  SplitListenAddress(JSonGetTrovanelSvcLPDListenAddr(section), lpdAddress, lpdPort);
  section.GetStringArray("Printers", printers);
  redirectPrinter = JSonGetTrovanelSvcLPDRedirectPrinter(section);
  identActivated = JSonGetTrovanelSvcTrovanelDIdentActivated(section);
  trovanelSHosts = JSonGetTrovanelSvcTrovanelSHost(section);
  identifier = JSonGetTrovanelSvcTrovanelDIdentifier(section);
  readerCommandLine = JSonGetTrovanelSvcPDFReaderCommandLine(section);
  logDir = JSonGetTrovanelSvcLogDir(section);
  debugMode = JSonGetTrovanelSvcDebugMode(section);
}

void CSvcConfigValues::Save(CJSon& section) const {
  JSonSetTrovanelSvcTVDListenAddr(section, JoinListenAddress(listenAddress, listenPort));
  JSonSetTrovanelSvcLPDListenAddr(section, JoinListenAddress(lpdAddress, lpdPort));
  JSonSetTrovanelSvcLPDRedirectPrinter(section, redirectPrinter);
  JSonSetTrovanelSvcLPDActivated(section, lpdActivated);
  JSonSetTrovanelSvcTrovanelDIdentActivated(section, identActivated);
  JSonSetTrovanelSvcTrovanelSHost(section, trovanelSHosts);
  JSonSetTrovanelSvcTrovanelDIdentifier(section, identifier);
  JSonSetTrovanelSvcPDFReaderCommandLine(section, readerCommandLine);
  JSonSetTrovanelSvcLogDir(section, logDir);
  JSonSetTrovanelSvcDebugMode(section, debugMode);
}

CStringArray CSvcConfigValues::RedirectPrinterExtras() const {
  CStringArray extras;
  if (redirectPrinter.IsEmpty()) return extras;
  for (int i = 0; i < printers.GetSize(); ++i) {
    // The comparison ignores case: a stored "hp1" counts as listed when the list holds "HP1", so
    // no second entry appears.
    if (printers[i].CompareNoCase(redirectPrinter) == 0) return extras;
  }
  extras.Add(redirectPrinter);
  return extras;
}

void CSvcConfigValues::SplitListenAddress(const CString& text, CString& address, CString& port) {
  int colon = text.Find(':');
  address = colon < 0 ? text : text.Left(colon);
  port = colon < 0 ? CString() : text.Mid(colon + 1);
}

CString CSvcConfigValues::JoinListenAddress(const CString& address, const CString& port) {
  if (address.IsEmpty() && port.IsEmpty()) return "";
  CString text;
  text.Format("%s:%s", address.GetString(), port.GetString());
  return text;
}

CString CSvcConfigValues::ReaderCommandLine(const CString& program) {
  CString line = program;
  // Only the program is quoted, so this has to come before the options are appended.
  if (line.Find(' ') >= 0) line = "\"" + line + "\"";
  CString lower = program;
  lower.MakeLower();
  // The match runs on a lower-case copy, so the line keeps the case of the chosen path. A program
  // that matches neither name gets no options.
  if (lower.Find("acrord32.exe") >= 0) {
    line += " /N /T \"%1\" \"%2\"";
  } else if (lower.Find("foxit") >= 0) {
    line += " /t \"%1\" \"%2\"";
  }
  return line;
}
