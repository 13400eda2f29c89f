// The library's one export, which the Remote Desktop client calls once when it loads the plug-in.
#include "client/frontends/tsTrovanel/ChannelPlugin.h"

#ifndef TROVANEL_PLUGIN_MODULE
#error "TROVANEL_PLUGIN_MODULE and TROVANEL_PLUGIN_KIND name the deliverable"
#endif

extern "C" __attribute__((visibility("default"))) BOOL VirtualChannelEntry(PCHANNEL_ENTRY_POINTS entryPoints) {
  static const TPluginBuild build = {TROVANEL_PLUGIN_MODULE, TROVANEL_PLUGIN_KIND};
  return CChannelPlugin::Instance().VirtualChannelEntry(entryPoints, build);
}
