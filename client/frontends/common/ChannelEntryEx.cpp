/*
 * Lets code written for the classic virtual channel interface run on the extended one. Classic
 * stores the client's procedures and init handle and returns a block of static functions; these
 * forward to the extended procedures and add the handle where the classic call has none. Events
 * come back through InitEvent and OpenEvent, which drop the extra parameter and call the
 * registered classic callbacks. The state sits in one shared instance, so Classic must succeed
 * before the block is used.
 */
#include "client/frontends/common/ChannelEntryEx.h"

#include <cstring>

CChannelEntryEx& CChannelEntryEx::Instance() {
  static CChannelEntryEx entry;
  return entry;
}

PCHANNEL_ENTRY_POINTS CChannelEntryEx::Classic(PCHANNEL_ENTRY_POINTS_EX entryPoints, LPVOID initHandle) {
  // The size is checked before the copy, which reads a full CHANNEL_ENTRY_POINTS_EX from the
  // client's block.
  if (!entryPoints || entryPoints->cbSize < sizeof(CHANNEL_ENTRY_POINTS_EX)) return nullptr;
  std::memcpy(&m_extended, entryPoints, sizeof(m_extended));
  m_initHandle = initHandle;
  m_classic = {sizeof(CHANNEL_ENTRY_POINTS), entryPoints->protocolVersion, &Init, &Open, &Close, &Write};
  return &m_classic;
}

UINT CChannelEntryEx::Init(LPVOID* initHandle, CHANNEL_DEF* channels, INT channelCount, ULONG versionRequested,
                           PCHANNEL_INIT_EVENT_FN initEventProc) {
  CChannelEntryEx& entry = Instance();
  // Stored before the call below, so an event raised during initialisation already finds its
  // callback.
  entry.m_initEventProc = initEventProc;
  *initHandle = entry.m_initHandle;
  // The instance goes along as the user parameter, which InitEvent and OpenEvent cast back.
  return entry.m_extended.pVirtualChannelInitEx(&entry, nullptr, entry.m_initHandle, channels, channelCount,
                                                versionRequested, &InitEvent);
}

UINT CChannelEntryEx::Open(LPVOID initHandle, LPDWORD openHandle, char* channelName,
                           PCHANNEL_OPEN_EVENT_FN openEventProc) {
  // One callback is kept for the whole library: a later Open replaces it for channels already
  // open, so they should share one procedure.
  Instance().m_openEventProc = openEventProc;
  return Instance().m_extended.pVirtualChannelOpenEx(initHandle, openHandle, channelName, &OpenEvent);
}

UINT CChannelEntryEx::Close(DWORD openHandle) {
  // The classic call brings an open handle alone; the init handle the extended procedure also
  // wants is the one Classic stored.
  return Instance().m_extended.pVirtualChannelCloseEx(Instance().m_initHandle, openHandle);
}

UINT CChannelEntryEx::Write(DWORD openHandle, LPVOID data, ULONG dataLength, LPVOID userData) {
  return Instance().m_extended.pVirtualChannelWriteEx(Instance().m_initHandle, openHandle, data, dataLength, userData);
}

void CChannelEntryEx::InitEvent(LPVOID userParam, LPVOID initHandle, UINT event, LPVOID data, UINT dataLength) {
  static_cast<CChannelEntryEx*>(userParam)->m_initEventProc(initHandle, event, data, dataLength);
}

void CChannelEntryEx::OpenEvent(LPVOID userParam, DWORD openHandle, UINT event, LPVOID data, UINT32 dataLength,
                                UINT32 totalLength, UINT32 dataFlags) {
  static_cast<CChannelEntryEx*>(userParam)->m_openEventProc(openHandle, event, data, dataLength, totalLength,
                                                            dataFlags);
}
