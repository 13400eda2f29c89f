// Win32 events: manual or automatic reset, waited on with WaitForSingleObject.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Handle.h"

class EventObject : public HandleObject {
 public:
  EventObject(bool manualReset, bool initialState) : m_manual(manualReset), m_signalled(initialState) {}
  bool Wait(DWORD milliseconds) override;
  void Set();
  void Reset();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_manual;
  bool m_signalled;
};

// Security attributes and names are not used by the system; named events are process-local.
HANDLE CreateEvent(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
