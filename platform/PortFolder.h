// The folder of a port's file (a Local Port, the Trovanel Monitor's job folders), held as a descriptor:
// each folder from / down is opened without following a link, so a link anywhere on the way (or a folder
// swapped for one later) is refused, and whatever is done in the folder afterwards happens relative to
// the folder that was checked.
//
// Whose rights a job is written with: a folder that no other account than root (or the caller) may
// change is written with the caller's own; a folder one other account may change, because it or a
// folder above it is that account's own (a printer into an account's home), is written as that account
// (FileSystemUser), so a link or a file it puts there reaches nothing it could not write itself. Refused:
// a folder that several accounts may change (writable by its group or by all, sticky folders above it
// excepted, as no one else can replace what they hold), two accounts on the way, and an account's folder
// for a caller that is not root (it cannot take that account's rights).
#pragma once

#include <sys/types.h>

#include "platform/String.h"
#include "platform/Win32Types.h"

class PortFolder {
 public:
  PortFolder() = default;
  ~PortFolder();
  PortFolder(const PortFolder&) = delete;
  PortFolder& operator=(const PortFolder&) = delete;

  // Opens the folder of an absolute file path and checks it; a Win32 code: ERROR_INVALID_NAME for a path
  // that is not absolute or has no file name, a "." or ".." in it; ERROR_ACCESS_DENIED for a link on the
  // way or a refused folder; ERROR_FILE_NOT_FOUND when a folder is missing, unless createMode is given:
  // missing folders are then made with it (and checked as any other). name receives the file's name.
  DWORD Open(const CString& path, CString& name, mode_t createMode = 0);

  int Descriptor() const { return m_fd; }
  // Whether the files are written as another account, and which.
  bool Foreign() const { return m_foreign; }
  uid_t Writer() const { return m_writer; }
  gid_t WriterGroup() const { return m_group; }

 private:
  DWORD Enter(const char* name, bool last, mode_t createMode);
  DWORD Check(bool last);

  int m_fd = -1;
  bool m_foreign = false;
  uid_t m_writer = 0;
  gid_t m_group = 0;
};
