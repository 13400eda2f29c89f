// The installation's step for the archive database password, which has no built-in value: a random
// password stored in the "{CRYPTED_VALUE}" form under the installation's key.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// When no machine value of TrovanelArcDBPwdCrypted is stored (or it is empty), stores a new random
// password of 32 characters; a stored one is kept. TRUE when a value is stored afterwards, else
// FALSE with the error text (no random bytes, no installation key, no write).
BOOL CreateArchiveDBPassword(CString& error);
