// A remote-session library of the tests' own, built several times with other entry-point names
// (STANDIN_PREFIX) and sets of calls, so that the session wrappers load, resolve and call a real
// shared library. Channels are socket pairs: the test takes the peer end with StandInTakePeer.
// What the queries answer comes from the environment, read at each call:
//   STANDIN_<TAG>_PROTOCOL  client protocol type (default 2)
//   STANDIN_ADDRESS         client address, IPv4 or IPv6 text (default 192.168.1.20)
//   STANDIN_BUILD           client build (default 422)
//   STANDIN_STATE           connection state (default 0)
//   STANDIN_OEM_BYTES       size of the OEM identifier block (default 2)
//   STANDIN_FAIL_QUERIES    set: every session query fails
//   STANDIN_SHORT_WRITE     set: writes send one byte less than asked, and say so
//   STANDIN_SESSIONS        the session ids the enumeration lists ("3,7"), none by default
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Two levels are needed because ## pastes its operands unexpanded. With STANDIN_PREFIX defined as
// WTS, API(FreeMemory) gives WTSFreeMemory; pasting in one step would give
// STANDIN_PREFIXFreeMemory.
#define CAT2(a, b) a##b
#define CAT(a, b) CAT2(a, b)
#define API(name) CAT(STANDIN_PREFIX, name)
// C linkage keeps the names unmangled, so they can be looked up as text, and the attribute exports
// them even from a build with hidden visibility.
#define EXPORT extern "C" __attribute__((visibility("default")))

typedef int BOOL;
typedef uint32_t DWORD;
typedef char16_t WCHAR;

namespace {

// The test's end of the newest channel until it is taken, -1 when none waits. There is one slot,
// not a queue.
int s_peer = -1;
int s_opens = 0;
int s_closes = 0;

struct Channel {
  int fd;
};

#ifdef STANDIN_QUERY
// The tagged name wins over the plain one, so one build can be given its own answer while the
// others share the general setting.
const char* Setting(const char* name, const char* fallback) {
  std::string tagged = std::string("STANDIN_") + STANDIN_TAG + "_" + name;
  const char* value = getenv(tagged.c_str());
  if (!value) value = getenv((std::string("STANDIN_") + name).c_str());
  return value ? value : fallback;
}

DWORD Number(const char* name, const char* fallback) { return static_cast<DWORD>(strtoul(Setting(name, fallback), nullptr, 10)); }

#endif

// Allocates with malloc because the caller releases every answer through the exported FreeMemory,
// which calls free.
void* Block(const void* data, size_t size) {
  void* block = malloc(size);
  memcpy(block, data, size);
  return block;
}

#ifdef STANDIN_QUERY
// Widens byte by byte without decoding UTF-8. The step through unsigned char prevents sign
// extension: byte 0xE4 becomes 0x00E4, not 0xFFE4.
std::u16string Wide(const char* text) {
  std::u16string wide;
  for (; *text; ++text) wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return wide;
}

BOOL Give(const void* data, size_t size, WCHAR** buffer, DWORD* bytes) {
  *buffer = static_cast<WCHAR*>(Block(data, size));
  *bytes = static_cast<DWORD>(size);
  return 1;
}

BOOL GiveText(const char* text, WCHAR** buffer, DWORD* bytes) {
  std::u16string wide = Wide(text);
  // The terminator is part of the answer and of its size: "alice" gives (5 + 1) * 2 = 12 bytes.
  return Give(wide.c_str(), (wide.size() + 1) * sizeof(char16_t), buffer, bytes);
}

// Copies the first size bytes as they lie in memory; on a little-endian machine 0x0409 with size 2
// gives the bytes 09 04.
BOOL GiveNumber(DWORD value, size_t size, WCHAR** buffer, DWORD* bytes) { return Give(&value, size, buffer, bytes); }

// The family takes the first 4 bytes and the address starts at offset 6, so IPv4 fills bytes 6 to
// 9 and IPv6 bytes 6 to 21. The families are the Windows numbers 2 and 23; the AF_INET6 of Linux
// is 10 and would not do in the record.
BOOL GiveAddress(WCHAR** buffer, DWORD* bytes) {
  unsigned char record[24] = {};
  const char* text = Setting("ADDRESS", "192.168.1.20");
  DWORD family = 2;
  if (inet_pton(AF_INET, text, record + 6) != 1) {
    family = 23;
    inet_pton(AF_INET6, text, record + 6);
  }
  memcpy(record, &family, 4);
  return Give(record, sizeof(record), buffer, bytes);
}

// The client record of the Citrix library: two text pointers into the block, then build, product, hardware.
BOOL GiveClientInfo(WCHAR** buffer, DWORD* bytes) {
  const std::u16string name = u"STANDIN-PC", folder = u"C:\\Client";
  // Everything lies in one block, so a single free releases the texts too, and the two pointers
  // are valid only as long as the block. With 8-byte pointers the head is 2 * 8 + 3 * 4 = 28 bytes
  // and the whole 28 + (10 + 9 + 2) * 2 = 70.
  size_t head = 2 * sizeof(WCHAR*) + 3 * sizeof(DWORD), size = head + (name.size() + folder.size() + 2) * 2;
  unsigned char* block = static_cast<unsigned char*>(calloc(1, size));
  WCHAR* texts = reinterpret_cast<WCHAR*>(block + head);
  memcpy(texts, name.c_str(), (name.size() + 1) * 2);
  memcpy(texts + name.size() + 1, folder.c_str(), (folder.size() + 1) * 2);
  WCHAR* pointers[2] = {texts, texts + name.size() + 1};
  DWORD numbers[3] = {Number("BUILD", "422"), 7, 99};
  memcpy(block, pointers, sizeof(pointers));
  memcpy(block + sizeof(pointers), numbers, sizeof(numbers));
  *buffer = reinterpret_cast<WCHAR*>(block);
  *bytes = static_cast<DWORD>(size);
  return 1;
}

BOOL GiveDrives(WCHAR** buffer, DWORD* bytes) {
  // Eight bytes of head with the count at offset 4, then eight per drive: letter first, kind four
  // bytes on. Drive D (i = 1) has its letter at 16 and its kind at 20.
  unsigned char record[8 + 3 * 8] = {};
  DWORD count = 3;
  memcpy(record + 4, &count, 4);
  const char letters[3] = {'C', 'D', 'E'};
  const DWORD kinds[3] = {2, 3, 2};
  for (int i = 0; i < 3; ++i) {
    record[8 + 8 * i] = static_cast<unsigned char>(letters[i]);
    memcpy(record + 8 + 8 * i + 4, &kinds[i], 4);
  }
  return Give(record, sizeof(record), buffer, bytes);
}
#endif

}  // namespace

// Hands the descriptor over: the caller must close it, and further calls give -1 until another
// channel is opened.
EXPORT int StandInTakePeer() {
  int peer = s_peer;
  s_peer = -1;
  return peer;
}
EXPORT int StandInOpenCount() { return s_opens; }
EXPORT int StandInCloseCount() { return s_closes; }

EXPORT void API(FreeMemory)(void* memory) { free(memory); }

EXPORT void* API(VirtualChannelOpen)(void*, DWORD, char* name) {
  // Counted before the outcome is known, so refused opens are included.
  ++s_opens;
  int pair[2];
  if (strcmp(name, "refused") == 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    errno = ENOENT;
    return nullptr;
  }
  // A peer nobody took is closed here, since its slot is about to be overwritten; the earlier
  // channel then reads an end of stream.
  if (s_peer >= 0) close(s_peer);
  s_peer = pair[1];
  return new Channel{pair[0]};
}

EXPORT BOOL API(VirtualChannelClose)(void* handle) {
  ++s_closes;
  Channel* channel = static_cast<Channel*>(handle);
  close(channel->fd);
  delete channel;
  return 1;
}

EXPORT BOOL API(VirtualChannelRead)(void* handle, DWORD timeout, char* buffer, DWORD size, DWORD* read) {
  Channel* channel = static_cast<Channel*>(handle);
  *read = 0;
  pollfd wait = {channel->fd, POLLIN, 0};
  // A timeout of 0xFFFFFFFF turns into -1, which makes poll wait without limit.
  int ready = poll(&wait, 1, static_cast<int>(timeout));
  // A timeout is a success with zero bytes read, which callers can tell from a closed peer,
  // reported as a failure.
  if (ready == 0) return 1;
  ssize_t got = ready > 0 ? recv(channel->fd, buffer, size, 0) : -1;
  if (got <= 0) {
    // At an end of stream recv returns 0 without setting errno, so the reason is supplied here.
    if (got == 0) errno = EPIPE;
    return 0;
  }
  *read = static_cast<DWORD>(got);
  return 1;
}

EXPORT BOOL API(VirtualChannelWrite)(void* handle, const char* buffer, DWORD length, DWORD* written) {
  Channel* channel = static_cast<Channel*>(handle);
  // A write of 10 bytes sends and reports 9. Length 0 is left alone because length - 1 would wrap
  // around.
  size_t wanted = getenv("STANDIN_SHORT_WRITE") && length > 0 ? length - 1 : length;
  // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and end the test process
  // instead of failing with EPIPE.
  ssize_t sent = send(channel->fd, buffer, wanted, MSG_NOSIGNAL);
  *written = sent > 0 ? static_cast<DWORD>(sent) : 0;
  return sent >= 0;
}

EXPORT BOOL API(VirtualChannelQuery)(void* handle, DWORD infoClass, void** buffer, DWORD* bytes) {
  if (infoClass != 1) {
    errno = EINVAL;
    return 0;
  }
  // The answer is a copy of the descriptor number. The descriptor stays with the channel, so the
  // caller frees the block but must not close it.
  int fd = static_cast<Channel*>(handle)->fd;
  *buffer = Block(&fd, sizeof(fd));
  *bytes = sizeof(fd);
  return 1;
}

#ifdef STANDIN_PURGE
EXPORT BOOL API(VirtualChannelPurgeInput)(void*) { return 1; }
EXPORT BOOL API(VirtualChannelPurgeOutput)(void*) { return 1; }
#endif

#ifdef STANDIN_QUERY
EXPORT BOOL API(QuerySessionInformationW)(void*, DWORD, DWORD infoClass, WCHAR** buffer, DWORD* bytes) {
  // Checked before the class and by its plain name only, so a tagged variant has no effect.
  if (getenv("STANDIN_FAIL_QUERIES")) {
    errno = EACCES;
    return 0;
  }
  switch (infoClass) {
    case 3: return GiveNumber(0x0409, Number("OEM_BYTES", "2"), buffer, bytes);
    case 4: return GiveNumber(7, 4, buffer, bytes);
    case 5: return GiveText("alice", buffer, bytes);
    case 6: return GiveText("RDP-Tcp#3", buffer, bytes);
    case 7: return GiveText("EXAMPLE", buffer, bytes);
    case 8: return GiveNumber(Number("STATE", "0"), 4, buffer, bytes);
    case 9: return GiveNumber(Number("BUILD", "422"), 4, buffer, bytes);
    case 10: return GiveText("STANDIN-PC", buffer, bytes);
    case 11: return GiveText("C:\\Client", buffer, bytes);
    case 12: return GiveNumber(7, 2, buffer, bytes);
    case 13: return GiveNumber(99, 4, buffer, bytes);
    case 14: return GiveAddress(buffer, bytes);
    case 15: {
      const DWORD display[3] = {1024, 768, 4};
      return Give(display, sizeof(display), buffer, bytes);
    }
    case 16: return GiveNumber(Number("PROTOCOL", "2"), 2, buffer, bytes);
    case 17: return GiveDrives(buffer, bytes);
    case 23: return GiveClientInfo(buffer, bytes);
    default: errno = EINVAL; return 0;
  }
}
#endif

#ifdef STANDIN_SERVER
// The server calls report success without acting on anything, and the server and process lists
// come back empty.
EXPORT BOOL API(CloseServer)(void*) { return 1; }
EXPORT BOOL API(TerminateProcess)(void*, DWORD, DWORD) { return 1; }
EXPORT BOOL API(DisconnectSession)(void*, DWORD, BOOL) { return 1; }
EXPORT BOOL API(LogoffSession)(void*, DWORD, BOOL) { return 1; }
EXPORT BOOL API(ShutdownSystem)(void*, DWORD) { return 1; }
EXPORT BOOL API(WaitSystemEvent)(void*, DWORD, DWORD* flags) { return *flags = 0, 1; }
EXPORT BOOL API(EnumerateServersW)(const WCHAR*, DWORD, DWORD, void** list, DWORD* count) { return *list = nullptr, *count = 0, 1; }
// The value only has to be non-null: the calls here that take a server handle ignore it.
EXPORT void* API(OpenServerW)(const WCHAR*) { return reinterpret_cast<void*>(0x5e5); }
// The sessions of STANDIN_SESSIONS ("3,7": ids separated by commas), none without it; one block.
EXPORT BOOL API(EnumerateSessionsW)(void*, DWORD, DWORD, void** list, DWORD* count) {
  struct Session {
    DWORD id;
    WCHAR* station;
    DWORD state;
  };
  // Static, because the entries point to it after the call returns; it is not part of the block
  // and must not be freed.
  static WCHAR station[] = u"RDP-Tcp";
  const char* text = getenv("STANDIN_SESSIONS");
  std::string ids = text ? text : "";
  // One session more than there are commas: "3,7" starts at 1 and ends at 2.
  size_t sessions = ids.empty() ? 0 : 1;
  for (char c : ids) sessions += c == ',';
  // The spare entry keeps the request above zero bytes when no sessions are listed.
  Session* block = static_cast<Session*>(calloc(sessions + 1, sizeof(Session)));
  const char* at = ids.c_str();
  for (size_t i = 0; i < sessions; ++i) {
    char* end = nullptr;
    block[i] = {static_cast<DWORD>(strtoul(at, &end, 10)), station, 0};
    // Steps over the comma where the number ended, but stays on the terminator after the last id.
    at = *end ? end + 1 : end;
  }
  *list = block;
  *count = static_cast<DWORD>(sessions);
  return 1;
}
EXPORT BOOL API(EnumerateProcessesW)(void*, DWORD, DWORD, void** list, DWORD* count) { return *list = nullptr, *count = 0, 1; }
EXPORT BOOL API(QueryUserConfigW)(const WCHAR*, const WCHAR*, DWORD, WCHAR**, DWORD*) { return 0; }
EXPORT BOOL API(SetUserConfigW)(const WCHAR*, const WCHAR*, DWORD, const WCHAR*, DWORD) { return 1; }
EXPORT BOOL API(SendMessageW)(void*, DWORD, const WCHAR*, DWORD, const WCHAR*, DWORD, DWORD, DWORD, DWORD* response, BOOL) {
  return *response = 1, 1;
}
#endif

#ifdef STANDIN_SHADOW
EXPORT BOOL API(ShadowSessionW)(const WCHAR*, DWORD, DWORD, DWORD) { return 1; }
#endif
