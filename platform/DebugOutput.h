// Debugger output. Linux has no debugger channel, so the text goes where TROVANEL_DEBUG_OUTPUT
// says: a file path to append to, or "-" for standard error; unset, the text is dropped, as on
// a machine with no debugger attached.
#pragma once

void OutputDebugString(const char* text);
