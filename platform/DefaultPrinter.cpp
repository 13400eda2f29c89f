// The user's default printer: the Windows per-user value when set, else CUPS's default destination.
#include <cups/cups.h>

#include <cstring>

#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"

namespace {

// The name is the part before the first comma: "Office,winspool,CUPS:Office" gives "Office". A
// missing, unreadable or non-REG_SZ value gives an empty name, which makes GetDefaultPrinter ask
// CUPS.
CString DevicePrinter() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return CString();
  }
  char value[1024] = {};
  // One byte is held back from the query so that the zeroed buffer still ends in a NUL when the
  // value fills it.
  DWORD type = 0, size = sizeof(value) - 1;
  LONG rc = RegQueryValueEx(key, "Device", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return CString();
  CString device(value);
  int comma = device.Find(',');
  return comma < 0 ? device : device.Left(comma);
}

CString CupsDefaultDestination() {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return CString();
  CString name(dest->name);
  cupsFreeDests(1, dest);
  return name;
}

}  // namespace

BOOL GetDefaultPrinter(LPTSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CString name = DevicePrinter();
  if (name.IsEmpty()) name = CupsDefaultDestination();
  if (name.IsEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The size counts the closing NUL: "Office" needs 7. With a null or short buffer the caller gets
  // that figure through size and can allocate and call again.
  DWORD needed = static_cast<DWORD>(name.GetLength()) + 1;
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.GetString(), needed);
  *size = needed;
  return TRUE;
}
