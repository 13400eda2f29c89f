// Helpers of the proxy, TLS and asynchronous socket tests: the socket loggers captured, dumps read
// back into bytes, a scripted peer on a loopback port and outside programs run as servers.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "platform/tests/WaitUntil.h"

// Captures the socket, proxy and SockSSL loggers at Debug from now on, without earlier lines.
void StartLogCapture();
// TRUE when a captured line contains the text.
bool Logged(const char* text);
// Every captured line, joined with line feeds.
std::string CapturedText();
// The bytes of the last dump with that title, read back from its hexadecimal columns.
std::string DumpedBytes(const char* title);

// A port of 127.0.0.1 that was free a moment ago.
USHORT FreePort();
// TRUE once something accepts connections on the port of 127.0.0.1, within the hang bound.
bool WaitForPort(USHORT port);

// A listener on 127.0.0.1 whose script runs on a thread for one accepted connection.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(int connection)> script);
  ~ScriptedPeer();
  USHORT Port() const { return m_port; }

 private:
  int m_listener = -1;
  USHORT m_port = 0;
  std::thread m_thread;
};

// Reads up to and with the blank line of an HTTP request ("" when the peer closes first).
std::string ReadHttpRequest(int connection);
void WriteAll(int connection, const std::string& bytes);

// An outside program started with an argument vector (no shell), stopped with SIGTERM at the end.
class ChildProcess {
 public:
  // With captureOutput, its standard output and error are read through ReadLine; else discarded.
  ChildProcess(const std::vector<std::string>& argv, bool captureOutput);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // The next line of its output without the line end; "" at the end or after the time.
  std::string ReadLine(int milliseconds = kHangMilliseconds);
  // The output (binary too) from what is left of it read so far up to the text, or to the end or the hang
  // bound when the text never comes.
  std::string ReadUntil(const std::string& text);
  bool Running() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  int m_input = -1;
  std::string m_pending;
};

// Runs a program to its end: its exit status, its standard output and error in output.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);
