// The Win32 shapes of the remote-session and virtual-channel calls: the session information classes,
// the client-address record, the connection states and the signatures of the entry points that the
// session wrappers resolve by name. Text of the "W" entry points is UTF-16 (WCHAR), NUL-terminated;
// records are read field by field at their Windows offsets, never through these structures.
#pragma once

#include "platform/Win32Types.h"

#define WTS_CURRENT_SERVER_HANDLE (static_cast<HANDLE>(nullptr))
#define WTS_CURRENT_SESSION 0xFFFFFFFFu

// Session information classes (WTS_INFO_CLASS).
#define WTSOEMId 3u
#define WTSSessionId 4u
#define WTSUserName 5u
#define WTSWinStationName 6u
#define WTSDomainName 7u
#define WTSConnectState 8u
#define WTSClientBuildNumber 9u
#define WTSClientName 10u
#define WTSClientDirectory 11u
#define WTSClientProductId 12u
#define WTSClientHardwareId 13u
#define WTSClientAddress 14u
#define WTSClientDisplay 15u
#define WTSClientProtocolType 16u

// Virtual-channel query class: the channel's pollable descriptor.
#define WTSVirtualFileHandle 1u

// The client-address record: a 32-bit address family, then 20 address bytes. For IPv4 the four
// octets sit at bytes 2 to 5 of the address (offset 6 of the record).
#define WTS_CLIENT_ADDRESS_SIZE 24u
#define WTS_CLIENT_ADDRESS_IPV4_OFFSET 6u
// Address families as the Windows records number them (not the Linux AF_* values).
#define WTS_AF_UNSPEC 0u
#define WTS_AF_INET 2u
#define WTS_AF_INET6 23u

// Client protocol types.
#define WTS_PROTOCOL_CONSOLE 0
#define WTS_PROTOCOL_ICA 1
#define WTS_PROTOCOL_RDP 2

extern "C" {
typedef void (*PFN_FreeMemory)(void* memory);
typedef BOOL (*PFN_CloseServer)(HANDLE server);
typedef BOOL (*PFN_TerminateProcess)(HANDLE server, DWORD processId, DWORD exitCode);
typedef BOOL (*PFN_SessionControl)(HANDLE server, DWORD session, BOOL wait);
typedef BOOL (*PFN_ShutdownSystem)(HANDLE server, DWORD flag);
typedef BOOL (*PFN_WaitSystemEvent)(HANDLE server, DWORD mask, DWORD* flags);
typedef HANDLE (*PFN_VirtualChannelOpen)(HANDLE server, DWORD session, LPSTR name);
typedef BOOL (*PFN_VirtualChannelClose)(HANDLE channel);
typedef BOOL (*PFN_VirtualChannelRead)(HANDLE channel, ULONG timeout, char* buffer, ULONG size, ULONG* read);
typedef BOOL (*PFN_VirtualChannelWrite)(HANDLE channel, const char* buffer, ULONG length, ULONG* written);
typedef BOOL (*PFN_VirtualChannelPurge)(HANDLE channel);
typedef BOOL (*PFN_VirtualChannelQuery)(HANDLE channel, DWORD infoClass, void** buffer, DWORD* bytes);
typedef BOOL (*PFN_EnumerateServers)(const WCHAR* domain, DWORD reserved, DWORD version, void** list,
                                     DWORD* count);
typedef HANDLE (*PFN_OpenServer)(const WCHAR* name);
typedef BOOL (*PFN_Enumerate)(HANDLE server, DWORD reserved, DWORD version, void** list, DWORD* count);
typedef BOOL (*PFN_QuerySessionInformation)(HANDLE server, DWORD session, DWORD infoClass, WCHAR** buffer,
                                            DWORD* bytes);
typedef BOOL (*PFN_QueryUserConfig)(const WCHAR* server, const WCHAR* user, DWORD configClass, WCHAR** buffer,
                                    DWORD* bytes);
typedef BOOL (*PFN_SetUserConfig)(const WCHAR* server, const WCHAR* user, DWORD configClass, const WCHAR* buffer,
                                  DWORD length);
typedef BOOL (*PFN_SendMessage)(HANDLE server, DWORD session, const WCHAR* title, DWORD titleLength,
                                const WCHAR* message, DWORD messageLength, DWORD style, DWORD timeout,
                                DWORD* response, BOOL wait);
typedef BOOL (*PFN_ShadowSession)(const WCHAR* server, DWORD a, DWORD b, DWORD c);
}

// The list records of the enumerations, as the libraries lay them out in memory.
typedef struct _WTS_SESSION_INFOW {
  DWORD SessionId;
  WCHAR* pWinStationName;
  DWORD State;
} WTS_SESSION_INFOW;

typedef struct _WTS_PROCESS_INFOW {
  DWORD SessionId;
  DWORD ProcessId;
  WCHAR* pProcessName;
  void* pUserSid;
} WTS_PROCESS_INFOW;
