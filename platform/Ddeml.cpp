/*
 * Lets a client hold DDE-style conversations with a reader over Unix-domain sockets, one connected
 * socket for each conversation. A caller initialises an instance, makes string handles for service
 * and topic, connects, runs execute transactions and disconnects. The handles given out are
 * pointers to heap objects recorded in tables; a handle is looked up there before it is
 * dereferenced, so a value that is not in the table is refused. One mutex guards the tables and
 * the instances' last errors, and it is not held while a message is sent or an answer awaited.
 */
#include "platform/Ddeml.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kConnectAnswerMs = 5000;
constexpr uint32_t kMaxMessage = 1u << 20;

struct Instance {
  UINT lastError = DMLERR_NO_ERROR;
};

struct StringHandle {
  DWORD instance;
  std::string text;
};

// An fd of -1 marks a conversation whose reader has gone; the object stays in the table until
// DdeDisconnect or DdeUninitialize, so the handle is still recognised.
struct Conversation {
  DWORD instance;
  int fd;
};

struct DataHandle {
  DWORD instance;
  std::string bytes;
  UINT format;
};

// Guards s_nextInstance and the tables below. It is not recursive: Fail, KnownInstance, StringOf,
// ConversationOf and TakeData lock it themselves, so none of them may be called with it held.
std::mutex s_lock;
DWORD s_nextInstance = 1;
std::map<DWORD, Instance> s_instances;
std::set<StringHandle*> s_strings;
std::set<Conversation*> s_conversations;
std::set<DataHandle*> s_data;

// Sets the instance's last error (when it exists); the result for chaining.
template <typename T>
T Fail(DWORD instance, UINT error, T result) {
  std::lock_guard<std::mutex> hold(s_lock);
  auto found = s_instances.find(instance);
  if (found != s_instances.end()) found->second.lastError = error;
  return result;
}

// send() may take only part of the bytes, so the loop goes on from the first unsent one.
// MSG_NOSIGNAL turns a reader that has closed into an error return; without it SIGPIPE could end
// the process.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool SendMessage(int fd, char type, const std::string& body) {
  // The length counts the type byte as well as the body: type 'C' with topic "abc" gives 4, sent
  // as 04 00 00 00 and then Cabc.
  uint32_t length = static_cast<uint32_t>(body.size() + 1);
  std::string frame;
  for (int i = 0; i < 4; ++i) frame += static_cast<char>((length >> (8 * i)) & 0xFF);
  frame += type;
  frame += body;
  return SendAll(fd, frame);
}

enum class Received { kMessage, kTimeout, kGone };

// Reads exactly size bytes before the deadline.
Received ReadExactly(int fd, char* buffer, size_t size, std::chrono::steady_clock::time_point deadline) {
  size_t got = 0;
  while (got < size) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Received::kTimeout;
    pollfd wait{fd, POLLIN, 0};
    // The time left is worked out again on each pass, so a trickle of bytes or a signal does not
    // extend the wait; the cap keeps the value within poll's int.
    int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    ssize_t n = ready > 0 ? recv(fd, buffer + got, size - got, 0) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Received::kGone;
    got += static_cast<size_t>(n);
  }
  return Received::kMessage;
}

Received ReceiveAnswer(int fd, DWORD timeoutMs, char* type) {
  // One deadline covers the length and the body together, so the answer as a whole is bound by
  // timeoutMs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  unsigned char head[4];
  Received outcome = ReadExactly(fd, reinterpret_cast<char*>(head), sizeof(head), deadline);
  if (outcome != Received::kMessage) return outcome;
  uint32_t length = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  // A length of 0 has no room for a type byte. The upper limit is checked before the body is
  // allocated, so a wild length cannot claim gigabytes.
  if (length == 0 || length > kMaxMessage) return Received::kGone;
  std::string body(length, '\0');
  outcome = ReadExactly(fd, body.data(), length, deadline);
  if (outcome == Received::kMessage) *type = body[0];
  return outcome;
}

std::string EnvironmentOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// $HOME, else the account's home.
std::string Home() {
  passwd entry{}, *found = nullptr;
  // pw_dir points into this buffer, which must therefore live until EnvironmentOr has copied the
  // path.
  std::vector<char> buffer(16384);
  bool known = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir;
  return EnvironmentOr("HOME", known ? found->pw_dir : "");
}

// The user's own folder for the sockets: the runtime folder, else the cache folder.
std::string SocketFolder() {
  std::string base = EnvironmentOr("XDG_RUNTIME_DIR", "");
  if (base.empty()) base = EnvironmentOr("XDG_CACHE_HOME", Home() + "/.cache");
  return base + "/trovanel/dde/";
}

// Another account may have bound the name first: only a reader of the caller's own hears anything.
bool ServedByCaller(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) && peer.uid == geteuid();
}

int OpenSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path holds 108 bytes on Linux with the closing NUL, so 107 characters is the longest path.
  // A longer one is refused, since a cut path would name another socket.
  if (path.size() >= sizeof(address.sun_path)) return -1;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking, so that a reader whose queue is full answers "no conversation" at once
  // instead of holding the caller; the conversation itself then blocks in poll() with its time-out.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || !ServedByCaller(fd) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool KnownInstance(DWORD instance) {
  std::lock_guard<std::mutex> hold(s_lock);
  return s_instances.count(instance) != 0;
}

// The pointer is used after the lock is released, so the string handle must not be freed while
// DdeConnect is using it.
const StringHandle* StringOf(HSZ handle) {
  std::lock_guard<std::mutex> hold(s_lock);
  auto* text = reinterpret_cast<StringHandle*>(handle);
  return s_strings.count(text) ? text : nullptr;
}

Conversation* ConversationOf(HCONV handle) {
  std::lock_guard<std::mutex> hold(s_lock);
  auto* conversation = reinterpret_cast<Conversation*>(handle);
  return s_conversations.count(conversation) ? conversation : nullptr;
}

// Takes a data handle out of the table: the caller owns it now.
DataHandle* TakeData(HDDEDATA handle) {
  std::lock_guard<std::mutex> hold(s_lock);
  auto* data = reinterpret_cast<DataHandle*>(handle);
  return s_data.erase(data) ? data : nullptr;
}

UINT Execute(int fd, const std::string& message, DWORD timeout) {
  if (fd < 0 || !SendMessage(fd, 'X', message)) return DMLERR_NO_CONV_ESTABLISHED;
  char answer = 0;
  switch (ReceiveAnswer(fd, timeout, &answer)) {
    case Received::kTimeout: return DMLERR_EXECACKTIMEOUT;
    case Received::kGone: return DMLERR_NO_CONV_ESTABLISHED;
    case Received::kMessage: break;
  }
  if (answer == 'A') return DMLERR_NO_ERROR;
  return answer == 'B' ? DMLERR_BUSY : DMLERR_NOTPROCESSED;
}

}  // namespace

CString DdeSocketPath(LPCSTR service) {
  std::string name = service ? service : "";
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return CString(SocketFolder() + name);
}

UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD commands, DWORD) {
  if (!instance || !callback || !(commands & APPCMD_CLIENTONLY)) return DMLERR_INVALIDPARAMETER;
  std::lock_guard<std::mutex> hold(s_lock);
  *instance = s_nextInstance++;
  s_instances[*instance] = Instance{};
  return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD instance) {
  std::lock_guard<std::mutex> hold(s_lock);
  if (!s_instances.erase(instance)) return FALSE;
  // Closing the socket is what tells a reader that the conversation has ended. The loop goes on
  // from erase's result, since the erased iterator is no longer valid.
  for (auto it = s_conversations.begin(); it != s_conversations.end();) {
    if ((*it)->instance != instance) {
      ++it;
      continue;
    }
    if ((*it)->fd >= 0) close((*it)->fd);
    delete *it;
    it = s_conversations.erase(it);
  }
  for (auto it = s_strings.begin(); it != s_strings.end();) {
    if ((*it)->instance != instance) {
      ++it;
      continue;
    }
    delete *it;
    it = s_strings.erase(it);
  }
  return TRUE;
}

UINT DdeGetLastError(DWORD instance) {
  std::lock_guard<std::mutex> hold(s_lock);
  auto found = s_instances.find(instance);
  if (found == s_instances.end()) return DMLERR_DLL_NOT_INITIALIZED;
  // Reading the error clears it, so a second call in a row gives DMLERR_NO_ERROR.
  UINT error = found->second.lastError;
  found->second.lastError = DMLERR_NO_ERROR;
  return error;
}

HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int) {
  if (!KnownInstance(instance)) return nullptr;
  if (!text) return Fail<HSZ>(instance, DMLERR_INVALIDPARAMETER, nullptr);
  auto* handle = new StringHandle{instance, text};
  std::lock_guard<std::mutex> hold(s_lock);
  s_strings.insert(handle);
  return reinterpret_cast<HSZ>(handle);
}

BOOL DdeFreeStringHandle(DWORD instance, HSZ text) {
  std::lock_guard<std::mutex> hold(s_lock);
  auto* handle = reinterpret_cast<StringHandle*>(text);
  // Membership is tested first: only a pointer found in the table may be dereferenced for its
  // instance. An instance cannot free another's string.
  if (!s_strings.count(handle) || handle->instance != instance) return FALSE;
  s_strings.erase(handle);
  delete handle;
  return TRUE;
}

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, void*) {
  if (!KnownInstance(instance)) return nullptr;
  const StringHandle* serviceName = StringOf(service);
  const StringHandle* topicName = StringOf(topic);
  if (!serviceName || !topicName) return Fail<HCONV>(instance, DMLERR_INVALIDPARAMETER, nullptr);
  int fd = OpenSocket(DdeSocketPath(serviceName->text.c_str()).GetString());
  char answer = 0;
  // The conversation counts as open only once the reader answers 'A' to the topic. A refusal,
  // silence for 5000 ms and a failed connection end alike: no socket is kept and the error is
  // DMLERR_NO_CONV_ESTABLISHED.
  if (fd < 0 || !SendMessage(fd, 'C', topicName->text) ||
      ReceiveAnswer(fd, kConnectAnswerMs, &answer) != Received::kMessage || answer != 'A') {
    if (fd >= 0) close(fd);
    return Fail<HCONV>(instance, DMLERR_NO_CONV_ESTABLISHED, nullptr);
  }
  auto* conversation = new Conversation{instance, fd};
  {
    std::lock_guard<std::mutex> hold(s_lock);
    s_conversations.insert(conversation);
  }
  return Fail(instance, DMLERR_NO_ERROR, reinterpret_cast<HCONV>(conversation));
}

BOOL DdeDisconnect(HCONV handle) {
  std::lock_guard<std::mutex> hold(s_lock);
  auto* conversation = reinterpret_cast<Conversation*>(handle);
  if (!s_conversations.erase(conversation)) return FALSE;
  if (conversation->fd >= 0) close(conversation->fd);
  delete conversation;
  return TRUE;
}

HDDEDATA DdeCreateDataHandle(DWORD instance, const BYTE* source, DWORD size, DWORD offset, HSZ, UINT format,
                             UINT) {
  if (!KnownInstance(instance)) return nullptr;
  // The data starts after offset zero bytes: offset 2 and size 3 give 5 bytes, the first two zero.
  auto* data = new DataHandle{instance, std::string(offset, '\0'), format};
  if (source) data->bytes.append(reinterpret_cast<const char*>(source), size);
  std::lock_guard<std::mutex> hold(s_lock);
  s_data.insert(data);
  return reinterpret_cast<HDDEDATA>(data);
}

BOOL DdeFreeDataHandle(HDDEDATA handle) {
  DataHandle* data = TakeData(handle);
  delete data;
  return data != nullptr;
}

HDDEDATA DdeClientTransaction(const BYTE* data, DWORD length, HCONV handle, HSZ, UINT format, UINT type,
                              DWORD timeout, DWORD* result) {
  std::string bytes;
  if (length == 0xFFFFFFFFu) {
    // The handle is taken before the conversation and type are checked, so that the early returns
    // below cannot leave it behind. Its own format replaces the argument; an unknown handle leaves
    // the bytes empty.
    DataHandle* owned = TakeData(reinterpret_cast<HDDEDATA>(const_cast<BYTE*>(data)));
    if (owned) {
      bytes = owned->bytes;
      format = owned->format;
    }
    delete owned;
  } else if (data) {
    bytes.assign(reinterpret_cast<const char*>(data), length);
  }
  Conversation* conversation = ConversationOf(handle);
  if (!conversation) return nullptr;
  if (type != XTYP_EXECUTE) return Fail<HDDEDATA>(conversation->instance, DMLERR_INVALIDPARAMETER, nullptr);
  std::string message;
  // The format travels low byte first: CF_TEXT, 1, is sent as 01 00.
  message += static_cast<char>(format & 0xFF);
  message += static_cast<char>((format >> 8) & 0xFF);
  message += bytes;
  UINT error = Execute(conversation->fd, message, timeout);
  if (error == DMLERR_NO_CONV_ESTABLISHED && conversation->fd >= 0) {
    close(conversation->fd);  // the reader has gone: the conversation is over
    conversation->fd = -1;
  }
  if (result) *result = 0;
  // The 1 is a mark of success, not a data handle: it is not in s_data, so DdeFreeDataHandle
  // returns FALSE for it.
  return Fail(conversation->instance, error, error == DMLERR_NO_ERROR ? reinterpret_cast<HDDEDATA>(1) : nullptr);
}
