// Buffers handed to the client's asynchronous channel write: each stays untouched from the write until
// the client reports WRITE_COMPLETE or WRITE_CANCELLED for it (the slot's address is the write's user
// data). A fixed set of slots, so nothing is allocated per message; when every slot is still being
// written, Take gives none and the caller drops that data with a log line. Take and Release may be
// called from different threads.
#pragma once

#include <atomic>

#include "platform/Win32Types.h"

class CChannelWriteSlots {
 public:
  static constexpr int kSlots = 8;
  static constexpr UINT kSlotSize = 4096;

  // A free slot, marked busy; null when all are busy.
  BYTE* Take();
  // The user data of a completed or cancelled write; FALSE when it is none of ours.
  BOOL Release(LPVOID userData);
  int BusyCount() const;

 private:
  BYTE m_buffers[kSlots][kSlotSize] = {};
  std::atomic<bool> m_busy[kSlots] = {};
};
