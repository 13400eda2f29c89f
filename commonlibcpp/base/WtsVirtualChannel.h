// One virtual channel opened through the Remote Desktop session API (CWtsApi). With xrdp an open
// needs the current server, session WTS_CURRENT_SESSION and the session's DISPLAY; reads are a
// byte stream.
#pragma once

#include "commonlibcpp/base/SessionChannel.h"

class CWtsApi;

class CWtsVirtualChannel : public CSessionChannel {
 public:
  explicit CWtsVirtualChannel(CWtsApi& api);
  virtual ~CWtsVirtualChannel() = default;

  BOOL Open(DWORD session, const char* channelName);

 private:
  CWtsApi& m_api;
};
