// The session getters that the Remote Desktop, Citrix and VMware wrappers share: each reads one
// session information class through the wrapper's QuerySessionInformation, checks that the returned
// block holds the value before reading it, copies the value and frees the block through the wrapper.
// A failed query (or a block too short for its value) returns FALSE and leaves the out value as it
// was. A wrapper derives from CSessionQueries<itself> and offers the getters its API has.
#pragma once

#include <cstring>
#include <string_view>

#include "commonlibcpp/log/Logger.h"
#include "platform/CodePage.h"
#include "platform/String.h"
#include "platform/WinError.h"
#include "platform/WtsTypes.h"

const char* GetConnectStateText(DWORD state);

template <class Api>
class CSessionQueries {
 public:
  // The client's IPv4 address, first octet in the lowest byte. Only an IPv4 record gives one: an
  // IPv6 (or unknown) family is FALSE with ERROR_NOT_SUPPORTED and an Error line, never four bytes
  // of another address.
  BOOL GetClientAddress(DWORD& address, DWORD session) {
    BYTE octets[4];
    if (!ReadIPv4(octets, session)) return FALSE;
    address = static_cast<DWORD>(octets[0]) | static_cast<DWORD>(octets[1]) << 8 |
              static_cast<DWORD>(octets[2]) << 16 | static_cast<DWORD>(octets[3]) << 24;
    return TRUE;
  }
  BOOL GetClientAddressString(CString& address, DWORD session) {
    BYTE octets[4];
    if (!ReadIPv4(octets, session)) return FALSE;
    address.Format("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    return TRUE;
  }
  BOOL GetClientBuildNumber(DWORD& value, DWORD session) { return Read(WTSClientBuildNumber, value, session); }
  BOOL GetClientDirectory(CString& value, DWORD session) { return ReadText(WTSClientDirectory, value, session); }
  BOOL GetClientName(CString& value, DWORD session) { return ReadText(WTSClientName, value, session); }
  BOOL GetClientProductId(USHORT& value, DWORD session) { return Read(WTSClientProductId, value, session); }
  BOOL GetClientHardwareId(DWORD& value, DWORD session) { return Read(WTSClientHardwareId, value, session); }
  BOOL GetClientProtocolType(USHORT& value, DWORD session) { return Read(WTSClientProtocolType, value, session); }
  BOOL GetConnectState(DWORD& value, DWORD session) { return Read(WTSConnectState, value, session); }
  BOOL GetDomainName(CString& value, DWORD session) { return ReadText(WTSDomainName, value, session); }
  BOOL GetUserName(CString& value, DWORD session) { return ReadText(WTSUserName, value, session); }
  BOOL GetWinStationName(CString& value, DWORD session) { return ReadText(WTSWinStationName, value, session); }

  // The first 16-bit unit; a block of another size than 2 bytes is logged (the value still counts).
  BOOL GetOEMId(USHORT& value, DWORD session) {
    return ReadRecord(WTSOEMId, sizeof(USHORT), session, [this, &value](const BYTE* block, DWORD bytes) {
      if (bytes != sizeof(USHORT)) LogError("Different sizes for QuerySessionInformation(WTSOEMId)");
      memcpy(&value, block, sizeof(USHORT));
    });
  }

  // "Active", "Connected" ... or "[UnknownStatus]" for another number or a failed query.
  const char* GetConnectStateName(DWORD session) {
    DWORD state = 0xFFFFFFFFu;
    return GetConnectStateText(GetConnectState(state, session) ? state : 0xFFFFFFFFu);
  }

  // Product id (widened), hardware id, build, directory and name, in this order; FALSE at the first
  // failed query, leaving the later outputs unchanged.
  BOOL GetClientInfo(CString& name, CString& directory, DWORD& build, DWORD& productId, DWORD& hardwareId,
                     DWORD session) {
    USHORT product = 0;
    if (!GetClientProductId(product, session)) return FALSE;
    productId = product;
    return GetClientHardwareId(hardwareId, session) && GetClientBuildNumber(build, session) &&
           GetClientDirectory(directory, session) && GetClientName(name, session);
  }

 protected:
  // Queries the class and hands the block to use() when it holds at least minBytes; frees it.
  template <typename Use>
  BOOL ReadRecord(DWORD infoClass, DWORD minBytes, DWORD session, Use use) {
    WCHAR* buffer = nullptr;
    DWORD bytes = 0;
    if (!Self().QuerySessionInformation(session, infoClass, &buffer, &bytes)) return FALSE;
    BOOL ok = buffer && bytes >= minBytes;
    if (ok) use(reinterpret_cast<const BYTE*>(buffer), bytes);
    Self().FreeMemory(buffer);
    if (!ok) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return ok;
  }

  template <typename T>
  BOOL Read(DWORD infoClass, T& value, DWORD session) {
    return ReadRecord(infoClass, sizeof(T), session, [&value](const BYTE* block, DWORD) { memcpy(&value, block, sizeof(T)); });
  }

  BOOL ReadText(DWORD infoClass, CString& value, DWORD session) {
    return ReadRecord(infoClass, 0, session, [&value](const BYTE* block, DWORD bytes) {
      value = TextOf(reinterpret_cast<const WCHAR*>(block), bytes);
    });
  }

  static DWORD WordAt(const BYTE* record, size_t index) {
    DWORD value;
    memcpy(&value, record + 4 * index, sizeof(value));
    return value;
  }

  // UTF-16 text of a block of the given size, up to its first NUL.
  static CString TextOf(const WCHAR* text, DWORD bytes) {
    std::u16string_view units(text, bytes / sizeof(WCHAR));
    return Utf16ToText(units.substr(0, units.find(u'\0')));
  }

  void LogError(const char* text) {
    CLogger* log = Self().Logger();
    if (log && log->GetLevel() >= PRIORITY_ERROR) log->Error(CString(text));
  }

 private:
  Api& Self() { return static_cast<Api&>(*this); }

  BOOL ReadIPv4(BYTE* octets, DWORD session) {
    DWORD family = WTS_AF_UNSPEC;
    if (!ReadRecord(WTSClientAddress, WTS_CLIENT_ADDRESS_IPV4_OFFSET + 4, session, [&](const BYTE* block, DWORD) {
          family = WordAt(block, 0);
          memcpy(octets, block + WTS_CLIENT_ADDRESS_IPV4_OFFSET, 4);
        }))
      return FALSE;
    if (family == WTS_AF_INET) return TRUE;
    CLogger* log = Self().Logger();
    if (log && log->GetLevel() >= PRIORITY_ERROR)
      log->Error("%s::GetClientAddress the client address is not IPv4 (address family %u)", Api::kClassName,
                 static_cast<unsigned>(family));
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
};
