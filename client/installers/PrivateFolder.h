// A new folder of the installer's own (0700, made with mkdtemp in the user's private temporary folder)
// for the files it unpacks and the scripts it runs: no other account can plant or swap a file there,
// as it could under a fixed name in a shared temporary folder.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CPrivateFolder {
 public:
  // Empty Path() with the last error set when it cannot be made.
  explicit CPrivateFolder(const char* prefix);
  // Removes the folder with its files unless kept.
  ~CPrivateFolder();
  CPrivateFolder(const CPrivateFolder&) = delete;
  CPrivateFolder& operator=(const CPrivateFolder&) = delete;

  const CString& Path() const { return m_path; }
  CString File(const char* name) const;
  // The folder outlives the program (a script in it still runs).
  void Keep() { m_keep = true; }

 private:
  CString m_path;
  bool m_keep = false;
};
