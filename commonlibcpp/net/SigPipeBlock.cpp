#include "commonlibcpp/net/SigPipeBlock.h"

#include <pthread.h>

#include <ctime>

namespace {

sigset_t PipeSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool Pending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

CSigPipeBlock::CSigPipeBlock() {
  m_wasPending = Pending();
  sigset_t pipe = PipeSet();
  pthread_sigmask(SIG_BLOCK, &pipe, &m_former);
  m_wasBlocked = sigismember(&m_former, SIGPIPE) == 1;
}

CSigPipeBlock::~CSigPipeBlock() {
  // A SIGPIPE that was there before, or that the caller blocks itself, is the caller's.
  if (!m_wasPending && !m_wasBlocked && Pending()) {
    sigset_t pipe = PipeSet();
    timespec none{0, 0};
    sigtimedwait(&pipe, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &m_former, nullptr);
}
