/*
 * Ties a session channel to the shared session library and its channel entries, and opens it on
 * the CWtsApi object's server handle.
 */
#include "commonlibcpp/base/WtsVirtualChannel.h"

#include "commonlibcpp/base/WtsApi.h"

CWtsVirtualChannel::CWtsVirtualChannel(CWtsApi& api) : CSessionChannel(CWtsApi::Library(), CSessionServerApi::ChannelEntries()), m_api(api) {}

BOOL CWtsVirtualChannel::Open(DWORD session, const char* channelName) {
  return OpenOn(m_api.GetServerHandle(), session, channelName);
}
