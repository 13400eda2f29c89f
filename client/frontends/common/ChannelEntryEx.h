// The client's extended entry points presented as the classic block, so that an add-in's classic entry
// serves VirtualChannelEntryEx too: FreeRDP 2 looks for that export first and, without it, logs an
// error and a warning for every connection before it falls back to VirtualChannelEntry. The classic
// procedures pass the client's init handle on; the extended callbacks reach the classic ones the add-in
// registered. One per library, as the classic interface's callbacks carry no parameter of the add-in.
#pragma once

#include "client/frontends/common/VirtualChannelApi.h"

class CChannelEntryEx {
 public:
  static CChannelEntryEx& Instance();
  // The classic block over the client's extended one (copied: it lives on the client's stack), or
  // null when the client's block is shorter than the extended procedures.
  PCHANNEL_ENTRY_POINTS Classic(PCHANNEL_ENTRY_POINTS_EX entryPoints, LPVOID initHandle);

 private:
  static UINT Init(LPVOID* initHandle, CHANNEL_DEF* channels, INT channelCount, ULONG versionRequested,
                   PCHANNEL_INIT_EVENT_FN initEventProc);
  static UINT Open(LPVOID initHandle, LPDWORD openHandle, char* channelName, PCHANNEL_OPEN_EVENT_FN openEventProc);
  static UINT Close(DWORD openHandle);
  static UINT Write(DWORD openHandle, LPVOID data, ULONG dataLength, LPVOID userData);
  static void InitEvent(LPVOID userParam, LPVOID initHandle, UINT event, LPVOID data, UINT dataLength);
  static void OpenEvent(LPVOID userParam, DWORD openHandle, UINT event, LPVOID data, UINT32 dataLength,
                        UINT32 totalLength, UINT32 dataFlags);

  CHANNEL_ENTRY_POINTS_EX m_extended = {};
  LPVOID m_initHandle = nullptr;
  PCHANNEL_INIT_EVENT_FN m_initEventProc = nullptr;
  PCHANNEL_OPEN_EVENT_FN m_openEventProc = nullptr;
  CHANNEL_ENTRY_POINTS m_classic = {};
};
