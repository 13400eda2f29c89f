// An appender that keeps every text it is given, for checking what loggers and layouts produce. Threads
// of the test's (a server session, a worker) write while the test reads, so the texts are kept under a
// lock of their own: the base's lock serialises the events it formats, not the test's reads.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "commonlibcpp/log/AppenderSkeleton.h"
#include "platform/tests/WaitUntil.h"

class CCaptureAppender : public CAppenderSkeleton {
 public:
  CCaptureAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold) {
    CString ignored;
    Start(ignored);
  }
  void Write(const CString& text, const CLoggingEvent*) override {
    std::lock_guard<std::mutex> hold(m_textsLock);
    m_texts.push_back(text);
  }
  BOOL DoAppend(const CLoggingEvent& event) override { return OutputEvent(event); }

  // A copy of the texts written so far, in their order.
  std::vector<CString> Texts() const {
    std::lock_guard<std::mutex> hold(m_textsLock);
    return m_texts;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_textsLock);
    m_texts.clear();
  }
  // Whether a text written so far contains the part.
  bool Contains(const std::string& part) const {
    std::lock_guard<std::mutex> hold(m_textsLock);
    for (const CString& text : m_texts) {
      if (text.str().find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Waits for a text that contains the part, which another thread writes: whether it came within the bound.
  bool WaitFor(const std::string& part, std::chrono::milliseconds bound = kHangBound) const {
    return WaitUntil([&] { return Contains(part); }, bound);
  }

 private:
  mutable std::mutex m_textsLock;
  std::vector<CString> m_texts;
};
