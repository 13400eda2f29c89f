// Plays the Remote Desktop client for a channel add-in: loads the library, calls its entry with an
// 80-byte entry-point block of stub procedures (the init leaves the options as the add-in passed them,
// or as the test forces them), delivers init and open events, and records every write with its user data.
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

  void Event(UINT event) {
    ASSERT_NE(State().initProc, nullptr);
    State().initProc(State().initHandle, event, nullptr, 0);
  }
  void Chunk(const std::string& data, UINT32 total, UINT32 flags) {
    ASSERT_NE(State().openProc, nullptr);
    std::string copy = data;  // the client's buffer is gone after the call
    State().openProc(7, CHANNEL_EVENT_DATA_RECEIVED, copy.data(), static_cast<UINT32>(copy.size()), total, flags);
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
  void Complete(const TWrite& write) {
    State().openProc(7, CHANNEL_EVENT_WRITE_COMPLETE, write.userData, 0, 0, 0);
  }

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
