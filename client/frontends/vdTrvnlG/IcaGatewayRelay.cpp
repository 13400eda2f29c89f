/*
 * Relays raw bytes between the ICA channel of a second host and the channel of the session it runs
 * in. Load installs plain procedures in the host's table, and these reach the one relay object
 * through s_relay. DriverOpen then opens the server channel with its write hook, and after that
 * the device's channel. From there, host packets go out inside the write hook, while the device's
 * bytes wait in m_pending until a DriverPoll can place them in the host's output buffer. A null
 * m_client means that there is no device channel, and both directions check it.
 */
#include "client/frontends/vdTrvnlG/IcaGatewayRelay.h"

#include "client/frontends/common/ChannelWriteAll.h"
#include <cstdarg>

#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "client/frontends/common/GatewayFiles.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Locale.h"
#include "platform/SystemTime.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

const char kModule[] = "vdTrvnlG";
const TIcaDriverBuild kBuild = {"TROVNL", kModule, "ICA", V1_FILE_PREFIX, {CLIENT_WORKDIR_VARIABLE, "Trovanel"},
                                FALSE, FALSE};
// The host's table and the write hook take plain functions, which carry no object, so they find
// the relay here. Load sets the pointer before the host can call any of them, and a later Load
// would replace it.
CIcaGatewayRelay* s_relay = nullptr;

template <typename T>
T* As(void* p) {
  return static_cast<T*>(p);
}

int32_t OpenProc(void* vd, void* param, uint16_t* size) {
  return s_relay->DriverOpen(As<VD>(vd), As<VDOPEN>(param), size);
}
int32_t CloseProc(void* vd, void*, uint16_t* size) { return s_relay->DriverClose(As<VD>(vd), size); }
int32_t PollProc(void* vd, void*, uint16_t* size) { return s_relay->DriverPoll(As<VD>(vd), size); }
// Not part of the procedure table: OpenServerChannel hands it to the host in the VDWRITEHOOK.
int32_t WriteHookProc(void* vd, uint16_t channel, uint8_t* data, uint16_t length) {
  return s_relay->ICAGatewayWriteHook(As<VD>(vd), channel, data, length);
}

}  // namespace

CIcaGatewayRelay::CIcaGatewayRelay(CClientContext& context, CClientEngine& engine)
    : m_driver(kBuild, context, engine) {}

void CIcaGatewayRelay::Log(int priority, LPCTSTR format, ...) const {
  // A line passes when its priority is not above the logger's level; the text is not even
  // formatted otherwise. Before DriverOpen has set the logger, lines are dropped silently.
  if (!m_logger || m_logger->GetLevel() < priority) return;
  CString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  m_logger->Log(priority, text);
}

int CIcaGatewayRelay::Load(PDLLLINK link) {
  // The agent's table first (information, queries, last error), then this relay's own procedures.
  int rc = m_driver.Load(link);
  // The whole table is copied first, so that each entry not replaced below stays the agent's.
  for (int i = 0; i < DLL__COUNT; ++i) m_procedures[i] = link->pProcedures[i];
  m_procedures[DLL__OPEN] = OpenProc;
  m_procedures[DLL__CLOSE] = CloseProc;
  m_procedures[DLL__POLL] = PollProc;
  // The host keeps calling through this member array, so the relay object must live as long as the
  // driver is in use.
  link->pProcedures = m_procedures;
  s_relay = this;
  return rc;
}

// Only a failure on the server side is returned to the host. Without the device's channel the
// driver still opens, and the problem shows in the log alone.
int CIcaGatewayRelay::DriverOpen(PVD vd, VDOPEN* open, uint16_t* size) {
  *size = sizeof(VDOPEN);
  // Keeps the low ten bits, the primary language without its regional variant: 0x0409 and 0x0809
  // both give 9.
  m_language = GetSystemDefaultLangID() & 0x3FF;
  m_debug = RegGetHKCUTrovanelClientDebugMode() ? TRUE : FALSE;
  // The switch holds for one open: it is cleared at once, while m_debug keeps its value for the
  // log level and for the first poll.
  if (m_debug) RegSetHKCUTrovanelClientDebugMode(0);
  m_logger = ConfigureGatewayLogging(kModule, "ICA", m_debug);
  Log(PRIORITY_INFO, "%s BuildDate %s %s (%s)", kModule, __DATE__, __TIME__, "SDK2.2");
  Log(PRIORITY_INFO, "  [module]           %s", GetGatewayBuildDate().GetString());
  Log(PRIORITY_INFO, "%s",
      CClientMessages::FormatMessageNoLevel(m_language, 32, "4.7.0220", CTrovanelCommon::GetNoticeText(2003, TRUE)));
  Log(PRIORITY_DEBUG, "Debug mode activated");
  Log(PRIORITY_DEBUG, "DriverOpen.");
  m_serverName = RegGetTrovanelGatewayICAServerVirtualChannelName();
  m_clientName = RegGetTrovanelGatewayICAClientVirtualChannelName();
  Log(PRIORITY_INFO, "  Registry key:%s", TROVANEL_CLIENT_SUBKEY);
  Log(PRIORITY_INFO, "VCChannelName for server: '%s'", m_serverName.GetString());
  Log(PRIORITY_INFO, "VCChannelName for client: '%s'", m_clientName.GetString());
  int rc = OpenServerChannel(vd, open);
  if (rc != CLIENT_STATUS_SUCCESS) return rc;
  CleanGatewayWorkDir("ICA", m_logger);
  OpenClientChannel();
  return CLIENT_STATUS_SUCCESS;
}

int CIcaGatewayRelay::OpenServerChannel(PVD vd, VDOPEN* open) {
  // The zero is only a start value; the host fills in Channel, which is read after the call has
  // succeeded.
  OPENVIRTUALCHANNEL channel = {m_serverName.GetString(), 0};
  int rc = CIcaDriver::CallWd(vd, WDxQUERYINFORMATION, WdOpenVirtualChannel, &channel, sizeof(channel));
  if (rc != CLIENT_STATUS_SUCCESS) {
    Log(PRIORITY_ERROR, "Could not open virtual channel %s (error %d).", m_serverName.GetString(), rc);
    return rc;
  }
  m_channel = channel.Channel;
  Log(PRIORITY_DEBUG, "Virtual channel opened: %s (num:%d).", m_serverName.GetString(), m_channel);
  // One bit for the channel: number 7 gives 128. The remainder keeps the shift below the width of
  // the type, so 35 would give bit 3, which is 8.
  open->ChannelMask = 1u << (m_channel % 32);
  vd->pPrivate = nullptr;
  VDWRITEHOOK hook = {};
  hook.Type = m_channel;
  hook.pVdData = vd;
  hook.pProc = WriteHookProc;
  rc = CIcaDriver::CallWd(vd, WDxSETINFORMATION, WdVirtualWriteHook, &hook, sizeof(hook));
  Log(PRIORITY_DEBUG, "Writehook channel number: %u", hook.Type);
  if (rc != CLIENT_STATUS_SUCCESS) {
    Log(PRIORITY_ERROR, "Could not register write hook rc=%d", rc);
    return rc;
  }
  // The host has filled these fields during the call. DriverPoll needs all of them to send, so
  // they are taken over only after the hook was accepted.
  m_wdData = hook.pWdData;
  m_outBufReserve = hook.pOutBufReserveProc;
  m_outBufAppend = hook.pOutBufAppendProc;
  m_outBufWrite = hook.pOutBufWriteProc;
  m_appendVdHeader = hook.pAppendVdHeaderProc;
  Log(PRIORITY_INFO, "virtual driver %s registered.", m_serverName.GetString());
  return CLIENT_STATUS_SUCCESS;
}

void CIcaGatewayRelay::OpenClientChannel() {
  CCtxApi::Startup();
  m_api = std::make_unique<CCtxApi>();
  // The channel is held in a local pointer until it is open, so that m_client is never set to a
  // channel that failed. It is built on m_api, which the class declares before m_client and so
  // destroys after it.
  auto channel = std::make_unique<CCtxVirtualChannel>(*m_api);
  if (!channel->Open(WF_CURRENT_SESSION, m_clientName)) {
    Log(PRIORITY_ERROR, "Virtual channel could not be opened [%s] (%s)", kModule, GetLastErrorText());
    return;
  }
  m_client = std::move(channel);
  Log(PRIORITY_INFO, "Virtual channel for remote client is opened [%s]", kModule);
}

// Sends at most one block of up to 4096 bytes per call, so 6000 bytes from the device need at
// least two polls that get through.
int CIcaGatewayRelay::DriverPoll(PVD, uint16_t*) {
  if (!m_firstPollDone && m_debug) Log(PRIORITY_DEBUG, "DriverPoll");
  m_firstPollDone = TRUE;
  if (!m_client) return CLIENT_STATUS_NO_DATA;
  // Reads only when nothing is held back; a read now would overwrite the block that the host has
  // refused.
  if (m_pendingLength == 0) {
    ULONG read = 0;
    if (!m_client->Read(0, reinterpret_cast<char*>(m_pending), sizeof(m_pending), &read) || read == 0) {
      return CLIENT_STATUS_NO_DATA;
    }
    m_pendingLength = read;
    Log(PRIORITY_INFO, "Virtual channel read (%u bytes)", static_cast<UINT>(read));
  }
  // m_pendingLength is at most 4096, the size of m_pending, so the 16-bit length cuts nothing off.
  uint16_t length = static_cast<uint16_t>(m_pendingLength);
  int rc = m_outBufReserve(m_wdData, length);
  if (rc != CLIENT_STATUS_SUCCESS) {
    // The bytes stay in hand: the next poll offers them again before it reads anything more.
    Log(PRIORITY_ERROR, "OutBufReserve returns %d", rc);
    return CLIENT_ERROR_NO_OUTBUF;
  }
  // Only the length marks a block as pending. Its bytes stay in m_pending and are appended below,
  // using the local copy of the length.
  m_pendingLength = 0;
  // The order is fixed: reserve the space, then the header with channel and length, then the
  // bytes, and last the write that sends them.
  if ((rc = m_appendVdHeader(m_wdData, m_channel, length)) != CLIENT_STATUS_SUCCESS) {
    Log(PRIORITY_ERROR, "AppendVdHeader returns %d", rc);
    return rc;
  }
  if ((rc = m_outBufAppend(m_wdData, m_pending, length)) != CLIENT_STATUS_SUCCESS) {
    Log(PRIORITY_ERROR, "OutBufAppend returns %d", rc);
    return rc;
  }
  if ((rc = m_outBufWrite(m_wdData)) != CLIENT_STATUS_SUCCESS) {
    Log(PRIORITY_ERROR, "OutBufWrite returns %d", rc);
    return rc;
  }
  Log(PRIORITY_INFO, "DriverPoll writes (%u bytes)", static_cast<UINT>(length));
  // The same result as for an idle poll, also when a block has just gone out.
  return CLIENT_STATUS_NO_DATA;
}

// Returns success in every case: a closed device channel or a failed write is logged and the
// packet dropped, without an error to the host.
int CIcaGatewayRelay::ICAGatewayWriteHook(PVD, uint16_t, const uint8_t* data, uint16_t length) {
  Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageWithLevel(m_language, MSG_LEVEL_NONE, 80, "ICA",
                                                                    static_cast<int>(length)));
  if (!m_client) {
    Log(PRIORITY_ERROR, "Virtual channel for remote client is not opened.");
    return CLIENT_STATUS_SUCCESS;
  }
  ULONG done = ChannelWriteAll(*m_client, data, length);
  if (done == length) {
    Log(PRIORITY_INFO, "Written to virtual channel (%u bytes)", static_cast<UINT>(done));
  } else {
    Log(PRIORITY_ERROR, "Unable to write to virtual channel (%s)", GetLastErrorText());
  }
  return CLIENT_STATUS_SUCCESS;
}

// The device's channel closes first and the log appenders stop last, because the lines in between
// still need them. Without an open channel the first step is skipped.
int CIcaGatewayRelay::DriverClose(PVD, uint16_t*) {
  if (m_client) {
    Log(PRIORITY_INFO, "Closing virtual channel for remote client...");
    m_client.reset();
  }
  Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageWithLevel(m_language, MSG_LEVEL_NONE, 78, kModule));
  Log(PRIORITY_DEBUG, "Trovanel Driver closed [%s].", kModule);
  CString errors;
  CLogFactory::Instance().StopAppenders(errors);
  return CLIENT_STATUS_SUCCESS;
}
