/*
 * Opens a channel on the server handle of a CCtxApi held by reference, which must outlive this
 * object.
 */
#include "commonlibcpp/base/CtxVirtualChannel.h"

#include "commonlibcpp/base/CtxApi.h"

CCtxVirtualChannel::CCtxVirtualChannel(CCtxApi& api)
    : CSessionChannel(CCtxApi::Library(), CSessionServerApi::ChannelEntries()), m_api(api) {}

BOOL CCtxVirtualChannel::Open(DWORD session, const char* channelName) {
  return OpenOn(m_api.GetServerHandle(), session, channelName);
}
