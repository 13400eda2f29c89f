// The independent peer of the integration tests: sockz_peer.py, a Python program that plays the print
// service on a free loopback port and logs the frames it receives.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

// Compressible but not trivial bytes: text-like runs with noise.
std::string RandomishBytes(size_t size);
void WriteFile(const std::string& path, const std::string& bytes);

class PythonPeer {
 public:
  PythonPeer() = default;
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;
  ~PythonPeer();

  // Starts the peer with its work folder; the port it listens on is read from its first line.
  void Start(const std::string& workFolder);
  const CString& Port() const { return m_port; }
  // Lines "command compressed inflated payload" of the frames the peer received with that command.
  std::vector<std::vector<unsigned>> Frames(int command) const;

 private:
  std::string m_work;
  pid_t m_pid = -1;
  CString m_port;
};

// A fixture whose endpoint (a CSockZ or a class derived from it) is connected to a Python peer of its own.
template <class Endpoint>
class PythonPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_peer.Start(m_root.Path());
    ASSERT_TRUE(m_sock.Connect("127.0.0.1", m_peer.Port())) << m_sock.GetLastError().GetString();
    m_sock.SetTimeout(static_cast<DWORD>(std::chrono::seconds(kHangBound).count()));
  }
  void TearDown() override { m_sock.Close(); }
  std::string Path(const char* name) const { return m_root / name; }
  std::vector<std::vector<unsigned>> Frames(int command) const { return m_peer.Frames(command); }

  TempRoot m_root;
  PythonPeer m_peer;
  Endpoint m_sock;
};
