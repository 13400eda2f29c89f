// What Linux knows of the calling process's own remote session, in the shapes of the session query:
// the answer of the session wrappers when the loaded library has no query entry (xrdp's channel
// library exports the channel calls only). The facts come from the session's environment and logind:
//   WTSSessionId          logind's session of this process, when its identifier is a number
//   WTSUserName           the account of the effective user
//   WTSClientName         logind's remote host of the session (as the display manager gave it)
//   WTSClientAddress      the same, when it is an IPv4 or IPv6 address (Windows family numbers)
//   WTSClientProtocolType 2 (RDP) when XRDP_SESSION is set in the environment, else 0 (console)
// Every other class, and any session but WTS_CURRENT_SESSION or the own one, is not available
// (FALSE, ERROR_NOT_SUPPORTED). Buffers are the caller's until FreeOwnSessionInformation.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

BOOL QueryOwnSessionInformation(DWORD session, DWORD infoClass, WCHAR** buffer, DWORD* bytes);
// TRUE when the block came from QueryOwnSessionInformation (and is freed now); FALSE for any other.
BOOL FreeOwnSessionInformation(void* memory);

// The client-address record (family and address bytes, WTS_CLIENT_ADDRESS_SIZE bytes) of an IPv4 or
// IPv6 address text; FALSE for anything else.
BOOL BuildClientAddressRecord(const char* addressText, BYTE* record);
