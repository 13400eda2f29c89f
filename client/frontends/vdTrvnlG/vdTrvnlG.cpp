// The ICA gateway relay's one export, Load.
#include "client/frontends/vdTrvnlG/IcaGatewayRelay.h"

extern "C" int32_t Load(PDLLLINK link) {
  static CIcaGatewayRelay relay(CClientContext::Instance(), CClientEngine::Instance());
  return relay.Load(link);
}
