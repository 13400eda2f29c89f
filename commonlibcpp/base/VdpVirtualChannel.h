// One virtual channel opened through the VMware bridge (CVdpApi), always on the current server.
#pragma once

#include "commonlibcpp/base/SessionChannel.h"

class CVdpApi;

class CVdpVirtualChannel : public CSessionChannel {
 public:
  explicit CVdpVirtualChannel(CVdpApi& api);
  virtual ~CVdpVirtualChannel() = default;

  BOOL Open(DWORD session, const char* channelName);

 private:
  CVdpApi& m_api;
};
