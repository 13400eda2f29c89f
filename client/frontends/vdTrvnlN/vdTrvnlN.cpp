// The product's own ICA virtual driver: the agent behind the channel "TROVNL" with the product's names
// (TROVANELWORKDIR, "Trovanel<n>.pdf", "Trovanel*" spool files), followed by the start-up actions.
#include "client/agent/IcaDriver.h"

namespace {

const TIcaDriverBuild kProductBuild = {"TROVNL", "vdTrvnlN", "ICA", V1_FILE_PREFIX,
                                       {CLIENT_WORKDIR_VARIABLE, "Trovanel"}, FALSE, TRUE};

}  // namespace

extern "C" int32_t Load(PDLLLINK link) {
  static CIcaDriver driver(kProductBuild, CClientContext::Instance(), CClientEngine::Instance());
  return driver.Load(link);
}
