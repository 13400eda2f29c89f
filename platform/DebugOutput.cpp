/*
 * Looks up the target on each call and writes under one mutex, so texts from several threads are
 * not mixed; a file is reopened each time.
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

void OutputDebugString(const char* text) {
  static std::mutex mutex;
  const char* target = std::getenv("TROVANEL_DEBUG_OUTPUT");
  if (!target || !*target || !text) return;
  std::lock_guard<std::mutex> lock(mutex);
  if (std::strcmp(target, "-") == 0) {
    std::fputs(text, stderr);
    return;
  }
  if (FILE* file = std::fopen(target, "a")) {
    std::fputs(text, file);
    std::fclose(file);
  }
}
