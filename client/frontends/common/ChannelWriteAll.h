// Writes a whole message to a device channel that may take fewer bytes than offered: the rest
// follows, with a short pause after each write that took nothing (at most 1,000 of them).
#pragma once

#include "platform/Win32Types.h"
#include "platform/WinError.h"
#include "platform/SystemTime.h"

template <class Channel>
ULONG ChannelWriteAll(Channel& channel, const BYTE* data, ULONG length) {
  ULONG done = 0;
  for (int idle = 0; done < length && idle < 1000;) {
    ULONG written = 0;
    BOOL ok = channel.Write(reinterpret_cast<const char*>(data + done), length - done, &written);
    if (!ok && written == 0 && GetLastError() != ERROR_SUCCESS) break;
    done += written;
    if (written == 0) {
      ++idle;
      Sleep(1);
    }
  }
  return done;
}
