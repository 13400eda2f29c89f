/*
 * Connects the ICA client's procedure table to the agent's engine and carries the replies back.
 * Load must come first: it makes this object the one that the free procedures reach through
 * s_driver. DriverOpen then opens the channel, registers the write hook and keeps the
 * output-buffer procedures it gets in return. Incoming bytes go from the hook straight to the
 * engine, while replies leave in DriverPoll, which takes one frame at a time and holds it until
 * the output buffer accepts it.
 */
#include "client/agent/IcaDriver.h"

#include <cstring>

#include "client/agent/ClientMessages.h"
#include "commonlibcpp/log/LogFactory.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

const char kClientVersion[] = "4.7.0220";
const char kSdkName[] = "SDK2.2";

// The module's driver, which the table procedures reach (one per loaded library).
CIcaDriver* s_driver = nullptr;

PVD Vd(void* data) { return static_cast<PVD>(data); }

// The table holds plain functions that carry no object, so they find the driver in s_driver and
// need Load to have run.
int32_t OpenProc(void* vd, void* param, uint16_t* size) {
  return s_driver->DriverOpen(Vd(vd), static_cast<VDOPEN*>(param), size);
}
int32_t CloseProc(void* vd, void*, uint16_t* size) { return s_driver->DriverClose(Vd(vd), size); }
int32_t InfoProc(void* vd, void* param, uint16_t* size) {
  return s_driver->DriverInfo(Vd(vd), static_cast<VDINFO*>(param), size);
}
int32_t PollProc(void* vd, void*, uint16_t* size) { return s_driver->DriverPoll(Vd(vd), size); }
int32_t QueryProc(void* vd, void*, uint16_t* size) { return s_driver->DriverQueryInformation(Vd(vd), size); }
int32_t SetProc(void* vd, void*, uint16_t* size) { return s_driver->DriverSetInformation(Vd(vd), size); }
int32_t LastErrorProc(void* vd, void* param, uint16_t*) {
  return s_driver->DriverGetLastError(Vd(vd), static_cast<VDLASTERROR*>(param));
}
int32_t DataArrivalProc(void* vd, uint16_t channel, uint8_t* data, uint16_t length) {
  return s_driver->ICADataArrival(Vd(vd), channel, data, length);
}

// Writes the low byte first at any alignment: 48 becomes 30 00 in hexadecimal.
void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  Put16(at, static_cast<uint16_t>(value));
  Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace

// m_printer is handed to m_requests and m_requests to m_startup, so their order of declaration in
// the class must stay. The slots DLL__LOAD and DLL__UNLOAD remain null.
CIcaDriver::CIcaDriver(const TIcaDriverBuild& build, CClientContext& context, CClientEngine& engine)
    : m_build(build),
      m_context(context),
      m_engine(engine),
      m_printer(context),
      m_requests(context, m_printer, build.v1Prefix),
      m_startup(context, m_requests) {
  m_engine.SetPrintRequestParser(&m_requests);
  m_procedures[DLL__OPEN] = OpenProc;
  m_procedures[DLL__CLOSE] = CloseProc;
  m_procedures[DLL__INFO] = InfoProc;
  m_procedures[DLL__POLL] = PollProc;
  m_procedures[DLL__QUERYINFORMATION] = QueryProc;
  m_procedures[DLL__SETINFORMATION] = SetProc;
  m_procedures[DLL__GETLASTERROR] = LastErrorProc;
}

// Stops the client while the printer and the requests still exist, then takes m_requests out of
// the engine before it is destroyed. s_driver is cleared only if it still names this object, so a
// driver loaded later keeps its place.
CIcaDriver::~CIcaDriver() {
  m_startup.StopClient();
  m_engine.SetPrintRequestParser(nullptr);
  if (s_driver == this) s_driver = nullptr;
}

// The link receives a pointer to m_procedures, not a copy, so this object must live as long as the
// ICA client may call it. The context gets the static functions below, which find the client's own
// ones through s_driver.
int CIcaDriver::Load(PDLLLINK link) {
  s_driver = this;
  link->ProcCount = DLL__COUNT;
  link->pProcedures = m_procedures;
  m_getProfileInt = link->pGetProfileInt;
  m_getProfileString = link->pGetProfileString;
  m_context.getProfileInt = GetProfileInt;
  m_context.getProfileString = GetProfileString;
  return CLIENT_STATUS_SUCCESS;
}

// Uses GetProfileIntDefault when the link brought no function, and also once the destructor has
// cleared s_driver.
int CIcaDriver::GetProfileInt(LPCTSTR section, LPCTSTR key, int defaultValue) {
  if (!s_driver || !s_driver->m_getProfileInt) return GetProfileIntDefault(section, key, defaultValue);
  return s_driver->m_getProfileInt(section, key, defaultValue);
}

int CIcaDriver::GetProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer, int bufferSize) {
  if (!s_driver || !s_driver->m_getProfileString) {
    return GetProfileStringDefault(section, key, defaultValue, buffer, bufferSize);
  }
  return s_driver->m_getProfileString(section, key, defaultValue, buffer, bufferSize);
}

void CIcaDriver::LogStart() {
  m_context.Log(PRIORITY_INFO, "%s BuildDate %s %s (%s)", m_build.moduleName, __DATE__, __TIME__, kSdkName);
  m_context.Log(PRIORITY_INFO, "  [module]           %s", GetClientBuildDate().GetString());
  m_context.Log(PRIORITY_INFO, "%s",
                CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 32, kClientVersion,
                                                      CTrovanelCommon::GetNoticeText(2003, TRUE)));
  if (m_context.IsDebug()) m_context.Log(PRIORITY_DEBUG, "Debug mode activated");
  m_context.Log(PRIORITY_DEBUG, "DriverOpen.");
  if (m_build.compatible) m_context.Log(PRIORITY_INFO, "Delvane client compatibility activated.");
}

// The WD gets the address of the caller's record, so its answers come back there. ProcCount is
// checked before the slot is read: a table of 6 ends at slot 5, so the query in slot 6 is refused.
// A procedure other than the query is sent as a set.
int CIcaDriver::CallWd(PVD vd, int procedure, WDINFOCLASS infoClass, void* record, uint16_t length) {
  PDLLLINK wd = vd->pWdLink;
  if (!wd || !wd->pProcedures || wd->ProcCount <= procedure || !wd->pProcedures[procedure]) {
    return CLIENT_ERROR_NO_OUTBUF;
  }
  if (procedure == WDxQUERYINFORMATION) {
    WDQUERYINFORMATION query = {infoClass, 0, record, length, 0};
    uint16_t size = sizeof(query);
    return wd->pProcedures[procedure](wd->pData, &query, &size);
  }
  WDSETINFORMATION set = {infoClass, 0, record, length};
  uint16_t size = sizeof(set);
  return wd->pProcedures[procedure](wd->pData, &set, &size);
}

int CIcaDriver::DriverOpen(PVD vd, VDOPEN* open, uint16_t* size) {
  *size = sizeof(VDOPEN);
  m_context.ReadStartSettings();
  m_context.PublishWorkDir();
  CString errors;
  m_context.ConfigureLogging(m_build.moduleName, m_build.logKind, errors);
  LogStart();

  OPENVIRTUALCHANNEL channel = {m_build.channelName, 0};
  int rc = CallWd(vd, WDxQUERYINFORMATION, WdOpenVirtualChannel, &channel, sizeof(channel));
  if (rc != CLIENT_STATUS_SUCCESS) {
    m_context.Log(PRIORITY_ERROR, "Could not open virtual channel %s (error %d).", m_build.channelName, rc);
    return rc;
  }
  m_channel = channel.Channel;
  m_context.Log(PRIORITY_DEBUG, "Virtual channel opened: %s (num:%d).", m_build.channelName, m_channel);
  // The remainder keeps the shift within the 32-bit mask: channel 37 sets bit 5, 0x20.
  open->ChannelMask = 1u << (m_channel % 32);
  vd->pPrivate = nullptr;

  VDWRITEHOOK hook = {};
  hook.Type = m_channel;
  hook.pVdData = vd;
  hook.pProc = DataArrivalProc;
  rc = CallWd(vd, WDxSETINFORMATION, WdVirtualWriteHook, &hook, sizeof(hook));
  m_context.Log(PRIORITY_DEBUG, "Writehook channel number: %u", hook.Type);
  if (rc != CLIENT_STATUS_SUCCESS) {
    m_context.Log(PRIORITY_ERROR, "Could not register write hook rc=%d", rc);
    return rc;
  }
  // Taken only after the hook call has succeeded, as the WD fills these fields during it.
  // SendHeldReply works with them.
  m_wdData = hook.pWdData;
  m_outBufReserve = hook.pOutBufReserveProc;
  m_outBufAppend = hook.pOutBufAppendProc;
  m_outBufWrite = hook.pOutBufWriteProc;
  m_appendVdHeader = hook.pAppendVdHeaderProc;
  m_context.Log(PRIORITY_INFO, "virtual driver %s registered [%s].", m_build.channelName, m_build.moduleName);
  // Comes last, so that a failed channel or hook returns before InitClient has run.
  m_startup.InitClient("ICA", m_build.client);
  if (m_build.runStartupActions) m_startup.RunClientStartupActions();
  return CLIENT_STATUS_SUCCESS;
}

int CIcaDriver::DriverClose(PVD, uint16_t*) {
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 78, m_build.moduleName));
  m_context.Log(PRIORITY_DEBUG, "Trovanel Driver closed [%s].", m_build.moduleName);
  // The client stops before the appenders, so whatever it logs while ending still has somewhere to
  // go.
  m_startup.StopClient();
  CString errors;
  CLogFactory::Instance().StopAppenders(errors);
  return CLIENT_STATUS_SUCCESS;
}

int CIcaDriver::DriverInfo(PVD vd, VDINFO* info, uint16_t* size) {
  *size = 8;
  if (m_context.IsDebug()) {
    m_context.Log(PRIORITY_DEBUG, "DriverInfo.");
    m_context.Log(PRIORITY_DEBUG, "ByteCount=%d", info->ByteCount);
  }
  // Compared before ByteCount is overwritten. The field leaves here as 48 either way, so a caller
  // that offered 20 bytes gets the error together with the size it needs.
  BOOL fits = info->ByteCount >= VDINFO_MODULE_SIZE;
  info->ByteCount = VDINFO_MODULE_SIZE;
  if (!fits) return CLIENT_ERROR_BUFFER_TOO_SMALL;
  uint8_t* buffer = info->pBuffer;
  Put16(buffer + VDINFO_OFFSET_LENGTH, VDINFO_MODULE_SIZE);
  buffer[VDINFO_OFFSET_VERSION_L] = 3;
  buffer[VDINFO_OFFSET_VERSION_H] = 1;
  buffer[VDINFO_OFFSET_FLAGS] = 1;
  buffer[VDINFO_OFFSET_NAME] = 0;
  Put32(buffer + VDINFO_OFFSET_CHANNEL_MASK, vd->ChannelMask);
  Put16(buffer + VDINFO_OFFSET_OPTIONS, 0);
  return CLIENT_STATUS_SUCCESS;
}

// Reserves space, then adds the header and the data, then writes. A refused reserve, whatever its
// code, and a missing reserve procedure both come back as CLIENT_ERROR_NO_OUTBUF with m_held
// unchanged.
int CIcaDriver::SendHeldReply() {
  // The cast loses nothing, as DriverPoll fills m_held from a WORD length.
  uint16_t length = static_cast<uint16_t>(m_held.size());
  int rc = m_outBufReserve ? m_outBufReserve(m_wdData, length) : CLIENT_ERROR_NO_OUTBUF;
  if (rc != CLIENT_STATUS_SUCCESS) {
    // The buffer is busy: the reply stays in hand for the next poll.
    m_context.Log(PRIORITY_ERROR, "OutBufReserve returns %d", rc);
    return CLIENT_ERROR_NO_OUTBUF;
  }
  // Once space is reserved the reply leaves m_held, so an error in a later step drops it and the
  // next poll does not send it again. The local vector keeps the bytes alive for the append.
  std::vector<uint8_t> reply;
  reply.swap(m_held);
  rc = m_appendVdHeader(m_wdData, m_channel, length);
  if (rc != CLIENT_STATUS_SUCCESS) {
    m_context.Log(PRIORITY_ERROR, "AppendVdHeader returns %d", rc);
    return rc;
  }
  rc = m_outBufAppend(m_wdData, reply.data(), length);
  if (rc != CLIENT_STATUS_SUCCESS) {
    m_context.Log(PRIORITY_ERROR, "OutBufAppend returns %d", rc);
    return rc;
  }
  rc = m_outBufWrite(m_wdData);
  if (rc != CLIENT_STATUS_SUCCESS) {
    m_context.Log(PRIORITY_ERROR, "OutBufWrite returns %d", rc);
    return rc;
  }
  // A sent reply also ends as "no data", so one call of DriverPoll sends at most one frame.
  return CLIENT_STATUS_NO_DATA;
}

int CIcaDriver::DriverPoll(PVD, uint16_t*) {
  if (!m_firstPollDone && m_context.IsDebug()) m_context.Log(PRIORITY_DEBUG, "DriverPoll");
  m_firstPollDone = TRUE;
  // A held reply goes out before the engine is asked for another, which keeps the frames in order.
  if (m_held.empty()) {
    const BYTE* frame = nullptr;
    WORD length = 0;
    if (!m_engine.GetDatasToSend(&frame, &length)) return CLIENT_STATUS_NO_DATA;
    // Copied, because the reply may have to wait through several polls.
    m_held.assign(frame, frame + length);
  }
  if (m_context.IsDebug()) m_context.Log(PRIORITY_DEBUG, "Datas to send ready %d bytes", static_cast<int>(m_held.size()));
  return SendHeldReply();
}

int CIcaDriver::DriverQueryInformation(PVD, uint16_t* size) {
  if (m_context.IsDebug()) m_context.Log(PRIORITY_DEBUG, "DriverQueryInformation.");
  *size = 16;
  return CLIENT_STATUS_SUCCESS;
}

int CIcaDriver::DriverSetInformation(PVD, uint16_t*) {
  if (m_context.IsDebug()) m_context.Log(PRIORITY_DEBUG, "DriverSetInformation.");
  return CLIENT_STATUS_SUCCESS;
}

int CIcaDriver::DriverGetLastError(PVD vd, VDLASTERROR* error) {
  if (m_context.IsDebug()) m_context.Log(PRIORITY_DEBUG, "DriverGetLastError.");
  error->Error = vd->LastError;
  error->Message[0] = '\0';
  return CLIENT_STATUS_SUCCESS;
}

// Runs inside the WD's call of the write hook, and the engine's result becomes the hook's return
// value. No reply is sent from here; DriverPoll fetches it later.
int CIcaDriver::ICADataArrival(PVD, uint16_t channel, const uint8_t* data, uint16_t length) {
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 80, "ICA", length));
  m_context.Log(PRIORITY_DEBUG, " ICADataArrival: Chan:%u, GChan:%u", channel, m_channel);
  return m_engine.ParseReceivedDatas(data, length);
}
