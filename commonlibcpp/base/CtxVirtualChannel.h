// One ICA virtual channel opened through the Citrix session API (CCtxApi).
#pragma once

#include "commonlibcpp/base/SessionChannel.h"

class CCtxApi;

class CCtxVirtualChannel : public CSessionChannel {
 public:
  explicit CCtxVirtualChannel(CCtxApi& api);
  virtual ~CCtxVirtualChannel() = default;

  BOOL Open(DWORD session, const char* channelName);

 private:
  CCtxApi& m_api;
};
