// The listeners of a run that did not open at its start, tried again every few seconds until they open
// (another program may hold a port for a while): each entry opens its listener and starts serving it.
#pragma once

#include <functional>
#include <vector>

#include "platform/Win32Types.h"

class CMissingListeners {
 public:
  // open: TRUE once its listener opened and serves.
  void Add(std::function<BOOL()> open);
  // Called from the main loop: tries them when their time has come; TRUE when one opened.
  BOOL Retry();

 private:
  static constexpr ULONGLONG kRetryPeriod = 3000;
  std::vector<std::function<BOOL()>> m_open;
  ULONGLONG m_due = 0;
};
