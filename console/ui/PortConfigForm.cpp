/*
 * Carries one port's configuration between the service and the dialog's fields. Load fills the
 * fields and sets m_loaded, States derives what the controls may do from those fields and the
 * chosen type, and Send writes them back, adding the port first when it has no name. m_loaded
 * links the three: while it is FALSE, States withholds OK and Send refuses. A successful send of a
 * dynamic port also edits the stored list of unknown identifiers over the same connection.
 */
#include "console/ui/PortConfigForm.h"

#include "commonlibcpp/log/LogFactory.h"
#include "console/config/ConsoleMessages.h"
#include "productcommon/common/HalqordEntries.h"
#include "productcommon/common/RemoteSettings.h"

#include <wx/defs.h>

#include <cstdlib>

namespace {

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelAdm.PortConfig");
  return s_log;
}

constexpr long kErrorBox = wxOK | wxICON_ERROR;

}  // namespace

BOOL CPortConfigForm::Load(const TServerLink& link) {
  CTrovanelSockZ sock;
  // Cleared before connecting, so both a failed connection and a refused read leave the form
  // unsendable.
  m_loaded = FALSE;
  if (!link.Connect(sock)) return FALSE;
  CPortConfig config;
  if (sock.GetPortConfig(PortName, config, TROVANEL_MONITOR_NAME)) {
    UseLocalPrinterName = config.UseLocalPrinterName;
    Description = config.Description;
    RemoteHosts = config.RemoteHost;
    // The service gives one remote printer value, and NetPrinting says which of the two fields
    // receives it, so it has to be set first. The other field keeps what it held.
    NetPrinting = config.NetPrinting;
    (NetPrinting ? NetPrinterAddress : RemotePrinter) = config.RemotePrinter;
    PortType = config.PortType;
    NoCompression = config.NoCompression;
    Archived = config.Archived;
    MaxBandwidth = static_cast<DWORD>(config.MaxBandwidth);
    DynamicHosting = config.DynamicHosting;
    DynamicIdentifier = config.DynamicIdentifier;
    CreateSpoolFile = config.CreateSpoolFile;
    m_loaded = TRUE;
  } else {
    link.Box(FormatString("Unable to get port configuration (%s)", sock.GetLastError().GetString()), kErrorBox);
  }
  sock.Close();
  return m_loaded;
}

TPortControlStates CPortConfigForm::States(int type) const {
  TPortControlStates s;
  BOOL hosts = !RemoteHosts.IsEmpty();
  BOOL identified = !(DynamicHosting ? DynamicIdentifier : RemoteHosts).IsEmpty();
  // The conditional covers the whole OR: with net printing only the address counts, otherwise a
  // remote printer name or the local name option is enough.
  BOOL printer = NetPrinting ? !NetPrinterAddress.IsEmpty() : !RemotePrinter.IsEmpty() || UseLocalPrinterName;
  switch (type) {
    case 0: case 1: case 2: case 3: case 7:
      s.ok = s.archiveShown = TRUE;
      break;
    case 8: case 9: case 10:
      s.ok = TRUE;
      break;
    case 4:
      s.ok = printer && identified;
      s.hostsShown = s.printerKind = s.bandwidth = s.dynamicShown = TRUE;
      break;
    case 6:
      s.ok = s.hostsShown = s.printerKind = s.archiveShown = TRUE;
      break;
    case 21:
      s.ok = hosts;
      s.hostsShown = s.bandwidth = TRUE;
      break;
    default:
      break;
  }
  s.ok = s.ok && m_loaded;
  s.testShown = s.hostsShown && hosts;
  // Each state from here builds on the ones above, so the order matters: type 4 with hosts, but
  // without net printing or the local name option, gives useLocalName, then remotePrinter, then
  // choosePrinter.
  s.useLocalName = s.printerKind && !NetPrinting;
  s.remotePrinter = s.useLocalName && !UseLocalPrinterName;
  s.choosePrinter = s.remotePrinter && hosts;
  s.netAddress = s.printerKind && NetPrinting;
  s.dynamicControls = s.dynamicShown && DynamicHosting;
  return s;
}

CString CPortConfigForm::Caption(WORD language) const {
  return CConsoleMessages::Format(language, 289, PortName.IsEmpty() ? "New port" : PortName.GetString());
}

BOOL CPortConfigForm::ParseBandwidth(const CString& text, DWORD& value) {
  CString digits = text;
  digits.Trim();
  // Eight digits at most keep the number below 100000000, well within a DWORD; " 512 " gives 512,
  // while "-1" and "1.5" fail and leave value untouched.
  if (digits.IsEmpty() || digits.GetLength() > 8) return FALSE;
  for (int i = 0; i < digits.GetLength(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return FALSE;
  }
  value = static_cast<DWORD>(std::strtoul(digits.GetString(), nullptr, 10));
  return TRUE;
}

// Hosts and dynamic identifier exclude each other, so the unused one is emptied before any request
// is sent.
BOOL CPortConfigForm::Send(const TServerLink& link, int type) {
  if (!m_loaded) return FALSE;
  CTrovanelSockZ sock;
  if (!link.Connect(sock)) return FALSE;
  (DynamicHosting ? RemoteHosts : DynamicIdentifier).Empty();
  if (PortName.IsEmpty() && !sock.AddPort(PortName, nullptr, nullptr)) {
    link.Box(CConsoleMessages::Format(link.language, 293, sock.GetLastError().GetString()), kErrorBox);
    sock.Close();
    return FALSE;
  }
  if (NetPrinting) UseLocalPrinterName = FALSE;
  if (sock.SetPortConfig(PortName, type, Description, NetPrinting, UseLocalPrinterName, NoCompression, RemoteHosts,
                         NetPrinting ? NetPrinterAddress : RemotePrinter, Archived, static_cast<int>(MaxBandwidth),
                         DynamicHosting, DynamicIdentifier, CreateSpoolFile)) {
    if (DynamicHosting) TakeIdentifierFromUnknownList(link, sock);
  } else {
    link.Box(CConsoleMessages::Format(link.language, 295, PortName.GetString(), sock.GetLastError().GetString()),
             kErrorBox);
  }
  sock.Close();
  return TRUE;
}

void CPortConfigForm::TakeIdentifierFromUnknownList(const TServerLink& link, CTrovanelSockZ& sock) const {
  CString stored;
  if (!RemoteRegGetHKLMTrovanelSvcHalqordUnknownIdent(Log(), &sock, stored)) return;
  CHalqordEntries entries;
  entries.Parse(stored);
  // An identifier absent from the list ends the method here, so the stored list is rewritten only
  // when something was taken out.
  if (!entries.RemoveIdentifier(DynamicIdentifier)) return;
  if (!RemoteRegSetHKLMTrovanelSvcHalqordUnknownIdent(Log(), &sock, entries.Format())) {
    link.Box(FormatString("Unable to remove identifier '%s' from the unknown identifiers list (%s)",
                          DynamicIdentifier.GetString(), sock.GetLastError().GetString()),
             kErrorBox);
  }
}
