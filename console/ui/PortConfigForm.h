// The values and rules of the port configuration dialog without its window: the port read from the
// service, the states of the controls for the selected type, and OK's requests (addPort for a new port,
// then setPortConfig). Each step runs on a connection of its own through the sheet.
//
// An existing port that could not be read is never written (OK stays disabled): its defaults would
// replace its configuration. A dynamic identifier leaves the service's list of unknown identifiers
// only once the port carries it, and the list is read again just before, so identifiers that arrived
// while the dialog was open are kept.
#pragma once

#include "console/ui/ServerLink.h"

struct TPortControlStates {
  BOOL ok = FALSE;
  BOOL hostsShown = FALSE;       // 1101, 1102, 1178
  BOOL testShown = FALSE;        // 1103
  BOOL printerKind = FALSE;      // radios 1104, 1105
  BOOL useLocalName = FALSE;     // 1108
  BOOL remotePrinter = FALSE;    // 1110, 1111
  BOOL choosePrinter = FALSE;    // 1112
  BOOL netAddress = FALSE;       // 1106, 1107
  BOOL bandwidth = FALSE;        // 1056, 1109, 1117, 1118
  BOOL dynamicShown = FALSE;     // 1194, 1166, 1193, 1202, 1195; enables 1166 and 1113
  BOOL dynamicControls = FALSE;  // 1193, 1202, 1195 enabled; 1102 read-only
  BOOL archiveShown = FALSE;     // 1155
};

class CPortConfigForm {
 public:
  CString PortName;  // empty for a new port; after OK, the port sent
  int PortType = 1;
  CString Description;
  CString RemoteHosts;
  CString RemotePrinter;
  BOOL UseLocalPrinterName = FALSE;
  BOOL NoCompression = FALSE;
  BOOL Archived = FALSE;
  CString NetPrinterAddress;
  DWORD MaxBandwidth = 0;
  BOOL DynamicHosting = FALSE;
  CString DynamicIdentifier;
  BOOL CreateSpoolFile = FALSE;
  BOOL NetPrinting = FALSE;

  // An existing port read from the service. FALSE when the connection or the request failed (the
  // request's failure shown): the form then holds the defaults and may not be sent.
  BOOL Load(const TServerLink& link);
  BOOL IsLoaded() const { return m_loaded; }

  // The states for the selected type (999: none) and the values as they stand.
  TPortControlStates States(int selectedType) const;
  // "'%s' port properties" with the port name, or "New port".
  CString Caption(WORD language) const;
  // A bandwidth text of 0 to 99999999; FALSE for anything else.
  static BOOL ParseBandwidth(const CString& text, DWORD& value);

  // OK's requests with the selected type. TRUE when the dialog ends (the port exists, even when its
  // configuration was refused: that box is shown); FALSE when it stays open.
  BOOL Send(const TServerLink& link, int selectedType);

 private:
  void TakeIdentifierFromUnknownList(const TServerLink& link, CTrovanelSockZ& sock) const;

  BOOL m_loaded = TRUE;
};
