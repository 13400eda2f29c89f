// A client-side DDEML over Unix-domain sockets. No Linux program speaks Windows DDE, so a reader
// that wants to be driven this way serves a socket named after its DDE service, in a 0700 folder of
// the user's own that the reader makes:
//   $XDG_RUNTIME_DIR/trovanel/dde/<service, letters A to Z in lower case>
//   (without a runtime folder: $XDG_CACHE_HOME, else $HOME/.cache, then /trovanel/dde/<service>)
// The client sends nothing to a socket served by another account (SO_PEERCRED): the conversation
// fails with DMLERR_NO_CONV_ESTABLISHED.
// Every message, in both directions, is a 32-bit little-endian length N and N bytes: a type byte
// and its body.
//   client 'C' <topic text>                  open a conversation on the topic
//   server 'A' accepted | 'N' topic refused
//   client 'X' <16-bit LE format> <data>     an execute transaction (CF_TEXT data ends with its NUL)
//   server 'A' processed | 'B' busy | 'N' not processed
// A conversation ends when the client closes its socket. A reader that closes its end, or a
// conversation already ended, makes a transaction fail with DMLERR_NO_CONV_ESTABLISHED; a reader
// that does not answer within the transaction's time-out, with DMLERR_EXECACKTIMEOUT. Every
// connect and transaction leaves its own outcome as the instance's last error.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

typedef struct HCONV__* HCONV;
typedef struct HSZ__* HSZ;
typedef struct HDDEDATA__* HDDEDATA;
typedef HDDEDATA (*PFNCALLBACK)(UINT type, UINT format, HCONV conversation, HSZ topic, HSZ item, HDDEDATA data,
                                ULONG_PTR data1, ULONG_PTR data2);

#define APPCMD_CLIENTONLY 0x00000010u
#define XTYP_EXECUTE 0x4050u
#define CF_TEXT 1u
#define CP_WINANSI 1004

#define DMLERR_NO_ERROR 0u
#define DMLERR_ADVACKTIMEOUT 0x4000u
#define DMLERR_BUSY 0x4001u
#define DMLERR_DATAACKTIMEOUT 0x4002u
#define DMLERR_DLL_NOT_INITIALIZED 0x4003u
#define DMLERR_DLL_USAGE 0x4004u
#define DMLERR_EXECACKTIMEOUT 0x4005u
#define DMLERR_INVALIDPARAMETER 0x4006u
#define DMLERR_LOW_MEMORY 0x4007u
#define DMLERR_MEMORY_ERROR 0x4008u
#define DMLERR_NOTPROCESSED 0x4009u
#define DMLERR_NO_CONV_ESTABLISHED 0x400Au
#define DMLERR_POKEACKTIMEOUT 0x400Bu
#define DMLERR_POSTMSG_FAILED 0x400Cu
#define DMLERR_REENTRANCY 0x400Du
#define DMLERR_SERVER_DIED 0x400Eu
#define DMLERR_SYS_ERROR 0x400Fu
#define DMLERR_UNADVACKTIMEOUT 0x4010u
#define DMLERR_UNFOUND_QUEUE_ID 0x4011u

// Linux form: the socket a reader of the service serves.
CString DdeSocketPath(LPCSTR service);

// Only client instances (APPCMD_CLIENTONLY) exist here; the callback is kept but never called, as a
// client-only instance receives no server transactions.
UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD commands, DWORD reserved);
BOOL DdeUninitialize(DWORD instance);
UINT DdeGetLastError(DWORD instance);
HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int codePage);
BOOL DdeFreeStringHandle(DWORD instance, HSZ text);
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, void* context);
BOOL DdeDisconnect(HCONV conversation);
HDDEDATA DdeCreateDataHandle(DWORD instance, const BYTE* source, DWORD size, DWORD offset, HSZ item, UINT format,
                             UINT commands);
BOOL DdeFreeDataHandle(HDDEDATA data);
// Execute transactions only. With a length of 0xFFFFFFFF the data is a data handle, which the call
// takes over (and frees) whatever the outcome. TRUE (as a handle) when the reader processed it.
HDDEDATA DdeClientTransaction(const BYTE* data, DWORD length, HCONV conversation, HSZ item, UINT format, UINT type,
                              DWORD timeout, DWORD* result);
