// An event source of the product (the print service, the console): its registry record under
// HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\<source>, written (failures unreported)
// when the object is made, and the source's handle, deregistered when the object goes.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CEventSource {
 public:
  explicit CEventSource(LPCTSTR sourceName);
  ~CEventSource();
  CEventSource(const CEventSource&) = delete;
  CEventSource& operator=(const CEventSource&) = delete;

  HANDLE Register();

 private:
  HANDLE m_eventSource = nullptr;
  CString m_sourceName;
};
