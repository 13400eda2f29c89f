// The compatible ICA driver: the channel "DLVNA" with the names that hosts set up for it expect
// (DELVANEWORKDIR, "delvane<n>.pdf", "Delvane*" spool files), and no start-up actions.
#include "client/agent/IcaDriver.h"
#include "client/dialogs/ClientDialogs.h"

namespace {

const TIcaDriverBuild kCompatibleBuild = {"DLVNA", "vdDlVneN", "delvane.ICA", V1_FILE_PREFIX_COMPATIBLE,
                                          {"DELVANEWORKDIR", "Delvane"}, TRUE, FALSE};

}  // namespace

extern "C" int32_t Load(PDLLLINK link) {
  static CIcaDriver driver(kCompatibleBuild, CClientContext::Instance(), CClientEngine::Instance());
  CClientDialogs::Install(CClientContext::Instance());
  return driver.Load(link);
}
