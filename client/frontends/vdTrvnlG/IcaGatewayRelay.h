// The ICA gateway relay of a double-hop connection, an ICA virtual driver loaded by the ICA client in a
// first session: towards the second host ("server") the ICA channel with its write hook, towards the
// user's device ("client") the channel of the current session through the Citrix server API (the
// landed session wrapper). Host packets arrive whole at the write hook and go to the device; the
// device's data is read at each DriverPoll without waiting. No print logic. The output buffer is
// reserved before the device's bytes leave the relay's hands: bytes read while it is refused are kept
// for the next poll, never lost. The ICA client calls everything from its own thread, one at a time.
#pragma once

#include <memory>

#include "client/agent/IcaDriver.h"
#include "commonlibcpp/base/CtxApi.h"
#include "commonlibcpp/base/CtxVirtualChannel.h"

// The Citrix server API's current server and session (the wrapper opens on the current server).
#define WF_CURRENT_SERVER_HANDLE nullptr
#define WF_CURRENT_SESSION 0xFFFFFFFFu

class CIcaGatewayRelay {
 public:
  CIcaGatewayRelay(CClientContext& context, CClientEngine& engine);

  int Load(PDLLLINK link);
  int DriverOpen(PVD vd, VDOPEN* open, uint16_t* size);
  int DriverClose(PVD vd, uint16_t* size);
  int DriverPoll(PVD vd, uint16_t* size);
  int ICAGatewayWriteHook(PVD vd, uint16_t channel, const uint8_t* data, uint16_t length);

 private:
  void Log(int priority, LPCTSTR format, ...) const TROVANEL_PRINTF(3, 4);
  int OpenServerChannel(PVD vd, VDOPEN* open);
  void OpenClientChannel();

  // The driver procedures this relay keeps as the agent's (information, queries, last error).
  CIcaDriver m_driver;
  PDLLPROCEDURE m_procedures[DLL__COUNT] = {};
  CLogger* m_logger = nullptr;
  WORD m_language = 9;
  BOOL m_debug = FALSE;
  BOOL m_firstPollDone = FALSE;
  CString m_serverName, m_clientName;
  uint16_t m_channel = 0;
  void* m_wdData = nullptr;
  POUTBUFRESERVEPROC m_outBufReserve = nullptr;
  POUTBUFAPPENDPROC m_outBufAppend = nullptr;
  POUTBUFWRITEPROC m_outBufWrite = nullptr;
  PAPPENDVDHEADERPROC m_appendVdHeader = nullptr;
  std::unique_ptr<CCtxApi> m_api;
  std::unique_ptr<CCtxVirtualChannel> m_client;  // null when not open
  // The device's bytes read but not yet accepted by the output buffer.
  BYTE m_pending[4096] = {};
  ULONG m_pendingLength = 0;
};
