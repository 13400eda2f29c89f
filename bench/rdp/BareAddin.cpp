// The benchmark's bare channel add-in: it registers "TROVNL" as the plug-in does, discards what the
// host sends and, once TROVANEL_BENCH_BYTES bytes have arrived, answers one 8-byte frame, so that the
// host program can time a bare transfer over the same road.
#include <cstdlib>
#include <cstring>

#include "client/frontends/common/VirtualChannelApi.h"

namespace {

CHANNEL_ENTRY_POINTS s_points;
LPVOID s_init = nullptr;
DWORD s_open = 0;
unsigned long long s_expected = 0, s_received = 0;
char s_done[8] = {3, 0, 0, 1, 0, 9, 0, 0};

void OpenEvent(DWORD, UINT event, LPVOID, UINT32 length, UINT32, UINT32) {
  if (event != CHANNEL_EVENT_DATA_RECEIVED) return;
  s_received += length;
  if (s_expected && s_received >= s_expected) {
    s_received = 0;
    s_points.pVirtualChannelWrite(s_open, s_done, sizeof(s_done), nullptr);
  }
}

void InitEvent(LPVOID, UINT event, LPVOID, UINT) {
  char name[] = "TROVNL";
  if (event == CHANNEL_EVENT_CONNECTED) s_points.pVirtualChannelOpen(s_init, &s_open, name, OpenEvent);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL VirtualChannelEntry(PCHANNEL_ENTRY_POINTS points) {
  std::memcpy(&s_points, points, sizeof(s_points));
  const char* bytes = std::getenv("TROVANEL_BENCH_BYTES");
  s_expected = bytes ? std::strtoull(bytes, nullptr, 10) : 0;
  CHANNEL_DEF channel = {};
  std::strncpy(channel.name, "TROVNL", CHANNEL_NAME_LEN);
  channel.options = CHANNEL_OPTION_INITIALIZED | CHANNEL_OPTION_ENCRYPT_RDP;
  return s_points.pVirtualChannelInit(&s_init, &channel, 1, VIRTUAL_CHANNEL_VERSION_WIN2000, InitEvent) ==
         CHANNEL_RC_OK;
}
