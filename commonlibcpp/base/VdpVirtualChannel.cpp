/*
 * Ties a session channel to the bridge's shared library and channel entries, and opens it on the
 * CVdpApi object's server handle.
 */
#include "commonlibcpp/base/VdpVirtualChannel.h"

#include "commonlibcpp/base/VdpApi.h"

CVdpVirtualChannel::CVdpVirtualChannel(CVdpApi& api) : CSessionChannel(CVdpApi::Library(), CVdpApi::ChannelEntries()), m_api(api) {}

BOOL CVdpVirtualChannel::Open(DWORD session, const char* channelName) {
  return OpenOn(m_api.GetServerHandle(), session, channelName);
}
