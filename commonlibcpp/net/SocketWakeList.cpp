/*
 * Holds one duplicate descriptor per served socket and shuts them all down on a stop. Add makes
 * the duplicate and returns an Entry; releasing that Entry takes it out of the set and closes it.
 * An Entry keeps a plain pointer to its list, so the list must outlive it.
 */
#include "commonlibcpp/net/SocketWakeList.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

CSocketWakeList::Entry::Entry(Entry&& other) noexcept
    : m_list(std::exchange(other.m_list, nullptr)), m_duplicate(std::exchange(other.m_duplicate, -1)) {}

CSocketWakeList::Entry& CSocketWakeList::Entry::operator=(Entry&& other) noexcept {
  if (this != &other) {
    Release();
    m_list = std::exchange(other.m_list, nullptr);
    m_duplicate = std::exchange(other.m_duplicate, -1);
  }
  return *this;
}

void CSocketWakeList::Entry::Release() {
  if (!m_list) return;
  std::exchange(m_list, nullptr)->Remove(std::exchange(m_duplicate, -1));
}

CSocketWakeList::Entry CSocketWakeList::Add(SOCKET socket) {
  Entry entry;
  int duplicate = fcntl(socket, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return entry;
  std::lock_guard<std::mutex> hold(m_lock);
  // Flag and set share the lock: a socket added around a Wake is either in its loop or shut down
  // here.
  if (m_woken) shutdown(duplicate, SHUT_RDWR);
  m_sockets.insert(duplicate);
  entry.m_list = this;
  entry.m_duplicate = duplicate;
  return entry;
}

void CSocketWakeList::Wake() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_woken = true;
  for (int duplicate : m_sockets) shutdown(duplicate, SHUT_RDWR);
}

size_t CSocketWakeList::GetCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_sockets.size();
}

void CSocketWakeList::Remove(int duplicate) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_sockets.erase(duplicate);
  }
  // Closed only after the erase, or Wake could shut down a reused number.
  close(duplicate);
}
