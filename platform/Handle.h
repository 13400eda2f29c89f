// Kernel-object handles: every HANDLE the platform layer hands out points to a HandleObject.
#pragma once

#include "platform/Win32Types.h"

class HandleObject {
 public:
  virtual ~HandleObject() = default;
  // Signalled state for WaitForSingleObject; the default object is never signalled.
  virtual bool Wait(DWORD milliseconds);
};

BOOL CloseHandle(HANDLE handle);

// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a null or invalid handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
