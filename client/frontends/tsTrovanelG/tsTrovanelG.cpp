// The relay library's entry, which the Remote Desktop client of the first session calls once: the
// classic one, and the extended one that FreeRDP 2 looks for first, over the same code.
#include "client/frontends/common/ChannelEntryEx.h"
#include "client/frontends/tsTrovanelG/RdpGatewayRelay.h"

extern "C" __attribute__((visibility("default"))) BOOL VirtualChannelEntry(PCHANNEL_ENTRY_POINTS entryPoints) {
  return CRdpGatewayRelay::Instance().VirtualChannelEntry(entryPoints);
}

extern "C" __attribute__((visibility("default"))) BOOL VirtualChannelEntryEx(PCHANNEL_ENTRY_POINTS_EX entryPoints,
                                                                             LPVOID initHandle) {
  return VirtualChannelEntry(CChannelEntryEx::Instance().Classic(entryPoints, initHandle));
}
