// Plays the Remote Desktop client for a channel add-in: loads the library, calls its entry with an
// 80-byte entry-point block of stub procedures (the init leaves the options as the add-in passed them,
// or as the test forces them), delivers init and open events, and records every write with its user data.
// LoadEx calls the extended entry instead, as FreeRDP 2 does first: the same stubs behind the extended
// procedures, which check the init handle, and the events through the extended callbacks.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "client/frontends/common/VirtualChannelApi.h"

class ChannelHarness {
 public:
  struct TWrite {
    std::string bytes;
    LPVOID userData;
  };

  ~ChannelHarness() {
    if (m_library) Event(CHANNEL_EVENT_TERMINATED);
  }

  // dlopen and the entry; the library stays loaded for the process (a client never unloads it either).
  BOOL Load(const char* path) {
    State().initProcEx = nullptr;
    State().openProcEx = nullptr;
    m_library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_library, nullptr) << dlerror();
    if (!m_library) return FALSE;
    auto entry = reinterpret_cast<PVIRTUALCHANNELENTRY>(dlsym(m_library, "VirtualChannelEntry"));
    EXPECT_NE(entry, nullptr);
    // The client's block is larger than the classic one and lives on its stack.
    struct {
      CHANNEL_ENTRY_POINTS classic;
      BYTE extended[80 - sizeof(CHANNEL_ENTRY_POINTS)];
    } block = {};
    static_assert(sizeof(block) == 80);
    block.classic = {80, 1, &Init, &Open, &Close, &Write};
    BOOL result = entry(&block.classic);
    std::memset(&block, 0xA5, sizeof(block));
    return result;
  }

  BOOL LoadEx(const char* path) {
    State().initProc = nullptr;
    State().openProc = nullptr;
    m_library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_library, nullptr) << dlerror();
    if (!m_library) return FALSE;
    auto entry = reinterpret_cast<PVIRTUALCHANNELENTRYEX>(dlsym(m_library, "VirtualChannelEntryEx"));
    EXPECT_NE(entry, nullptr);
    if (!entry) return FALSE;
    struct {
      CHANNEL_ENTRY_POINTS_EX extended;
      BYTE more[72 - sizeof(CHANNEL_ENTRY_POINTS_EX)];
    } block = {};
    block.extended = {sizeof(block), 1, &InitEx, &OpenEx, &CloseEx, &WriteEx};
    BOOL result = entry(&block.extended, &ExInitHandle());
    std::memset(&block, 0xA5, sizeof(block));
    return result;
  }

  void Event(UINT event) {
    if (State().initProcEx) return State().initProcEx(State().userParam, State().initHandle, event, nullptr, 0);
    ASSERT_NE(State().initProc, nullptr);
    State().initProc(State().initHandle, event, nullptr, 0);
  }
  void Chunk(const std::string& data, UINT32 total, UINT32 flags) {
    std::string copy = data;  // the client's buffer is gone after the call
    OpenEvent(CHANNEL_EVENT_DATA_RECEIVED, copy.data(), static_cast<UINT32>(copy.size()), total, flags);
    copy.assign(copy.size(), '\x5A');
  }
  // The message in chunks of the given sizes, FIRST ... LAST as the client marks them.
  void Message(const std::string& message, std::vector<size_t> sizes = {}) {
    if (sizes.empty()) sizes.push_back(message.size());
    size_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      UINT32 flags = (i == 0 ? CHANNEL_FLAG_FIRST : 0) | (i + 1 == sizes.size() ? CHANNEL_FLAG_LAST : 0);
      Chunk(message.substr(offset, sizes[i]), static_cast<UINT32>(message.size()), flags);
      offset += sizes[i];
    }
  }
  void Complete(const TWrite& write) { OpenEvent(CHANNEL_EVENT_WRITE_COMPLETE, write.userData, 0, 0, 0); }

  static void ForceOptions(ULONG options) {
    State().forceOptions = true;
    State().forcedOptions = options;
  }
  static const CHANNEL_DEF& Channel() { return State().channel; }
  static std::vector<TWrite>& Writes() { return State().writes; }
  // The writes so far, for a test whose add-in writes from a thread of its own.
  static std::vector<TWrite> WritesNow() {
    std::lock_guard<std::mutex> lock(State().lock);
    return State().writes;
  }
  static std::string OpenedName() { return State().openedName; }

 private:
  struct TState {
    CHANNEL_DEF channel = {};
    PCHANNEL_INIT_EVENT_FN initProc = nullptr;
    PCHANNEL_OPEN_EVENT_FN openProc = nullptr;
    PCHANNEL_INIT_EVENT_EX_FN initProcEx = nullptr;
    PCHANNEL_OPEN_EVENT_EX_FN openProcEx = nullptr;
    LPVOID userParam = nullptr;
    LPVOID initHandle = nullptr;
    bool forceOptions = false;
    ULONG forcedOptions = 0;
    std::string openedName;
    std::vector<TWrite> writes;
    std::mutex lock;
  };
  static TState& State() {
    static TState state;
    return state;
  }

  void OpenEvent(UINT event, LPVOID data, UINT32 length, UINT32 total, UINT32 flags) {
    if (State().openProcEx) return State().openProcEx(State().userParam, 7, event, data, length, total, flags);
    ASSERT_NE(State().openProc, nullptr);
    State().openProc(7, event, data, length, total, flags);
  }
  static int& ExInitHandle() {
    static int handle;
    return handle;
  }

  static UINT InitEx(LPVOID userParam, LPVOID, LPVOID handle, CHANNEL_DEF* channels, INT count, ULONG version,
                     PCHANNEL_INIT_EVENT_EX_FN proc) {
    EXPECT_EQ(handle, &ExInitHandle());
    LPVOID classic = nullptr;
    UINT rc = Init(&classic, channels, count, version, nullptr);
    State().initHandle = handle;
    State().initProcEx = proc;
    State().userParam = userParam;
    return rc;
  }
  static UINT OpenEx(LPVOID handle, LPDWORD openHandle, char* name, PCHANNEL_OPEN_EVENT_EX_FN proc) {
    UINT rc = Open(handle, openHandle, name, nullptr);
    State().openProcEx = proc;
    return rc;
  }
  static UINT CloseEx(LPVOID handle, DWORD openHandle) {
    EXPECT_EQ(handle, &ExInitHandle());
    return Close(openHandle);
  }
  static UINT WriteEx(LPVOID handle, DWORD openHandle, LPVOID data, ULONG length, LPVOID userData) {
    EXPECT_EQ(handle, &ExInitHandle());
    return Write(openHandle, data, length, userData);
  }

  static UINT Init(LPVOID* handle, CHANNEL_DEF* channels, INT count, ULONG version, PCHANNEL_INIT_EVENT_FN proc) {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(version, 1u);
    if (State().forceOptions) channels[0].options = State().forcedOptions;
    State().channel = channels[0];
    State().initProc = proc;
    static int token;
    *handle = &token;
    State().initHandle = &token;
    return CHANNEL_RC_OK;
  }
  static UINT Open(LPVOID handle, LPDWORD openHandle, char* name, PCHANNEL_OPEN_EVENT_FN proc) {
    EXPECT_EQ(handle, State().initHandle);
    State().openedName = name;
    State().openProc = proc;
    *openHandle = 7;
    return CHANNEL_RC_OK;
  }
  static UINT Close(DWORD) { return CHANNEL_RC_OK; }
  static UINT Write(DWORD openHandle, LPVOID data, ULONG length, LPVOID userData) {
    EXPECT_EQ(openHandle, 7u);
    std::lock_guard<std::mutex> lock(State().lock);
    State().writes.push_back({std::string(static_cast<const char*>(data), length), userData});
    return CHANNEL_RC_OK;
  }

  void* m_library = nullptr;
};
