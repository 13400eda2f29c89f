// CSigPipeBlock: for its scope, a write to a peer that has gone cannot kill the process. OpenSSL
// writes to the socket itself, without MSG_NOSIGNAL, so every TLS call that may write runs inside one:
// SIGPIPE is blocked for the calling thread, and one that the scope's writes raised is taken away
// before the former mask comes back. The call then fails with EPIPE like any other send.
#pragma once

#include <signal.h>

class CSigPipeBlock {
 public:
  CSigPipeBlock();
  ~CSigPipeBlock();
  CSigPipeBlock(const CSigPipeBlock&) = delete;
  CSigPipeBlock& operator=(const CSigPipeBlock&) = delete;

 private:
  sigset_t m_former;
  bool m_wasPending = false;
  bool m_wasBlocked = false;
};
