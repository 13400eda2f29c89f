/*
 * Runs the channel calls in three steps: Usable checks the entry point and clears errno, the
 * library function runs, and Outcome turns a FALSE result into a Win32 error. OpenOn stores the
 * handle that the other calls pass on, and Close clears it. The table rows come in through the
 * constructor, so the code is not tied to one library's table order.
 */
#include "commonlibcpp/base/SessionChannel.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/WinError.h"
#include "platform/WtsTypes.h"

namespace {
constexpr size_t kNameBufferSize = 128;
}  // namespace

CSessionChannel::CSessionChannel(CSessionLibrary& library, const SessionChannelEntries& entries)
    : m_library(library), m_entries(entries) {}

CSessionChannel::~CSessionChannel() {
  if (m_handle) Close();
}

// Must follow the library call directly, before anything else can change errno. An errno still 0
// means the library gave no reason, so ERROR_GEN_FAILURE is set.
BOOL CSessionChannel::Outcome(BOOL ok) {
  if (!ok) SetLastError(errno ? Win32ErrorFromErrno(errno) : ERROR_GEN_FAILURE);
  return ok;
}

BOOL CSessionChannel::Usable(size_t entry) {
  if (!m_library.IsLoaded() || !m_library.Entry<FARPROC>(entry)) return FALSE;
  // Cleared last, so that an old value, or one left by the lookup, is not taken for the library's
  // error.
  errno = 0;
  return TRUE;
}

BOOL CSessionChannel::OpenOn(HANDLE server, DWORD session, const char* name) {
  if (!m_library.IsLoaded()) return FALSE;
  std::string ansi = TextToAnsi(name ? name : "");
  // The buffer needs room for the closing NUL: 127 bytes fit, 128 do not.
  if (ansi.size() >= kNameBufferSize || m_handle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char buffer[kNameBufferSize] = {};
  memcpy(buffer, ansi.data(), ansi.size());
  if (!Usable(m_entries.open)) return FALSE;
  m_handle = m_library.Entry<PFN_VirtualChannelOpen>(m_entries.open)(server, session, buffer);
  return Outcome(m_handle != nullptr);
}

BOOL CSessionChannel::Close() {
  if (!m_handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!Usable(m_entries.close)) return FALSE;
  BOOL ok = m_library.Entry<PFN_VirtualChannelClose>(m_entries.close)(m_handle);
  // Cleared even when the library reports a failure, so the destructor does not close the same
  // handle again.
  m_handle = nullptr;
  return Outcome(ok);
}

BOOL CSessionChannel::Read(ULONG timeout, char* buffer, ULONG size, ULONG* bytesRead) {
  if (!Usable(m_entries.read)) return FALSE;
  return Outcome(m_library.Entry<PFN_VirtualChannelRead>(m_entries.read)(m_handle, timeout, buffer, size, bytesRead));
}

BOOL CSessionChannel::Write(const char* buffer, ULONG length, ULONG* bytesWritten) {
  if (!Usable(m_entries.write)) return FALSE;
  return Outcome(m_library.Entry<PFN_VirtualChannelWrite>(m_entries.write)(m_handle, buffer, length, bytesWritten));
}

BOOL CSessionChannel::PurgeInput() {
  if (!Usable(m_entries.purgeInput)) return FALSE;
  return Outcome(m_library.Entry<PFN_VirtualChannelPurge>(m_entries.purgeInput)(m_handle));
}

BOOL CSessionChannel::PurgeOutput() {
  if (!Usable(m_entries.purgeOutput)) return FALSE;
  return Outcome(m_library.Entry<PFN_VirtualChannelPurge>(m_entries.purgeOutput)(m_handle));
}

BOOL CSessionChannel::Query(DWORD infoClass, void** buffer, DWORD* bytes) {
  if (!Usable(m_entries.query)) return FALSE;
  return Outcome(m_library.Entry<PFN_VirtualChannelQuery>(m_entries.query)(m_handle, infoClass, buffer, bytes));
}
