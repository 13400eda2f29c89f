// A test host that plays the ICA client and its winstation driver for one ICA driver library: loads it,
// calls Load, opens it (answering the channel query with a channel number and keeping the write hook
// it registers), delivers host messages through the hook, polls it and collects each frame written
// through the output-buffer procedures. The output buffer can be made to refuse reservations, and the
// WD can be made to fail the channel query or the hook registration.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/agent/IcaDriverRecords.h"

class IcaClientHost {
 public:
  explicit IcaClientHost(const char* library) {
    m_library = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
      m_error = dlerror();
      return;
    }
    m_load = reinterpret_cast<PLOADPROCEDURE>(dlsym(m_library, ICA_DRIVER_LOAD_NAME));
    m_wdProcedures[WDxQUERYINFORMATION] = Query;
    m_wdProcedures[WDxSETINFORMATION] = Set;
    m_wdLink.ProcCount = DLL__COUNT;
    m_wdLink.pProcedures = m_wdProcedures;
    m_wdLink.pData = this;
    m_vd.pWdLink = &m_wdLink;
    m_open.pWdLink = &m_wdLink;
  }
  ~IcaClientHost() {
    if (m_library) dlclose(m_library);
  }
  IcaClientHost(const IcaClientHost&) = delete;
  IcaClientHost& operator=(const IcaClientHost&) = delete;

  const std::string& Error() const { return m_error; }
  // The Load export and the table it fills.
  int Load(PICAGETPROFILEINT getInt = nullptr, PICAGETPROFILESTRING getString = nullptr) {
    if (!m_load) return -1;
    m_driverLink.pGetProfileInt = getInt;
    m_driverLink.pGetProfileString = getString;
    return m_load(&m_driverLink);
  }
  const DLLLINK& DriverLink() const { return m_driverLink; }

  int Call(int procedure, void* param, uint16_t* size) {
    return m_driverLink.pProcedures[procedure](&m_vd, param, size);
  }
  // DriverOpen; the client then copies the channel mask into the VD, as it does after every open.
  int Open(uint16_t* size = nullptr) {
    uint16_t ignored = 0;
    int rc = Call(DLL__OPEN, &m_open, size ? size : &ignored);
    m_vd.ChannelMask = m_open.ChannelMask;
    return rc;
  }
  int Close() {
    uint16_t size = 0;
    return Call(DLL__CLOSE, nullptr, &size);
  }
  int Poll() {
    uint16_t size = 0;
    return Call(DLL__POLL, nullptr, &size);
  }
  // One host message through the registered write hook.
  int Deliver(const std::string& message) {
    return m_hook.pProc(m_hook.pVdData, m_hook.Type, reinterpret_cast<uint8_t*>(const_cast<char*>(message.data())),
                        static_cast<uint16_t>(message.size()));
  }

  VD& Vd() { return m_vd; }
  const VDOPEN& OpenRecord() const { return m_open; }
  const VDWRITEHOOK& Hook() const { return m_hook; }
  const std::string& ChannelName() const { return m_channelName; }

  // The WD's behaviour.
  uint16_t channel = 7;
  int queryResult = 0;
  int hookResult = 0;
  int refuseReservations = 0;  // how many reservations to refuse before accepting

  // What came out: each written frame, and the channel and length of its VD header.
  struct TFrame {
    uint16_t channel = 0;
    uint16_t headerLength = 0;
    std::string bytes;
  };
  std::vector<TFrame> frames;
  int reservationsRefused = 0;

 private:
  static IcaClientHost* Self(void* data) { return static_cast<IcaClientHost*>(data); }

  static int32_t Query(void* data, void* param, uint16_t* size) {
    IcaClientHost* self = Self(data);
    auto* query = static_cast<WDQUERYINFORMATION*>(param);
    if (*size != sizeof(WDQUERYINFORMATION) || query->WdInformationClass != WdOpenVirtualChannel ||
        query->WdInformationLength != sizeof(OPENVIRTUALCHANNEL)) {
      return 1;
    }
    auto* open = static_cast<OPENVIRTUALCHANNEL*>(query->pWdInformation);
    self->m_channelName = open->pVCName ? open->pVCName : "";
    if (self->queryResult) return self->queryResult;
    open->Channel = self->channel;
    return 0;
  }

  static int32_t Set(void* data, void* param, uint16_t* size) {
    IcaClientHost* self = Self(data);
    auto* set = static_cast<WDSETINFORMATION*>(param);
    if (*size != sizeof(WDSETINFORMATION) || set->WdInformationClass != WdVirtualWriteHook ||
        set->WdInformationLength != sizeof(VDWRITEHOOK)) {
      return 1;
    }
    if (self->hookResult) return self->hookResult;
    auto* hook = static_cast<VDWRITEHOOK*>(set->pWdInformation);
    hook->pWdData = self;
    hook->pOutBufReserveProc = Reserve;
    hook->pOutBufAppendProc = Append;
    hook->pOutBufWriteProc = Write;
    hook->pAppendVdHeaderProc = AppendHeader;
    self->m_hook = *hook;
    return 0;
  }

  static int32_t Reserve(void* data, uint16_t) {
    IcaClientHost* self = Self(data);
    if (self->refuseReservations > 0) {
      --self->refuseReservations;
      ++self->reservationsRefused;
      return 1;
    }
    self->m_pending = TFrame();
    return 0;
  }
  static int32_t AppendHeader(void* data, uint16_t channel, uint16_t length) {
    Self(data)->m_pending.channel = channel;
    Self(data)->m_pending.headerLength = length;
    return 0;
  }
  static int32_t Append(void* data, const uint8_t* bytes, uint16_t length) {
    Self(data)->m_pending.bytes.append(reinterpret_cast<const char*>(bytes), length);
    return 0;
  }
  static int32_t Write(void* data) {
    Self(data)->frames.push_back(Self(data)->m_pending);
    return 0;
  }

  void* m_library = nullptr;
  std::string m_error;
  PLOADPROCEDURE m_load = nullptr;
  DLLLINK m_driverLink = {};
  PDLLPROCEDURE m_wdProcedures[DLL__COUNT] = {};
  DLLLINK m_wdLink = {};
  VD m_vd = {};
  VDOPEN m_open = {};
  VDWRITEHOOK m_hook = {};
  std::string m_channelName;
  TFrame m_pending;
};
