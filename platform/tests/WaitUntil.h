// Waiting in a test for a state another thread or process brings about. The bound only catches a hang:
// how long a step takes depends on the machine and its load (CI may run on a busy 2-core machine), so a
// test waits for the state and never measures how soon it came.
#pragma once

#include <chrono>
#include <functional>

// The longest a test waits for a step before it calls it a hang.
constexpr std::chrono::minutes kHangBound{5};
// The same in milliseconds, for the time-out of a receive or a wait on an answer.
constexpr int kHangMilliseconds = static_cast<int>(std::chrono::milliseconds(kHangBound).count());

// Polls the state until it holds or the bound has passed: whether it held.
bool WaitUntil(const std::function<bool()>& state, std::chrono::milliseconds bound = kHangBound);
