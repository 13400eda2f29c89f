/*
 * Closes and waits on handles by casting each to a HandleObject pointer, after turning away null
 * and INVALID_HANDLE_VALUE.
 */
#include "platform/Handle.h"

#include "platform/WinError.h"

bool HandleObject::Wait(DWORD) { return false; }

BOOL CloseHandle(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The virtual destructor lets a derived object release what it owns.
  delete static_cast<HandleObject*>(handle);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!handle || handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return static_cast<HandleObject*>(handle)->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
