/*
 * Describes the session library to CSessionLibrary: which functions to look up, which of them a
 * start-up needs, and what to log. CWtsApi hands that one shared library to its CSessionServerApi
 * base, and the static members use it without an object. The table follows the entry numbering
 * behind kSessionServerEntryCount, so a row must not be moved on its own.
 */
#include "commonlibcpp/base/WtsApi.h"

namespace {

// xrdp's library has the channel calls only: they are what a start-up needs.
const SessionEntryPoint kEntries[kSessionServerEntryCount] = {
    {"WTSFreeMemory", TRUE},
    {"WTSCloseServer", FALSE},
    {"WTSTerminateProcess", FALSE},
    {"WTSDisconnectSession", FALSE},
    {"WTSLogoffSession", FALSE},
    {"WTSShutdownSystem", FALSE},
    {"WTSWaitSystemEvent", FALSE},
    {"WTSVirtualChannelOpen", TRUE},
    {"WTSVirtualChannelClose", TRUE},
    {"WTSVirtualChannelRead", TRUE},
    {"WTSVirtualChannelWrite", TRUE},
    {"WTSVirtualChannelPurgeInput", FALSE},
    {"WTSVirtualChannelPurgeOutput", FALSE},
    {"WTSVirtualChannelQuery", TRUE},
    {"WTSEnumerateServersW", FALSE},
    {"WTSOpenServerW", FALSE},
    {"WTSEnumerateSessionsW", FALSE},
    {"WTSEnumerateProcessesW", FALSE},
    {"WTSQuerySessionInformationW", FALSE},
    {"WTSQueryUserConfigW", FALSE},
    {"WTSSetUserConfigW", FALSE},
    {"WTSSendMessageW", FALSE},
};

// A null text stands where this library has no line to log: there is none before loading and none
// at the end. A library that cannot be loaded is logged as an error here.
const SessionLibraryTexts kTexts = {
    "CWtsApi",
    {nullptr},
    PRIORITY_ERROR,
    "CWtsApi::Startup library could not be loaded",
    {"CWtsApi::Startup library loaded", nullptr},
    "CWtsApi::Startup: one or more functions haven't found in the WTSAPI library",
    nullptr,
};

}  // namespace

const char* GetClientProtocolTypeName(USHORT type) {
  // The codes have a gap: 4 to 7 get the unknown text, as does anything above 9. The results are
  // literals, so callers may keep the pointer and must not free it.
  switch (type) {
    case 0: return "Console";
    case 1: return "ICA";
    case 2: return "RDP";
    case 3: return "PCoIP";
    case 8: return "PCoIP8";
    case 9: return "PCoIP9";
    default: return "[UnknownClientProtocolType]";
  }
}

// Built on first use, so that objects of other files may use it while they are constructed.
CSessionLibrary& CWtsApi::Library() {
  static CSessionLibrary library("net.brevok.common.WtsApi", TROVANEL_WTS_LIBRARY, kEntries,
                                 kSessionServerEntryCount, kTexts);
  return library;
}

CWtsApi::CWtsApi() : CSessionServerApi(Library()) {}
