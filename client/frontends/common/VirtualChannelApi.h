// The static virtual-channel interface of a Remote Desktop client, as a channel add-in sees it: the
// records and procedure types the client hands to the add-in's VirtualChannelEntry and the codes of its
// events. Declared here from the published interface (the client's own headers drag in a Win32 layer
// of their own that clashes with platform/). Native layout: on Linux the calling convention is the
// default one and handles are pointer-sized where the interface says LPVOID.
#pragma once

#include <cstdint>

#include "platform/Win32Types.h"

typedef uint32_t UINT32;

#define CHANNEL_NAME_LEN 7
#define VIRTUAL_CHANNEL_VERSION_WIN2000 1

#define CHANNEL_RC_OK 0

#define CHANNEL_OPTION_INITIALIZED 0x80000000u
#define CHANNEL_OPTION_ENCRYPT_RDP 0x40000000u

// Chunk flags of a received message: the first, the last, or both for a message in one chunk.
#define CHANNEL_FLAG_MIDDLE 0
#define CHANNEL_FLAG_FIRST 0x01u
#define CHANNEL_FLAG_LAST 0x02u
#define CHANNEL_FLAG_ONLY (CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST)

// Init events.
#define CHANNEL_EVENT_INITIALIZED 0
#define CHANNEL_EVENT_CONNECTED 1
#define CHANNEL_EVENT_V1_CONNECTED 2
#define CHANNEL_EVENT_DISCONNECTED 3
#define CHANNEL_EVENT_TERMINATED 4
// Open events.
#define CHANNEL_EVENT_DATA_RECEIVED 10
#define CHANNEL_EVENT_WRITE_COMPLETE 11
#define CHANNEL_EVENT_WRITE_CANCELLED 12

struct CHANNEL_DEF {
  char name[CHANNEL_NAME_LEN + 1];
  ULONG options;
};

typedef void (*PCHANNEL_INIT_EVENT_FN)(LPVOID initHandle, UINT event, LPVOID data, UINT dataLength);
typedef void (*PCHANNEL_OPEN_EVENT_FN)(DWORD openHandle, UINT event, LPVOID data, UINT32 dataLength,
                                       UINT32 totalLength, UINT32 dataFlags);
typedef UINT (*PVIRTUALCHANNELINIT)(LPVOID* initHandle, CHANNEL_DEF* channels, INT channelCount,
                                    ULONG versionRequested, PCHANNEL_INIT_EVENT_FN initEventProc);
typedef UINT (*PVIRTUALCHANNELOPEN)(LPVOID initHandle, LPDWORD openHandle, char* channelName,
                                    PCHANNEL_OPEN_EVENT_FN openEventProc);
typedef UINT (*PVIRTUALCHANNELCLOSE)(DWORD openHandle);
typedef UINT (*PVIRTUALCHANNELWRITE)(DWORD openHandle, LPVOID data, ULONG dataLength, LPVOID userData);

// The client may pass a longer block (cbSize says how long) whose first members are these.
struct CHANNEL_ENTRY_POINTS {
  DWORD cbSize;
  DWORD protocolVersion;
  PVIRTUALCHANNELINIT pVirtualChannelInit;
  PVIRTUALCHANNELOPEN pVirtualChannelOpen;
  PVIRTUALCHANNELCLOSE pVirtualChannelClose;
  PVIRTUALCHANNELWRITE pVirtualChannelWrite;
};
typedef CHANNEL_ENTRY_POINTS* PCHANNEL_ENTRY_POINTS;

typedef BOOL (*PVIRTUALCHANNELENTRY)(PCHANNEL_ENTRY_POINTS entryPoints);

// The extended entry, which FreeRDP 2 looks for first (VirtualChannelEntryEx with the init handle the
// client made): its procedures take that handle, and its callbacks get back the user parameter the
// add-in gave at the init. The init's client context is the client's own record; an add-in may pass none.
typedef void (*PCHANNEL_INIT_EVENT_EX_FN)(LPVOID userParam, LPVOID initHandle, UINT event, LPVOID data,
                                          UINT dataLength);
typedef void (*PCHANNEL_OPEN_EVENT_EX_FN)(LPVOID userParam, DWORD openHandle, UINT event, LPVOID data,
                                          UINT32 dataLength, UINT32 totalLength, UINT32 dataFlags);
typedef UINT (*PVIRTUALCHANNELINITEX)(LPVOID userParam, LPVOID clientContext, LPVOID initHandle,
                                      CHANNEL_DEF* channels, INT channelCount, ULONG versionRequested,
                                      PCHANNEL_INIT_EVENT_EX_FN initEventProc);
typedef UINT (*PVIRTUALCHANNELOPENEX)(LPVOID initHandle, LPDWORD openHandle, char* channelName,
                                      PCHANNEL_OPEN_EVENT_EX_FN openEventProc);
typedef UINT (*PVIRTUALCHANNELCLOSEEX)(LPVOID initHandle, DWORD openHandle);
typedef UINT (*PVIRTUALCHANNELWRITEEX)(LPVOID initHandle, DWORD openHandle, LPVOID data, ULONG dataLength,
                                       LPVOID userData);

// As the classic block, a longer one may be passed whose first members are these.
struct CHANNEL_ENTRY_POINTS_EX {
  DWORD cbSize;
  DWORD protocolVersion;
  PVIRTUALCHANNELINITEX pVirtualChannelInitEx;
  PVIRTUALCHANNELOPENEX pVirtualChannelOpenEx;
  PVIRTUALCHANNELCLOSEEX pVirtualChannelCloseEx;
  PVIRTUALCHANNELWRITEEX pVirtualChannelWriteEx;
};
typedef CHANNEL_ENTRY_POINTS_EX* PCHANNEL_ENTRY_POINTS_EX;

typedef BOOL (*PVIRTUALCHANNELENTRYEX)(PCHANNEL_ENTRY_POINTS_EX entryPoints, LPVOID initHandle);
