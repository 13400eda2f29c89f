// One virtual channel opened through a remote-session library: the part that the Remote Desktop,
// Citrix and VMware channel classes share. Every member first tests that the library is loaded.
// The libraries report their failures through errno (they cannot reach this program's last error),
// so after a failed call the thread's last Win32 error is the mapped errno.
#pragma once

#include "commonlibcpp/base/SessionLibrary.h"
#include "platform/Win32Types.h"

// The rows of the library's entry-point table that hold the channel calls.
struct SessionChannelEntries {
  size_t open, close, read, write, purgeInput, purgeOutput, query;
};

class CSessionChannel {
 public:
  CSessionChannel(CSessionLibrary& library, const SessionChannelEntries& entries);
  // Closes a channel still open.
  ~CSessionChannel();
  CSessionChannel(const CSessionChannel&) = delete;
  CSessionChannel& operator=(const CSessionChannel&) = delete;

  // The handle is set to 0 afterwards; the library's result (FALSE, ERROR_INVALID_HANDLE, when the
  // channel is not open).
  BOOL Close();
  BOOL Read(ULONG timeout, char* buffer, ULONG size, ULONG* bytesRead);
  BOOL Write(const char* buffer, ULONG length, ULONG* bytesWritten);
  BOOL PurgeInput();
  BOOL PurgeOutput();
  BOOL Query(DWORD infoClass, void** buffer, DWORD* bytes);
  HANDLE GetHandle() const { return m_handle; }

 protected:
  // The name goes to the library as ANSI text in a 128-byte buffer: a name of 128 bytes or more is
  // refused (ERROR_INVALID_PARAMETER) without calling it; so is an open on an open channel.
  BOOL OpenOn(HANDLE server, DWORD session, const char* name);

 private:
  BOOL Usable(size_t entry);
  static BOOL Outcome(BOOL ok);

  CSessionLibrary& m_library;
  SessionChannelEntries m_entries;
  HANDLE m_handle = nullptr;
};
