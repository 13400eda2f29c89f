// The client side of a stand-in session channel for the host client's tests: a thread that reads the
// host's frames from the channel's peer socket, hands each whole one to a client engine of its own and
// sends the reply back as the real road does, in pieces of at most 1,600 bytes. A test may have a
// command answered by a NACK of its own, or slip a stale frame of another command in before a reply.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/agent/ClientEngine.h"

class ChannelPeer {
 public:
  ChannelPeer(int fd, CClientEngine& engine) : m_fd(fd), m_engine(engine), m_thread([this] { Run(); }) {}
  ~ChannelPeer() {
    m_stop = true;
    m_thread.join();
    close(m_fd);
  }

  void NackCommand(WORD command) { m_nack = command; }
  void StaleFrameBefore(WORD command) { m_staleBefore = command; }
  std::vector<WORD> Commands() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_commands;
  }

 private:
  void Run() {
    std::string pending;
    char buffer[4096];
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return;
      pending.append(buffer, static_cast<size_t>(n));
      while (pending.size() >= 8) {
        size_t size = static_cast<BYTE>(pending[6]) << 8 | static_cast<BYTE>(pending[7]);
        if (pending.size() < 8 + size) break;
        Handle(pending.substr(0, 8 + size));
        pending.erase(0, 8 + size);
      }
    }
  }

  void Handle(const std::string& frame) {
    WORD command = static_cast<WORD>(static_cast<BYTE>(frame[4]) << 8 | static_cast<BYTE>(frame[5]));
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_commands.push_back(command);
    }
    if (command == m_staleBefore) Send(std::string("\x03\x00\x00\x01\x00\x63\x00\x02ok", 10));
    if (command == m_nack) {
      Send(std::string("\x03\x00\x00\x00", 4) + frame.substr(4, 2) + std::string("\x00\x05", 2) + "nope" + '\0');
      return;
    }
    m_engine.ParseReceivedDatas(reinterpret_cast<const BYTE*>(frame.data()), static_cast<WORD>(frame.size()));
    const BYTE* reply = nullptr;
    WORD length = 0;
    if (m_engine.GetDatasToSend(&reply, &length)) Send(std::string(reinterpret_cast<const char*>(reply), length));
  }

  void Send(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 1600) {
      std::string piece = bytes.substr(at, 1600);
      send(m_fd, piece.data(), piece.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int m_fd;
  CClientEngine& m_engine;
  std::atomic<bool> m_stop{false};
  std::atomic<WORD> m_nack{0xFFFF};
  std::atomic<WORD> m_staleBefore{0xFFFF};
  std::mutex m_lock;
  std::vector<WORD> m_commands;
  std::thread m_thread;  // last: starts once the members above exist
};
