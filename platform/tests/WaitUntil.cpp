/*
 * Checks a condition every 10 ms against a steady-clock deadline.
 */
#include "platform/tests/WaitUntil.h"

#include <thread>

bool WaitUntil(const std::function<bool()>& state, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!state()) {
    // A last look catches a state reached since the previous check.
    if (std::chrono::steady_clock::now() >= end) return state();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
