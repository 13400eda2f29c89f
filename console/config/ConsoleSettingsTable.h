// The settings that only the console carries, in the row form of productcommon/settings/SettingsTable.h:
// X(K, location, "registry value name", kind, default, shape, flags). Their members (ConsoleSettings.h)
// are generated from it as the product's are from its table. DiscoverBroadcastAddr is where the servers
// window's discovery goes ("address:port"; a test or a routed network sets another broadcast address).
#pragma once

// clang-format off
#define TROVANEL_CONSOLE_SETTINGS(X) \
  X(TrovanelAdmConfigServer, Root, "ConfigServer", String, "", Plain, 0) \
  X(TrovanelAdmPosLeft, Root, "TrovanelAdmPosLeft", Dword, ScreenCentre(SM_CXSCREEN, 180), Plain, 0) \
  X(TrovanelAdmPosTop, Root, "TrovanelAdmPosTop", Dword, ScreenCentre(SM_CYSCREEN, 250), Plain, 0) \
  X(TrovanelAdmDiscoverBroadcastAddr, Root, "DiscoverBroadcastAddr", String, "255.255.255.255:4558", Plain, 0)
// clang-format on
