// The marker line printed where a debug appender is built out: a log call's signature whose
// arguments are ignored. Nothing of the system calls it.
#pragma once

// Prints "+++++++++++++ NotLogDebugAppender +++++++++++++\n" to standard output.
void PrintNotLogDebugAppender(const char* format, ...);
