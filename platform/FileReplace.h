// Whole-file writes that never leave a half-written file: the bytes go to a new file beside the
// target, which is then renamed over it. A reader sees the old file or the new one, and a file or
// link planted at the target is replaced, never written through.
#pragma once

#include <string>
#include <string_view>

#include "platform/Win32Types.h"

// Keep the permissions of the file being replaced (a new file: 0666 less the umask).
#define FILE_REPLACE_KEEP_MODE (-1)

// Writes the bytes as the file's whole content with the mode (FILE_REPLACE_KEEP_MODE, or permission
// bits such as 0600 that the new file has before its first byte). FALSE with the last error set when
// the file cannot be written; the target is then unchanged.
BOOL WriteFileReplacing(const char* path, std::string_view bytes, int mode);
// The same for the file of that name in the folder of the descriptor (or AT_FDCWD): the new file is
// made and renamed relative to it, never through a link at its name.
BOOL WriteFileReplacingAt(int folder, const char* name, std::string_view bytes, int mode);
// The same with 0666 less the umask and no wait for the disk, the new file made at a name of this
// process's own, "<name>.new.<pid>.<count>", so that two processes may write one file at once (the later
// rename wins). A writer that ends between its new file and the rename leaves it there: each write of the
// file removes those of processes that have ended, and a process that meets one of its own pid (of a run
// that had its pid before, or before it executed another program) removes it.
BOOL WriteProcessFileReplacingAt(int folder, const char* name, std::string_view bytes);

// Reads a whole regular file of at most maxBytes bytes. FALSE with the last error set when it cannot be
// read, or ERROR_FILE_TOO_LARGE when it is larger.
BOOL ReadFileBounded(const char* path, size_t maxBytes, std::string& bytes);
