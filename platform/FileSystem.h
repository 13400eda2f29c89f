// The Win32 file-name calls over POSIX: attributes, moves, deletion and folder creation.
// Each sets the thread's last error on failure.
#pragma once

#include "platform/Win32Types.h"

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL (with READONLY when the caller cannot
// write it) for anything else; INVALID_FILE_ATTRIBUTES when the name does not exist.
DWORD GetFileAttributes(const char* path);

// Renames a file or folder; fails with ERROR_ALREADY_EXISTS when the new name exists, as on Windows.
BOOL MoveFile(const char* existingName, const char* newName);

// Deletes a file (never a folder).
BOOL DeleteFile(const char* path);

// Creates one folder; fails with ERROR_ALREADY_EXISTS when it exists.
BOOL CreateDirectory(const char* path, void* securityAttributes);

// Removes an empty folder (ERROR_DIR_NOT_EMPTY when it holds anything).
BOOL RemoveDirectory(const char* path);

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// Linux has no drive letters: "/" (the one root) is DRIVE_FIXED, a drive-letter root such as "C:\" and
// every other text DRIVE_NO_ROOT_DIR.
UINT GetDriveType(const char* rootPath);

// Creates a new empty file "<folder>/<first three characters of prefix><hex number>.TMP" (mode 0600)
// and writes its path (at most MAX_PATH bytes with the NUL) into the caller's buffer of MAX_PATH bytes.
// With unique 0 the number is chosen so that the file is new, and the result is that number; with
// another unique number no file is created and the result is that number. 0 on failure.
UINT GetTempFileName(const char* folder, const char* prefix, UINT unique, char* tempFileName);
