// The relay library's one export, which the Remote Desktop client of the first session calls once.
#include "client/frontends/tsTrovanelG/RdpGatewayRelay.h"

extern "C" __attribute__((visibility("default"))) BOOL VirtualChannelEntry(PCHANNEL_ENTRY_POINTS entryPoints) {
  return CRdpGatewayRelay::Instance().VirtualChannelEntry(entryPoints);
}
