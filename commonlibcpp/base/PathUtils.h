// Building and splitting paths, testing, creating and removing files and folders, locating the
// running module. Local paths use '/'. Functions with an optional error text fill it only on failure,
// ending with the system error text (GetLastErrorText).
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// The folder, a '/' unless the folder is empty or ends with one, the file name, then '.' and the
// extension when it is not empty. An empty name without an extension gives the folder unchanged.
CString CombinePath(const char* folder, const char* fileName, const char* extension = nullptr);

// part 0: the folder (the text before the last '/'; "/" for a file in the root; "" without '/'),
// 1 the file name, 2 the extension (after the last '.' of the name), 3 the name without extension
// (a name without folder that begins with its only '.' stays whole); "" for any other part.
CString GetPathPart(const char* path, int part);

// "folder/name.suffix.ext", or "folder/name.suffix" without an extension.
CString InsertNameSuffix(const char* path, const char* suffix);

// The module's file (the program for NULL) and its folder.
CString GetModulePath(HMODULE module = nullptr);
CString GetModuleDirectory(HMODULE module = nullptr);
// The program's file name without folder and without its last extension.
CString GetProgramName();
// Last-write time of the module's file in local time: "%04d/%02d/%02d", with the time
// "%04d/%02d/%02d %02d:%02d:%02d"; "!FindFirstFile" or "!GetModuleFileName <error>" on failure.
CString GetModuleFileDate(HMODULE module, BOOL withTime);

// $TMPDIR (or /tmp) with a trailing '/'.
CString GetTempDirectory();
// The temporary folder, the first three characters of the prefix and "1.TMP"; nothing is created.
CString GetTempFilePath(const char* prefix);
CString GetCurrentDir();

// TRUE when the path exists and is not a folder.
BOOL FileExists(const char* path);
// TRUE when the path is a folder; a path with a trailing '/' (other than "/") counts as missing.
BOOL DirectoryExists(const char* path);
// The low 32 bits of the size; FALSE and 0 when the path does not exist.
BOOL GetFileSizeByName(const char* path, DWORD& size);
// The last-write time in local time; FALSE and a zeroed structure when the path does not exist.
BOOL GetFileLastWriteTime(const char* path, SYSTEMTIME& time);

// Copies the source into the destination (created or emptied) in blocks of 8192 bytes. FALSE when
// either cannot be opened, or when both name the same file (which would be emptied); read and write
// failures raise CFileException.
BOOL CopyFileContent(const char* destination, const char* source);

// Creates the folder and its missing parents in order; TRUE at once when it exists. The folders
// created before a failure stay.
BOOL CreateDirectoryTree(const char* folder, CString* error = nullptr);
// An open plain file that this account owns: a file the program made itself, never one another account
// planted under its name.
BOOL IsOwnRegularFile(int descriptor);
// CreateDirectoryTree, then the folder itself (when it is this account's) loses every right of its group
// and of others: no other account lists or enters it.
BOOL CreatePrivateFolder(const char* folder, CString* error = nullptr);
// Deletes every entry of the folder that is not a folder (a symbolic link is deleted, not its target).
BOOL EmptyDirectory(const char* folder, CString* error = nullptr);
// Removes the folder with everything in it, depth first; the first failure stops the work. Symbolic
// links inside are deleted, never followed, and a folder that is itself a symbolic link is refused, as
// are an empty path and any path naming the root folder (ERROR_INVALID_PARAMETER).
BOOL RemoveDirectoryTree(const char* folder, CString* error = nullptr);
// Sets the last-write time of an existing file to the given UTC time, or its access and write times
// to now.
BOOL TouchFile(const char* path, CString* error = nullptr, const SYSTEMTIME* time = nullptr);
