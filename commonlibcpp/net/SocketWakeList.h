// Sockets a stop shuts down, so that a thread blocked in a receive or a send on one of them wakes at once:
// on Linux, closing a descriptor wakes no thread waiting on it, a shutdown does.
//
// Each entry holds a duplicate of its socket's descriptor, so the shutdown never reaches a descriptor
// number that its owner closed and the process gave to something else meanwhile. The duplicate keeps the
// connection open: an owner releases its entry before it closes the socket, or the peer sees the close
// only at the release. One list is shared by the threads that serve connections; every call takes its lock.
#pragma once

#include <mutex>
#include <set>

#include "platform/WinSock.h"

class CSocketWakeList {
 public:
  // Leaves the list when released or destroyed.
  class Entry {
   public:
    Entry() = default;
    ~Entry() { Release(); }
    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&& other) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    void Release();

   private:
    friend class CSocketWakeList;
    CSocketWakeList* m_list = nullptr;
    int m_duplicate = -1;
  };

  CSocketWakeList() = default;
  CSocketWakeList(const CSocketWakeList&) = delete;
  CSocketWakeList& operator=(const CSocketWakeList&) = delete;

  // An entry for the socket; once Wake ran, the socket is shut down here at once. An empty entry when the
  // descriptor cannot be duplicated (the socket then ends with its owner's stop event only).
  Entry Add(SOCKET socket);
  // Shuts down both directions of every socket in the list, and of each one added afterwards.
  void Wake();
  // Entries in the list now.
  size_t GetCount() const;

 private:
  void Remove(int duplicate);

  mutable std::mutex m_lock;
  std::set<int> m_sockets;
  bool m_woken = false;
};
