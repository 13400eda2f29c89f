// The library's entry, which the Remote Desktop client calls once when it loads the plug-in: the classic
// one, and the extended one that FreeRDP 2 looks for first, over the same code.
#include "client/frontends/common/ChannelEntryEx.h"
#include "client/frontends/tsTrovanel/ChannelPlugin.h"

#ifndef TROVANEL_PLUGIN_MODULE
#error "TROVANEL_PLUGIN_MODULE and TROVANEL_PLUGIN_KIND name the deliverable"
#endif

extern "C" __attribute__((visibility("default"))) BOOL VirtualChannelEntry(PCHANNEL_ENTRY_POINTS entryPoints) {
  static const TPluginBuild build = {TROVANEL_PLUGIN_MODULE, TROVANEL_PLUGIN_KIND};
  return CChannelPlugin::Instance().VirtualChannelEntry(entryPoints, build);
}

extern "C" __attribute__((visibility("default"))) BOOL VirtualChannelEntryEx(PCHANNEL_ENTRY_POINTS_EX entryPoints,
                                                                             LPVOID initHandle) {
  return VirtualChannelEntry(CChannelEntryEx::Instance().Classic(entryPoints, initHandle));
}
