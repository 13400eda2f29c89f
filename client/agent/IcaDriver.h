// The agent as an ICA virtual driver: the procedures the ICA client calls (IcaDriverRecords.h), over
// the module's engine, print queue and start-up. A driver library holds one CIcaDriver with its build's
// names and exports Load, which hands the ICA client this object's procedure table. The ICA client
// calls the procedures and the write hook one at a time from its own thread; the print worker runs
// from DriverOpen to DriverClose, which joins it before the library can be unloaded.
#pragma once

#include <vector>

#include "client/agent/ClientStartup.h"
#include "client/agent/IcaDriverRecords.h"

// What tells one ICA driver build from another.
struct TIcaDriverBuild {
  LPCTSTR channelName;  // "DLVNA", the product's "TROVNL"
  LPCTSTR moduleName;   // "vdDlVneN", "vdTrvnlN"
  LPCTSTR logKind;      // "delvane.ICA", "ICA"
  LPCTSTR v1Prefix;     // the V1 file names' prefix
  TClientBuild client;
  BOOL compatible;           // writes "Delvane client compatibility activated."
  BOOL runStartupActions;    // RunClientStartupActions after the start
};

class CIcaDriver {
 public:
  CIcaDriver(const TIcaDriverBuild& build, CClientContext& context, CClientEngine& engine);
  ~CIcaDriver();

  // The export Load: this driver becomes the module's, its table goes into the link and the ICA
  // client's configuration access is kept for the engine's profile callbacks.
  int Load(PDLLLINK link);

  int DriverOpen(PVD vd, VDOPEN* open, uint16_t* size);
  int DriverClose(PVD vd, uint16_t* size);
  int DriverInfo(PVD vd, VDINFO* info, uint16_t* size);
  int DriverPoll(PVD vd, uint16_t* size);
  int DriverQueryInformation(PVD vd, uint16_t* size);
  int DriverSetInformation(PVD vd, uint16_t* size);
  int DriverGetLastError(PVD vd, VDLASTERROR* error);
  int ICADataArrival(PVD vd, uint16_t channel, const uint8_t* data, uint16_t length);

  CPrintRequests& GetPrintRequests() { return m_requests; }

  // A query or set call of the winstation driver (WDxQUERYINFORMATION, WDxSETINFORMATION) with an
  // information record; CLIENT_ERROR_NO_OUTBUF when the WD has no such procedure.
  static int CallWd(PVD vd, int procedure, WDINFOCLASS infoClass, void* record, uint16_t length);

 private:
  void LogStart();
  // Sends the reply in hand: 21, or an output-buffer failure (a refused reserve keeps it in hand).
  int SendHeldReply();

  static int GetProfileInt(LPCTSTR section, LPCTSTR key, int defaultValue);
  static int GetProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer, int bufferSize);

  TIcaDriverBuild m_build;
  CClientContext& m_context;
  CClientEngine& m_engine;
  CPdfPrinter m_printer;
  CPrintRequests m_requests;
  CClientStartup m_startup;
  PDLLPROCEDURE m_procedures[DLL__COUNT] = {};
  PICAGETPROFILEINT m_getProfileInt = nullptr;
  PICAGETPROFILESTRING m_getProfileString = nullptr;

  uint16_t m_channel = 0;
  void* m_wdData = nullptr;
  POUTBUFRESERVEPROC m_outBufReserve = nullptr;
  POUTBUFAPPENDPROC m_outBufAppend = nullptr;
  POUTBUFWRITEPROC m_outBufWrite = nullptr;
  PAPPENDVDHEADERPROC m_appendVdHeader = nullptr;
  BOOL m_firstPollDone = FALSE;
  // A reply taken from the engine that the output buffer has not accepted yet.
  std::vector<uint8_t> m_held;
};
