/*
 * Answers session queries about the calling process from logind, the account database and the
 * environment. QueryOwnSessionInformation first checks that the session asked for is the process's
 * own, then gathers the value and passes it through Hand, directly or by way of HandText. Hand
 * copies it to a malloc block and records the address in s_blocks. FreeOwnSessionInformation frees
 * only addresses found there, so a caller can offer it a foreign pointer and learn from FALSE that
 * it was not taken.
 */
#include "platform/OwnSession.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/CodePage.h"
#include "platform/WinError.h"
#include "platform/WtsTypes.h"

namespace {

// Guards s_blocks, as queries and frees may come from different threads.
std::mutex s_lock;
std::set<void*> s_blocks;  // the blocks handed out and not yet freed

// logind's session of this process; empty when logind does not know it.
std::string LogindSession() {
  char* session = nullptr;
  // Process id 0 stands for the caller. The library allocates the string, which is freed here
  // after copying.
  if (sd_pid_get_session(0, &session) < 0 || !session) return {};
  std::string text = session;
  free(session);
  return text;
}

std::string RemoteHost(const std::string& session) {
  char* host = nullptr;
  if (session.empty() || sd_session_get_remote_host(session.c_str(), &host) < 0 || !host) return {};
  std::string text = host;
  free(host);
  return text;
}

BOOL SessionNumber(const std::string& session, DWORD* number) {
  // Nine digits at most keep the value within a DWORD and stoul from throwing: 999999999 fits. An
  // identifier such as "c2" is no number.
  if (session.empty() || session.find_first_not_of("0123456789") != std::string::npos || session.size() > 9)
    return FALSE;
  *number = static_cast<DWORD>(std::stoul(session));
  return TRUE;
}

CString EffectiveUserName() {
  struct passwd entry{}, *found = nullptr;
  char text[4096];
  if (getpwuid_r(geteuid(), &entry, text, sizeof(text), &found) != 0 || !found) return CString();
  // pw_name points into the local text buffer, so it is copied before returning.
  return CString(found->pw_name);
}

BOOL Hand(const void* data, DWORD size, WCHAR** buffer, DWORD* bytes) {
  // malloc(0) may return null, which would look like a lack of memory.
  void* block = malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  memcpy(block, data, size);
  {
    std::lock_guard<std::mutex> hold(s_lock);
    s_blocks.insert(block);
  }
  *buffer = static_cast<WCHAR*>(block);
  *bytes = size;
  return TRUE;
}

BOOL HandText(const CString& text, WCHAR** buffer, DWORD* bytes) {
  std::u16string wide = TextToUtf16(text.GetString());
  // The size is in bytes and includes the terminator: "ab" takes 6.
  return Hand(wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t)), buffer, bytes);
}

BOOL NotAvailable() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

}  // namespace

BOOL BuildClientAddressRecord(const char* addressText, BYTE* record) {
  memset(record, 0, WTS_CLIENT_ADDRESS_SIZE);
  DWORD family = 0;
  if (inet_pton(AF_INET, addressText, record + WTS_CLIENT_ADDRESS_IPV4_OFFSET) == 1) {
    family = WTS_AF_INET;
  } else if (inet_pton(AF_INET6, addressText, record + WTS_CLIENT_ADDRESS_IPV4_OFFSET) == 1) {
    family = WTS_AF_INET6;
  } else {
    return FALSE;
  }
  // The family is stored low byte first whatever the host's byte order: 2 becomes 02 00 00 00.
  for (int i = 0; i < 4; ++i) record[i] = static_cast<BYTE>(family >> (8 * i));
  return TRUE;
}

BOOL QueryOwnSessionInformation(DWORD session, DWORD infoClass, WCHAR** buffer, DWORD* bytes) {
  std::string logind = LogindSession();
  DWORD own = 0;
  BOOL numbered = SessionNumber(logind, &own);
  // WTS_CURRENT_SESSION is accepted even when logind gives no number; an explicit number must
  // equal the own one.
  if (session != WTS_CURRENT_SESSION && !(numbered && session == own)) return NotAvailable();
  switch (infoClass) {
    case WTSSessionId:
      return numbered ? Hand(&own, sizeof(own), buffer, bytes) : NotAvailable();
    case WTSUserName:
      return HandText(EffectiveUserName(), buffer, bytes);
    case WTSClientName: {
      std::string host = RemoteHost(logind);
      return host.empty() ? NotAvailable() : HandText(CString(host.c_str()), buffer, bytes);
    }
    case WTSClientAddress: {
      BYTE record[WTS_CLIENT_ADDRESS_SIZE];
      std::string host = RemoteHost(logind);
      // A remote host given as a name rather than a numeric address is refused by the record
      // builder.
      if (host.empty() || !BuildClientAddressRecord(host.c_str(), record)) return NotAvailable();
      return Hand(record, sizeof(record), buffer, bytes);
    }
    case WTSClientProtocolType: {
      USHORT type = getenv("XRDP_SESSION") ? WTS_PROTOCOL_RDP : WTS_PROTOCOL_CONSOLE;
      return Hand(&type, sizeof(type), buffer, bytes);
    }
    default:
      return NotAvailable();
  }
}

BOOL FreeOwnSessionInformation(void* memory) {
  {
    std::lock_guard<std::mutex> hold(s_lock);
    // Erasing under the lock lets one caller alone win a block: a second free of the same address
    // finds nothing and returns FALSE.
    if (!memory || !s_blocks.erase(memory)) return FALSE;
  }
  free(memory);
  return TRUE;
}
