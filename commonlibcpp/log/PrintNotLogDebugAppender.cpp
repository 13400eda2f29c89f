/*
 * Writes one fixed marker line and never reads its arguments.
 */
#include "commonlibcpp/log/PrintNotLogDebugAppender.h"

#include <cstdio>

void PrintNotLogDebugAppender(const char*, ...) {
  std::fputs("+++++++++++++ NotLogDebugAppender +++++++++++++\n", stdout);
}
